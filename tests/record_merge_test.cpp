// neocand --merge-records end to end: records made by corpus runs of the
// built binary, merged into one, read back from the real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::exists;
using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

// What a corpus record holds: every row of each of its tables and views,
// as sqlite_schema lists them (SQLite's own tables aside), in all their
// columns, whatever columns the schema adds, ordered by all of them.
std::string views_of(const std::string& db) {
  std::string all;
  std::string names = query(db,
                            "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND "
                            "name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name");
  for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string name = names.substr(at, end - at);
    std::string columns = query(db,
                                "SELECT group_concat('\"' || name || '\"', ', ') FROM "
                                "(SELECT name FROM pragma_table_info('" +
                                    name + "') ORDER BY cid)");
    columns.pop_back();
    all += "== " + name + " (" + columns + ")\n" +
           query(db, "SELECT " + columns + " FROM \"" + name + "\" ORDER BY " + columns);
  }
  return all;
}

void set_date(const std::string& path, int day) {
  // Noon, UTC, of `day` days after 2024-12-01.
  std::time_t when = 1733011200 + static_cast<std::time_t>(day) * 86400 + 43200;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A text of a few lines of dictionary words and candidates, some in
// capitals, some with Latin-1 letters (or their UTF-8 in a UTF-8 text),
// and a line that gives one candidate three occurrences in every text, so
// that it has many over the corpus (90 in 30 texts), in every source.
std::string random_text(std::mt19937& random, bool utf8) {
  const std::vector<std::string> words = {
      "o",    "um",      "de",   "e",    "casa", "blog",  "vlog",  "podcast", "live",
      "meme", "app",     "Blog", "Live", "LIVE", "x86",   "entao", "tuitou",  "Joana",
      "mp3",  "memeiro", "-j",   "192",  "sob",  "lives", "post",  "online"};
  const std::string accented = utf8 ? "ciberpa\xC3\xA7o" : "ciberpa\xE7o";
  std::string text;
  int lines = 1 + static_cast<int>(random() % 4);
  for (int l = 0; l < lines; ++l) {
    int n = 2 + static_cast<int>(random() % 7);
    for (int w = 0; w < n; ++w) {
      if (w > 0) text += ' ';
      text += random() % 9 == 0 ? accented : words[random() % words.size()];
    }
    text += random() % 3 == 0 ? ".\n\n" : ".\n";
  }
  text += "Um hashtag, o hashtag e um Hashtag.\n";
  return text;
}

// Texts in three sources over a year and a half, recorded on four
// machines, some on two, each time with other contents: the views of the
// four records merged equal those of one corpus run over every text in
// its latest recording.
TEST(RecordMerge, ViewsEqualThoseOfOneRunOverAllTexts) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    temp_dir dir;
    const char* sources[] = {"folha", "blog", "revista"};
    for (const char* s : sources) std::filesystem::create_directory(dir / s);
    write_file(dir / "d", "o\num\nde\ne\ncasa\nsob\n");
    constexpr int machines = 4;
    constexpr int texts = 30;
    struct recording {
      int machine;
      std::string contents;
      std::string recorded_at;
    };
    struct text {
      std::string name;  // from the directory
      std::string path;  // real
      int day;
      std::vector<recording> recordings;
      std::size_t latest = 0;
    };
    std::vector<text> all(texts);
    std::vector<int> minutes(2 * texts);
    for (std::size_t k = 0; k < minutes.size(); ++k) minutes[k] = static_cast<int>(k);
    std::shuffle(minutes.begin(), minutes.end(), random);
    std::size_t next_minute = 0;
    for (int k = 0; k < texts; ++k) {
      text& t = all[k];
      t.name = std::string(sources[random() % 3]) + "/t" + std::to_string(k) + ".txt";
      t.day = static_cast<int>(random() % 540);
      bool utf8 = random() % 2 == 0;
      // Every machine records at least one text; a third of the texts are
      // recorded on two.
      int first = k < machines ? k : static_cast<int>(random() % machines);
      std::vector<int> on = {first};
      if (random() % 3 == 0) on.push_back((first + 1 + static_cast<int>(random() % 3)) % machines);
      for (int m : on) {
        char at[32];
        int minute = minutes[next_minute++];
        std::snprintf(at, sizeof at, "2025-06-01T%02d:%02d:00Z", minute / 60, minute % 60);
        t.recordings.push_back({m, random_text(random, utf8), at});
      }
      t.latest =
          static_cast<std::size_t>(std::max_element(t.recordings.begin(), t.recordings.end(),
                                                    [](const recording& a, const recording& b) {
                                                      return a.recorded_at < b.recorded_at;
                                                    }) -
                                   t.recordings.begin());
    }
    // Each machine's record: a corpus run over its texts as they were then,
    // in two rounds for the texts recorded twice.
    for (std::size_t round = 0; round < 2; ++round) {
      for (int m = 0; m < machines; ++m) {
        std::string list;
        for (text& t : all) {
          if (round >= t.recordings.size() || t.recordings[round].machine != m) continue;
          write_file(dir / t.name, t.recordings[round].contents);
          set_date(dir / t.name, t.day);
          list += t.name + "\n";
        }
        if (list.empty()) continue;
        write_file(dir / "list", list);
        auto r =
            run_neocand(dir, {"--corpus", "m" + std::to_string(m), "--files-from", "list", "d"});
        ASSERT_EQ(r.status, 0) << r.errors;
      }
    }
    for (text& t : all) {
      t.path = std::filesystem::canonical(dir / t.name).string();
      for (const recording& r : t.recordings) {
        ASSERT_EQ(query(dir / ("m" + std::to_string(r.machine) + ".db"),
                        "UPDATE texts SET recorded_at = '" + r.recorded_at + "' WHERE path = '" +
                            t.path + "'"),
                  "");
      }
    }
    // One run over every text as it was last recorded.
    std::string list;
    for (text& t : all) {
      write_file(dir / t.name, t.recordings[t.latest].contents);
      set_date(dir / t.name, t.day);
      list += t.name + "\n";
    }
    write_file(dir / "list", list);
    ASSERT_EQ(run_neocand(dir, {"--corpus", "whole", "--files-from", "list", "d"}).status, 0);
    // Each text as recorded when its latest recording was: every column is
    // compared, none stamped otherwise (one binary recorded them all, so
    // their versions are the same).
    for (text& t : all) {
      ASSERT_EQ(query(dir / "whole.db", "UPDATE texts SET recorded_at = '" +
                                            t.recordings[t.latest].recorded_at +
                                            "' WHERE path = '" + t.path + "'"),
                "");
    }

    // A reader of a record in WAL mode makes its log and index files when
    // they are missing (the test's UPDATE removed the log at its close):
    // the database itself is what must not change.
    std::vector<std::string> read_only = {"m1.db", "m2.db", "m3.db"};
    std::vector<std::string> before;
    for (const std::string& f : read_only) before.push_back(read_file(dir / f));
    auto merged = run_neocand(dir, {"--merge-records", "m0.db", "m1.db", "m2.db", "m3.db"});
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.errors, "");
    std::size_t lines =
        static_cast<std::size_t>(std::count(merged.console.begin(), merged.console.end(), '\n'));
    EXPECT_EQ(lines, 3u) << merged.console;
    EXPECT_EQ(merged.console.rfind("m1.db: ", 0), 0u) << merged.console;
    // The word families are made again from the merged record by the next
    // run, here one of no text.
    ASSERT_EQ(
        run_neocand(dir, {"--corpus", "m0", "--record-only", "--files-from", "/dev/null", "d"})
            .status,
        0);
    std::string whole = views_of(dir / "whole.db");
    EXPECT_EQ(views_of(dir / "m0.db"), whole);
    // Not a trivial corpus: candidates in two sources within 180 days.
    EXPECT_NE(query(dir / "whole.db", "SELECT count(*) FROM promising"), "0\n");
    EXPECT_EQ(query(dir / "m0.db", "PRAGMA integrity_check"), "ok\n");
    // The records read are as they were.
    for (std::size_t k = 0; k < read_only.size(); ++k) {
      EXPECT_TRUE(read_file(dir / read_only[k]) == before[k]) << read_only[k];
    }
  }
}

// A merge that cannot start, or stops at a record, says why on standard
// error alone, with status 1; the record merged into keeps what it held
// before the record that failed.
TEST(RecordMerge, Failures) {
  struct failure_case {
    const char* name;
    std::string setup;
    std::string arguments;
    std::string console;
    std::string errors;
  };
  const std::string usage = "usage: neocand --merge-records INTO.db FROM.db...\n";
  const failure_case cases[] = {
      {"no record", "", "--merge-records", "", usage},
      {"one record", "", "--merge-records one.db", "", usage},
      {"with another option", "", "--summary --merge-records one.db two.db", "",
       "neocand: --merge-records goes alone\n"},
      {"no record to merge into", "", "--merge-records missing.db two.db", "",
       "neocand: missing.db: No such file or directory\n"},
      {"an empty file to merge into", ": > empty.db", "--merge-records empty.db two.db", "",
       "neocand: empty.db: not a neocand record\n"},
      {"a symbolic link to merge into", "ln -s one.db link.db", "--merge-records link.db two.db",
       "", "neocand: link.db: a symbolic link (the record is opened only under its own name)\n"},
      {"another version to merge into", "sqlite3 one.db 'PRAGMA user_version = 9'",
       "--merge-records one.db two.db", "",
       "neocand: one.db: a neocand record of version 9, which this neocand "
       "(version " NEOCAND_VERSION ") does not write: it writes version 3\n"},
      {"a directory to merge", "mkdir dir.db", "--merge-records one.db two.db dir.db",
       "two.db: 1 texts merged into one.db\n", "neocand: dir.db: no such record\n"},
      {"a row that breaks a rule",
       "\"$NEOCAND\" --corpus bad c/t.txt d > /dev/null && "
       "sqlite3 bad.db 'PRAGMA ignore_check_constraints = 1; UPDATE attestations SET count = 0'",
       "--merge-records one.db two.db bad.db", "two.db: 1 texts merged into one.db\n",
       "neocand: bad.db: CHECK constraint failed: typeof(count) = 'integer' AND count >= 1\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    ASSERT_EQ(run_in(dir, "mkdir a b c").status, 0);
    write_file(dir / "a/t.txt", "O blog cresceu.\n");
    write_file(dir / "b/t.txt", "Um vlog.\n");
    write_file(dir / "c/t.txt", "Um podcast.\n");
    write_file(dir / "d", "o\num\n");
    ASSERT_EQ(run_in(dir,
                     "\"$NEOCAND\" --corpus one a/t.txt d && "
                     "\"$NEOCAND\" --corpus two b/t.txt d")
                  .status,
              0);
    if (!c.setup.empty()) {
      ASSERT_EQ(run_in(dir, c.setup).status, 0) << c.name;
    }
    std::string texts = query(dir / "one.db", "SELECT path FROM texts ORDER BY path");
    auto r = run_in(dir, "\"$NEOCAND\" " + c.arguments);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.console, c.console) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    if (!c.console.empty()) texts += std::filesystem::canonical(dir / "b/t.txt").string() + "\n";
    EXPECT_EQ(query(dir / "one.db", "SELECT path FROM texts ORDER BY path"), texts) << c.name;
    EXPECT_EQ(query(dir / "one.db", "SELECT DISTINCT path FROM attestations ORDER BY path"), texts)
        << c.name;
    EXPECT_FALSE(exists(dir / "missing.db")) << c.name;
    if (exists(dir / "empty.db")) {
      EXPECT_EQ(read_file(dir / "empty.db"), "") << c.name;
    }
  }
}

}  // namespace
