// --corpus NAME end to end: the built binary records its text in NAME.db
// and rewrites NAME.summary.tsv, as a user runs it; the database is read
// back from the real file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::exists;
using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

std::string to_utf8(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string console_with_record(const std::string& db, long occurrences, long distinct) {
  return "initializing variables\nloading dictionary\nlooking for new words\nrecording " + db +
         "\nfinalizing variables\ndone!\n\n" + std::to_string(occurrences) + " new words found; " +
         std::to_string(distinct) + " different new words found\n";
}

const std::string header =
    "count\tfamily\tmembers\tforms\tcapitalized\tnear\tfirst_line\tkind\tformation\ttexts\t"
    "sources\tfirst_date\tlast_date\tfirst_text\n";

// The tab-separated fields of a line (none of them quoted).
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t from = 0;;) {
    std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// Latin-1: forms in two cases, an accented capital, a near entry, a line
// with double quotes, a tab and a carriage return, and blank lines, which
// the line numbers count.
const std::string fixture_text =
    "Ele disse \"entao\" a Joana.\n"
    "\n"
    "O acucar\tde Joana.\r\n"
    "\n"
    "  \xC2ngela e joana: entao!\n";
const std::string fixture_dictionary = "a\no\nde\ne\nele\ndisse\na\xE7ucar\nent\xE3o\n";

TEST(CorpusRecord, RowsAreThoseOfTheTextsSummary) {
  for (bool utf8 : {false, true}) {
    temp_dir dir;
    ASSERT_EQ(run_in(dir, "mkdir jornal").status, 0);
    write_file(dir / "jornal/t.txt", utf8 ? to_utf8(fixture_text) : fixture_text);
    write_file(dir / "d.txt", utf8 ? to_utf8(fixture_dictionary) : fixture_dictionary);
    auto r = run_neocand(
        dir, {"--summary", "--corpus", "c", "--date", "2025-03-01", "jornal/t.txt", "d.txt"});
    EXPECT_EQ(r.status, 0) << utf8;
    EXPECT_EQ(r.console, console_with_record("c.db", 7, 4)) << utf8;
    EXPECT_EQ(r.errors, "") << utf8;
    std::string path = std::filesystem::canonical(dir / "jornal/t.txt").string();
    // The corpus summary of one text is its summary in UTF-8, and where
    // and when each candidate was seen.
    std::string text_summary = to_utf8(read_file(dir / "jornal/t.txt.summary.tsv"));
    if (utf8) text_summary = read_file(dir / "jornal/t.txt.summary.tsv");
    std::string expected = header;
    const char* first_line_numbers[] = {"1", "1", "3", "5"};  // joana, entao, acucar, ângela
    std::size_t at = text_summary.find('\n') + 1;
    for (const char* number : first_line_numbers) {
      std::size_t end = text_summary.find('\n', at);
      ASSERT_NE(end, std::string::npos) << text_summary;
      // Each candidate is a family of its own: count, family, members
      // (the candidate), forms, capitalized, near, first line, kind and
      // formation, from its row.
      std::vector<std::string> f = fields_of(text_summary.substr(at, end - at));
      ASSERT_EQ(f.size(), 9u) << text_summary;
      EXPECT_EQ(f[7], f[1]) << text_summary;
      expected += f[0] + "\t" + f[7] + "\t" + f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] +
                  "\t" + f[5] + "\t" + f[6] + "\t" + f[8] + "\t1\t1\t2025-03-01\t2025-03-01\t" +
                  path + ":" + number + "\n";
      at = end + 1;
    }
    EXPECT_EQ(at, text_summary.size()) << text_summary;
    EXPECT_EQ(read_file(dir / "c.summary.tsv"), expected) << utf8;
    EXPECT_EQ(query(dir / "c.db",
                    "SELECT source, date, bytes, lines, encoding, occurrences, candidates, "
                    "recorded_at GLOB '20[0-9][0-9]-*Z', version FROM texts"),
              "jornal|2025-03-01|" + std::to_string(read_file(dir / "jornal/t.txt").size()) +
                  "|5|" + (utf8 ? "UTF-8" : "Latin-1") + "|7|4|1|" NEOCAND_VERSION "\n")
        << utf8;
    EXPECT_EQ(query(dir / "c.db",
                    "SELECT candidate, count, forms, capitalized, near, first_line_number FROM "
                    "attestations ORDER BY count DESC, candidate"),
              "joana|3|Joana joana|2||1\n"
              "entao|2|entao|0|ent\xC3\xA3o|1\n"
              "acucar|1|acucar|0|a\xC3\xA7ucar|3\n"
              "\xC3\xA2ngela|1|\xC3\x82ngela|1||5\n")
        << utf8;
    EXPECT_EQ(query(dir / "c.db",
                    "SELECT line_number, before, form, after FROM contexts WHERE candidate = "
                    "'acucar'"),
              "3|O |acucar|\tde Joana.\n")
        << utf8;
    EXPECT_FALSE(exists(dir / "c.summary.tsvtmp"));
  }
}

// Without --summary the tally still runs for the record, but no summary of
// the text is written; its reports are those of a run without --corpus.
TEST(CorpusRecord, TheTextsReportsAreThoseOfAPlainRun) {
  std::string plain[2];
  {
    temp_dir dir;
    write_file(dir / "t.txt", fixture_text);
    write_file(dir / "d.txt", fixture_dictionary);
    ASSERT_EQ(run_neocand(dir, {"t.txt", "d.txt"}).status, 0);
    plain[0] = read_file(dir / "t.txt.new");
    plain[1] = read_file(dir / "t.txt.html");
  }
  temp_dir dir;
  write_file(dir / "t.txt", fixture_text);
  write_file(dir / "d.txt", fixture_dictionary);
  auto r = run_neocand(dir, {"--corpus", "c", "t.txt", "d.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, console_with_record("c.db", 7, 4));
  EXPECT_EQ(read_file(dir / "t.txt.new"), plain[0]);
  EXPECT_EQ(read_file(dir / "t.txt.html"), plain[1]);
  EXPECT_FALSE(exists(dir / "t.txt.summary.tsv"));
  // By default the source is the text's directory's name and the date its
  // modification date, in UTC.
  ASSERT_EQ(run_in(dir, "touch -d '2024-02-29 23:30:00 UTC' t.txt").status, 0);
  ASSERT_EQ(run_neocand(dir, {"--corpus", "c", "t.txt", "d.txt"}).status, 0);
  std::string source = std::filesystem::path(dir.path()).filename().string();
  EXPECT_EQ(query(dir / "c.db", "SELECT source, date FROM texts"), source + "|2024-02-29\n");
}

TEST(CorpusRecord, ARecordedTextRecordedAgainIsReplaced) {
  temp_dir dir;
  write_file(dir / "a.txt", "O blog cresceu.\n");
  write_file(dir / "b.txt", "O blog e o vlog.\n");
  write_file(dir / "d", "o\ne\n");
  auto run = [&](const char* text, const char* source, const char* date) {
    return run_neocand(dir, {"--corpus", "c", "--source", source, "--date", date, text, "d"});
  };
  ASSERT_EQ(run("a.txt", "A", "2025-01-01").status, 0);
  ASSERT_EQ(run("b.txt", "B", "2025-01-02").status, 0);
  write_file(dir / "a.txt", "A tuitada.\nO Blog.\n");
  ASSERT_EQ(run("a.txt", "A2", "2025-01-03").status, 0);
  EXPECT_EQ(query(dir / "c.db", "SELECT source, date, occurrences FROM texts ORDER BY source"),
            "A2|2025-01-03|3\nB|2025-01-02|2\n");
  std::string a = std::filesystem::canonical(dir / "a.txt").string();
  std::string b = std::filesystem::canonical(dir / "b.txt").string();
  EXPECT_EQ(
      read_file(dir / "c.summary.tsv"),
      header +
          "2\tblog\tblog\tBlog blog\t1\t\tO blog e o vlog.\t\t\t2\t2\t2025-01-02\t2025-01-03\t" +
          b +
          ":1\n"
          "1\ta\ta\tA\t1\t\tA tuitada.\tfragment\t\t1\t1\t2025-01-03\t2025-01-03\t" +
          a +
          ":1\n"
          "1\ttuitada\ttuitada\ttuitada\t0\t\tA tuitada.\t\t\t1\t1\t2025-01-03\t2025-01-03\t" +
          a +
          ":1\n"
          "1\tvlog\tvlog\tvlog\t0\t\tO blog e o vlog.\t\t\t1\t1\t2025-01-02\t2025-01-02\t" +
          b + ":1\n");
}

// The corpus summary has a row per family, with its members, and goes by
// spread: blog and the family of resetei and resetou, in two texts each,
// come before tuitada, ten times in one. The view word_families has the
// same families.
TEST(CorpusRecord, FamiliesRankedBySpread) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "mkdir j").status, 0);
  write_file(dir / "j/a.txt", "O blog cresceu. Resetei o modem.\n");
  write_file(dir / "j/b.txt", "Resetou o blog.\n");
  std::string burst = "A tuitada";
  for (int k = 1; k < 10; ++k) burst += k < 9 ? ", tuitada" : " e tuitada";
  write_file(dir / "j/c.txt", burst + ".\n");
  write_file(dir / "d", "o\na\ne\ncresceu\nmodem\n");
  write_file(dir / "list", "j/a.txt\nj/b.txt\nj/c.txt\n");
  auto r = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-02", "--files-from", "list", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  std::string a = std::filesystem::canonical(dir / "j/a.txt").string();
  std::string c = std::filesystem::canonical(dir / "j/c.txt").string();
  EXPECT_EQ(read_file(dir / "c.summary.tsv"),
            header + "2\tblog\tblog\tblog\t0\t\tO blog cresceu. Resetei o modem.\t\t\t2\t1\t" +
                "2025-01-02\t2025-01-02\t" + a + ":1\n" +
                "2\tresetar\tresetei resetou\tResetei Resetou\t2\t\tO blog cresceu. Resetei o " +
                "modem.\t\t\t2\t1\t2025-01-02\t2025-01-02\t" + a + ":1\n" +
                "10\ttuitada\ttuitada\ttuitada\t0\t\t" +
                // The record's window of the line, cut at its last word.
                burst.substr(0, burst.size() - 8) + "\xE2\x80\xA6\t\t\t1\t1\t2025-01-02\t" +
                "2025-01-02\t" + c + ":1\n");
  EXPECT_EQ(query(dir / "c.db",
                  "SELECT family, members, count, texts, sources, first_date, kind, formation "
                  "FROM word_families ORDER BY texts DESC, count DESC, family"),
            "blog|blog|2|2|1|2025-01-02||\n"
            "resetar|resetei resetou|2|2|1|2025-01-02||\n"
            "tuitada|tuitada|10|1|1|2025-01-02||\n");
  // The next run makes the table again, from the whole record.
  write_file(dir / "j/b.txt", "Resetaram o vlog.\n");
  ASSERT_EQ(run_neocand(dir, {"--corpus", "c", "--date", "2025-01-03", "j/b.txt", "d"}).status, 0);
  EXPECT_EQ(
      query(dir / "c.db", "SELECT candidate, family, shown FROM families ORDER BY candidate"),
      "blog|blog|1\nresetaram|resetar|1\nresetei|resetar|0\ntuitada|tuitada|1\nvlog|vlog|1\n");
}

TEST(CorpusRecord, UsageErrors) {
  const std::string usage = "usage: neocand TEXT [DICTIONARY...]\n";
  struct usage_case {
    std::vector<std::string> args;
    std::string errors;
  };
  const usage_case cases[] = {
      {{"--corpus", "c", "--date", "2023-02-29", "t"},
       "neocand: --date 2023-02-29: not a calendar date (YYYY-MM-DD)\n"},
      {{"--corpus", "c", "--date", "2025-1-01", "t"},
       "neocand: --date 2025-1-01: not a calendar date (YYYY-MM-DD)\n"},
      {{"--corpus", "c", "--date", "", "t"},
       "neocand: --date : not a calendar date (YYYY-MM-DD)\n"},
      {{"--corpus", "c", "--date"}, "neocand: --date needs a value\n"},
      {{"--corpus"}, "neocand: --corpus needs a value\n"},
      {{"--corpus", "", "t"}, "neocand: --corpus needs a name\n"},
      {{"--corpus", "c", "--source", "", "t"}, "neocand: --source needs a label\n"},
      {{"--source", "s", "t"}, "neocand: --source and --date need --corpus\n"},
      {{"--date", "2025-01-01", "t"}, "neocand: --source and --date need --corpus\n"},
      {{"--corpus", "c"}, ""},
  };
  for (const usage_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog.\n");
    std::string command = "\"$NEOCAND\"";
    for (const std::string& a : c.args) command += " " + neocand_test::shell_quote(a);
    auto r = run_in(dir, command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.console, usage) << command;
    EXPECT_EQ(r.errors, c.errors) << command;
    EXPECT_FALSE(exists(dir / "c.db")) << command;
    EXPECT_FALSE(exists(dir / "t.new")) << command;
  }
}

// A record that cannot be opened or written fails the run on its phase's
// line, after the text's reports are complete. (What its names show is
// looked at before the work: NamesAreLookedAtBeforeTheWork.)
TEST(CorpusRecord, Failures) {
  struct failure_case {
    const char* name;
    std::string setup;
    std::string command;
    std::string console;  // after the scan's line
    std::string errors;
    std::vector<std::string> texts;  // recorded afterwards
  };
  const std::string recording = "recording c.db\t";
  const failure_case cases[] = {
      {"not a database",
       "echo notes > c.db",
       "\"$NEOCAND\" --corpus c t d",
       recording + "ERROR: can not open file c.db\n",
       "neocand: c.db: file is not a database\n",
       {}},
      {"another version",
       "\"$NEOCAND\" --corpus c a d > /dev/null && sqlite3 c.db 'PRAGMA user_version = 7'",
       "\"$NEOCAND\" --corpus c t d",
       recording + "ERROR: can not open file c.db\n",
       "neocand: c.db: a neocand record of version 7, which this neocand (version " NEOCAND_VERSION
       ") does not write: it writes version 3\n",
       {"a"}},
      {"a full disk",
       "\"$NEOCAND\" --corpus c a d > /dev/null",
       // 50 KB (in blocks of 512 bytes): the reports fit, the record's
       // rows do not.
       "trap '' XFSZ; ulimit -f 100; \"$NEOCAND\" --corpus c big d",
       "recording c.db\tERROR: can not write file c.db\n",
       "neocand: c.db: File too large\n",
       {"a"}},
      {"the summary cannot be written",
       "",
       "NEOCAND_TEST_FAULT=corpus-summary-write \"$NEOCAND_TESTING\" "
       "--corpus c t d",
       recording + "ERROR: can not write file c.summary.tsv\n",
       "neocand: c.summary.tsv: No space left on device\n",
       {"t"}},
      {"read-only",
       "\"$NEOCAND\" --corpus c a d > /dev/null && chmod a-w c.db",
       "\"$NEOCAND\" --corpus c t d",
       recording + "ERROR: can not write file c.db\n",
       "neocand: c.db: attempt to write a readonly database\n",
       {"a"}},
  };
  std::string big;
  for (int k = 0; k < 90; ++k)
    big += "neo" + std::to_string(k) + " palavra" + std::to_string(k) + "\n";
  for (const failure_case& c : cases) {
    if (geteuid() == 0 && c.setup.find("chmod") != std::string::npos) continue;
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "a", "Um vlog.\n");
    write_file(dir / "big", big);
    write_file(dir / "d", "o\num\n");
    if (!c.setup.empty()) {
      ASSERT_EQ(run_in(dir, c.setup).status, 0) << c.name;
    }
    bool had_summary = neocand_test::is_regular_file(dir / "c.summary.tsv");
    std::string old_summary = had_summary ? read_file(dir / "c.summary.tsv") : "";
    auto r = run_in(dir, c.command);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.console, neocand_test::console_scan + "\n" + c.console) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    std::string text = c.command.find(" big ") != std::string::npos ? "big" : "t";
    EXPECT_TRUE(exists(dir / (text + ".new")) && exists(dir / (text + ".html"))) << c.name;
    if (!c.texts.empty()) {
      std::string names;
      for (const std::string& t : c.texts) {
        names += std::filesystem::canonical(dir / t).string() + "\n";
      }
      EXPECT_EQ(query(dir / "c.db", "SELECT path FROM texts ORDER BY path"), names) << c.name;
      EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n") << c.name;
    }
    if (had_summary) {
      EXPECT_EQ(read_file(dir / "c.summary.tsv"), old_summary) << c.name;
    } else {
      EXPECT_FALSE(neocand_test::is_regular_file(dir / "c.summary.tsv")) << c.name;
    }
    EXPECT_FALSE(exists(dir / "c.summary.tsvtmp")) << c.name;
  }
}

// A kill at any point of the recording leaves a sound database that holds
// exactly the texts whose transactions committed, and the old summary or
// the new; the next run completes.
TEST(CorpusRecord, KilledAtEachPoint) {
  struct point_case {
    const char* point;
    bool committed;
  };
  // The text's rows are written beside the writing of its reports, and
  // committed once the reports are in place.
  const point_case points[] = {
      {"record-begun", false}, {"record-written", false}, {"written", false},
      {"renamed", false},      {"recorded", true},        {"corpus-summary-written", true},
  };
  const std::string b_list =
      "!\tblog/blog\t\t\tO <blog> cresceu.\n"
      "!\tblog/blog\t\t\tOutro <blog>.\n"
      "!\tcresceu/cresceu\t\t\tO blog <cresceu>.\n";
  for (const point_case& p : points) {
    temp_dir dir;
    write_file(dir / "a", "Um vlog.\n");
    write_file(dir / "b", "O blog cresceu.\nOutro blog.\n");
    write_file(dir / "d", "o\num\noutro\n");
    ASSERT_EQ(run_neocand(dir, {"--corpus", "c", "a", "d"}).status, 0);
    std::string old_summary = read_file(dir / "c.summary.tsv");
    {
      child run(dir, {"--corpus", "c", "b", "d"},
                {std::string("NEOCAND_TEST_POINT=") + p.point + ":kill"}, dir.beside("console"));
      EXPECT_EQ(run.wait_end(), neocand_test::killed_by(SIGKILL)) << p.point;
    }
    std::string a = std::filesystem::canonical(dir / "a").string();
    std::string b = std::filesystem::canonical(dir / "b").string();
    EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n") << p.point;
    EXPECT_EQ(query(dir / "c.db", "SELECT path FROM texts ORDER BY path"),
              a + "\n" + (p.committed ? b + "\n" : ""))
        << p.point;
    EXPECT_EQ(query(dir / "c.db", "SELECT DISTINCT path FROM attestations ORDER BY path"),
              a + "\n" + (p.committed ? b + "\n" : ""))
        << p.point;
    EXPECT_EQ(read_file(dir / "c.summary.tsv"), old_summary) << p.point;
    // A recorded text's reports are in place; the others' are absent or
    // complete.
    if (p.committed) {
      EXPECT_EQ(read_file(dir / "b.new"), b_list) << p.point;
    } else {
      EXPECT_TRUE(!exists(dir / "b.new") || read_file(dir / "b.new") == b_list) << p.point;
    }
    auto again = run_neocand(dir, {"--corpus", "c", "b", "d"});
    EXPECT_EQ(again.status, 0) << p.point;
    EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "2\n") << p.point;
    EXPECT_NE(read_file(dir / "c.summary.tsv").find("\tblog\t"), std::string::npos) << p.point;
    EXPECT_FALSE(exists(dir / "c.summary.tsvtmp")) << p.point;
  }
}

// Two runs recording into one database at once both complete: the second
// waits while the first holds the write lock, and the summary written
// last holds both texts.
TEST(CorpusRecord, TwoRunsAtOnce) {
  for (const char* point : {"record-begun", "corpus-summary-written"}) {
    temp_dir dir;
    ASSERT_EQ(run_in(dir, "mkdir x y").status, 0);
    write_file(dir / "x/a", "Um vlog.\n");
    write_file(dir / "y/b", "O blog cresceu.\n");
    write_file(dir / "d", "o\num\n");
    child first(dir, {"--corpus", "c", "x/a", "d"},
                {std::string("NEOCAND_TEST_POINT=") + point + ":stop"}, dir.beside("console1"));
    ASSERT_TRUE(first.wait_stopped()) << point;
    child second(dir, {"--corpus", "c", "y/b", "d"}, {}, dir.beside("console2"));
    // Time for the second to reach the lock; it must wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.signal(SIGCONT);
    EXPECT_EQ(first.wait_end(), 0) << point << first.errors();
    EXPECT_EQ(second.wait_end(), 0) << point << second.errors();
    EXPECT_EQ(query(dir / "c.db", "SELECT source FROM texts ORDER BY source"), "x\ny\n") << point;
    std::string summary = read_file(dir / "c.summary.tsv");
    EXPECT_NE(summary.find("\tvlog\t"), std::string::npos) << point;
    EXPECT_NE(summary.find("\tblog\t"), std::string::npos) << point;
  }
}

// Two runs that both committed their texts put the corpus summary in place
// in either order, each finding the other's work: the last one holds both.
TEST(CorpusRecord, TwoRunsCommittedBeforeEitherSummaryIsInPlace) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "mkdir x y").status, 0);
  write_file(dir / "x/a", "Um vlog.\n");
  write_file(dir / "y/b", "O blog cresceu.\n");
  write_file(dir / "d", "o\num\n");
  child first(dir, {"--corpus", "c", "x/a", "d"}, {"NEOCAND_TEST_POINT=recorded:stop"},
              dir.beside("console1"));
  ASSERT_TRUE(first.wait_stopped());
  child second(dir, {"--corpus", "c", "y/b", "d"}, {"NEOCAND_TEST_POINT=recorded:stop"},
               dir.beside("console2"));
  ASSERT_TRUE(second.wait_stopped());
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait_end(), 0) << first.errors();
  std::string summary = read_file(dir / "c.summary.tsv");
  EXPECT_NE(summary.find("\tvlog\t"), std::string::npos);
  EXPECT_NE(summary.find("\tblog\t"), std::string::npos);
  second.signal(SIGCONT);
  EXPECT_EQ(second.wait_end(), 0) << second.errors();
  EXPECT_EQ(read_file(dir / "c.summary.tsv"), summary);
  EXPECT_FALSE(exists(dir / "c.summary.tsvtmp"));
}

// A temporary directory on a file system that keeps any modification time
// (tmpfs; ext4 clamps them to 1901-2446), or the usual one when there is
// none, whose times then stay within the record's years.
class dir_for_any_date {
 public:
  dir_for_any_date() {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) saved_ = old;
    had_ = old != nullptr;
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    dir_ = std::make_unique<temp_dir>();
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  const temp_dir& dir() const { return *dir_; }
  // Whether a text there can be dated after the year 9999.
  bool keeps_any_date() {
    write_file(*dir_ / "probe", "");
    run_in(*dir_, "touch -d @253402300800 probe");
    return run_in(*dir_, "stat -c %Y probe").console == "253402300800\n";
  }

 private:
  std::string saved_;
  bool had_ = false;
  std::unique_ptr<temp_dir> dir_;
};

// A text dated (by its modification time) before the year 1 or after 9999
// fails before its work: the record cannot hold its date. In a corpus run
// the other texts go on. --date stands in for such a date.
TEST(CorpusRecord, DatesOutOfTheRecordsYears) {
  dir_for_any_date place;
  const temp_dir& dir = place.dir();
  if (!place.keeps_any_date()) {
    std::cerr << "no file system here keeps dates after 9999; only the edges are run\n";
  }
  write_file(dir / "d", "o\num\n");
  write_file(dir / "a", "Um vlog.\n");
  const std::string out_of_range = "its date is out of range; give one with --date\n";
  struct date_case {
    const char* when;      // touch -d
    const char* recorded;  // the date recorded, or null when refused
  };
  const date_case cases[] = {
      {"@-62135596800", "0001-01-01"}, {"@253402300799", "9999-12-31"}, {"@-62135596801", nullptr},
      {"@253402300800", nullptr},      {"@-99999999999999", nullptr},
  };
  for (const date_case& c : cases) {
    if (c.recorded == nullptr && !place.keeps_any_date()) continue;
    run_in(dir, "rm -f c.* t t.*; printf 'O blog.\\n' > t; touch -d " + std::string(c.when) + " t");
    auto before = neocand_test::snapshot(dir);
    auto single = run_neocand(dir, {"--corpus", "c", "t", "d"});
    if (c.recorded != nullptr) {
      EXPECT_EQ(single.status, 0) << c.when << single.errors;
      EXPECT_EQ(query(dir / "c.db", "SELECT date FROM texts"), std::string(c.recorded) + "\n")
          << c.when;
      continue;
    }
    EXPECT_EQ(single.status, 1) << c.when;
    EXPECT_EQ(single.console, neocand_test::console_head + "\tERROR: can not read file t\n")
        << c.when;
    EXPECT_EQ(single.errors, "neocand: t: " + out_of_range) << c.when;
    EXPECT_EQ(neocand_test::snapshot(dir), before) << c.when;
    // In a corpus run, that text fails on its line before its reports are
    // written, and the others are recorded.
    write_file(dir / "list", "t\na\n");
    auto many = run_neocand(dir, {"--corpus", "c", "--files-from", "list", "d"});
    EXPECT_EQ(many.status, 1) << c.when;
    EXPECT_NE(many.console.find("\nt\tERROR: can not read file t\na: 1 new words found"),
              std::string::npos)
        << c.when << many.console;
    EXPECT_EQ(many.errors, "neocand: t: " + out_of_range) << c.when;
    EXPECT_FALSE(exists(dir / "t.new")) << c.when;
    EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "1\n") << c.when;
    // A date given stands for it.
    EXPECT_EQ(run_neocand(dir, {"--corpus", "c", "--date", "2025-01-02", "t", "d"}).status, 0);
    run_in(dir, "rm -f list a.new a.html");
  }
}

// Texts dated after today (UTC) are recorded, with one note a run.
TEST(CorpusRecord, DatesAfterTodayAreNoted) {
  temp_dir dir;
  write_file(dir / "d", "o\num\n");
  for (const char* t : {"a", "b", "c"}) write_file(dir / t, "Um vlog.\n");
  ASSERT_EQ(
      run_in(dir, "touch -d '+3 days' a; touch -d '2020-01-01' b; touch -d '+400 days' c").status,
      0);
  write_file(dir / "list", "a\nb\nc\n");
  auto many = run_neocand(dir, {"--corpus", "r", "--files-from", "list", "d"});
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.errors, "neocand: 2 texts are dated after today (UTC)\n");
  EXPECT_EQ(query(dir / "r.db", "SELECT count(*) FROM texts"), "3\n");
  auto given = run_neocand(dir, {"--corpus", "r", "--date", "2099-01-01", "b", "d"});
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.errors, "neocand: 1 texts are dated after today (UTC)\n");
  EXPECT_EQ(query(dir / "r.db", "SELECT date FROM texts WHERE path LIKE '%/b'"), "2099-01-01\n");
  EXPECT_EQ(run_neocand(dir, {"--corpus", "r", "b", "d"}).errors, "");
  auto today = run_in(dir, "\"$NEOCAND\" --corpus r --date \"$(date -u +%F)\" b d");
  EXPECT_EQ(today.status, 0);
  EXPECT_EQ(today.errors, "");
}

// The bytes and lines recorded are those the scan read, though the text
// grows meanwhile: before it is opened (once its facts are had), and while
// it is read.
TEST(CorpusRecord, ATextThatGrowsWhileReadIsRecordedAsRead) {
  struct grow_case {
    bool many;
    const char* point;
    const char* recorded;
  };
  for (const grow_case& c : {grow_case{false, "locked", "39|3\n"},
                             {true, "locked", "39|3\n"},
                             {false, "scanning", "17|2\n"},
                             {true, "scanning", "17|2\n"}}) {
    bool many = c.many;
    temp_dir dir;
    write_file(dir / "d", "o\num\n");
    write_file(dir / "t", "O blog.\nUm vlog.\n");
    write_file(dir / "list", "t\n");
    std::vector<std::string> args = {"--corpus", "c", "t", "d"};
    if (many) args = {"--corpus", "c", "--files-from", "list", "d"};
    child run(dir, args, {std::string("NEOCAND_TEST_POINT=") + c.point + ":stop"},
              dir.beside("console"));
    ASSERT_TRUE(run.wait_stopped());
    ASSERT_EQ(run_in(dir, "printf 'Mais uma linha longa.\\n' >> t").status, 0);
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait_end(), 0) << run.errors();
    EXPECT_EQ(query(dir / "c.db", "SELECT bytes, lines FROM texts"), c.recorded) << many << c.point;
  }
}

// Every name the recording makes is looked at before the work, in a run
// of one text and in a corpus run: a refusal leaves the directory as it
// was (no empty c.db).
TEST(CorpusRecord, NamesAreLookedAtBeforeTheWork) {
  struct name_case {
    const char* name;
    std::string setup;
    std::string corpus;
    std::string refused;  // the name
    std::string reason;
  };
  const std::string long_name(241, 'x');
  const name_case cases[] = {
      {"too long for the summary's temporary", "", long_name, long_name + ".summary.tsvtmp",
       "File name too long"},
      {"a missing directory", "", "none/c", "none/c.db", "No such file or directory"},
      {"a file in the directory's place", "", "t/c", "t/c.db", "Not a directory"},
      {"a directory at the summary", "mkdir c.summary.tsv", "c", "c.summary.tsv", "Is a directory"},
      {"a directory at the page's temporary", "mkdir c.review.htmltmp", "c", "c.review.htmltmp",
       "Is a directory"},
      {"a directory at the log", "mkdir c.db-wal", "c", "c.db-wal", "Is a directory"},
      {"a directory at the record", "mkdir c.db", "c", "c.db", "Is a directory"},
      {"a FIFO at the page", "mkfifo c.review.html", "c", "c.review.html", "not a regular file"},
      {"a dictionary at the summary", "cp d c.summary.tsv && cp d e", "c", "c.summary.tsv",
       "is one of the inputs"},
      {"a read-only directory", "mkdir ro && chmod a-w ro", "ro/c", "ro/c.db", "Permission denied"},
  };
  for (const name_case& c : cases) {
    // Root writes in any directory: a directory the user cannot write is
    // tried as nobody, from a copy of the binary that user can run.
    bool as_nobody = geteuid() == 0 && c.setup.find("chmod") != std::string::npos;
    for (bool many : {false, true}) {
      temp_dir dir;
      write_file(dir / "t", "O blog cresceu.\n");
      write_file(dir / "d", "o\n");
      write_file(dir / "list", "t\n");
      std::string binary = "\"$NEOCAND\"";
      if (as_nobody) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(run_in(dir, "cp \"$NEOCAND\" neocand && chmod 755 neocand && chmod 644 t d list")
                      .status,
                  0);
        binary = "setpriv --reuid=nobody --regid=nogroup --clear-groups ./neocand";
      }
      if (!c.setup.empty()) {
        ASSERT_EQ(run_in(dir, c.setup).status, 0) << c.name;
      }
      std::string lists =
          c.setup.find("cp d c.summary.tsv") != std::string::npos ? " d c.summary.tsv" : " d";
      std::string texts = many ? "--files-from list" : "t";
      auto before = neocand_test::snapshot(dir);
      auto r = run_in(dir, binary + " --corpus " + c.corpus + " " + texts + lists);
      EXPECT_EQ(r.status, 1) << c.name << many;
      EXPECT_EQ(r.console,
                neocand_test::console_head + "\tERROR: can not create file " + c.refused + "\n")
          << c.name << many;
      EXPECT_EQ(r.errors, "neocand: " + c.refused + ": " + c.reason + "\n") << c.name << many;
      EXPECT_EQ(neocand_test::snapshot(dir), before) << c.name << many;
    }
  }
}

// A text whose reports would take the corpus's names (x.review's table is
// x.review.html, a.txt's summary a.txt.summary.tsv), or which is one of
// the corpus's files, is refused before its work; in a corpus run the
// others go on, and the corpus's page and summary are the corpus's.
TEST(CorpusRecord, ReportsNamedLikeTheCorpussFiles) {
  struct clash_case {
    std::vector<std::string> args;
    std::string refused;
    std::string reason;
  };
  const clash_case cases[] = {
      {{"--corpus", "x", "x.review", "d"}, "x.review.html", "is one of the corpus's files"},
      {{"--corpus", "./sub/../x", "x.review", "d"},
       "x.review.html",
       "is one of the corpus's files"},
      {{"--corpus", "a.txt", "--summary", "a.txt", "d"},
       "a.txt.summary.tsv",
       "is one of the corpus's files"},
      {{"--corpus", "x", "x.summary.tsv", "d"}, "x.summary.tsv", "is one of the inputs"},
  };
  for (const clash_case& c : cases) {
    temp_dir dir;
    ASSERT_EQ(run_in(dir, "mkdir sub").status, 0);
    write_file(dir / "d", "o\n");
    for (const char* t : {"x.review", "a.txt", "x.summary.tsv", "b"}) {
      write_file(dir / t, "O blog.\n");
    }
    auto before = neocand_test::snapshot(dir);
    std::vector<std::string> args = c.args;
    std::string command = "\"$NEOCAND\"";
    for (const std::string& a : args) command += " " + neocand_test::shell_quote(a);
    auto r = run_in(dir, command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.console,
              neocand_test::console_head + "\tERROR: can not create file " + c.refused + "\n")
        << command;
    EXPECT_EQ(r.errors, "neocand: " + c.refused + ": " + c.reason + "\n") << command;
    EXPECT_EQ(neocand_test::snapshot(dir), before) << command;
  }
  // In a corpus run the text fails on its line.
  temp_dir dir;
  write_file(dir / "d", "o\n");
  write_file(dir / "x.review", "Um vlog.\n");
  write_file(dir / "b", "O blog.\n");
  write_file(dir / "list", "x.review\nb\n");
  auto r = run_neocand(dir, {"--corpus", "x", "--files-from", "list", "d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\nx.review\tERROR: can not create file x.review.html\nb: 1 new words"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.errors, "neocand: x.review.html: is one of the corpus's files\n");
  EXPECT_FALSE(exists(dir / "x.review.new"));
  EXPECT_NE(read_file(dir / "x.review.html").find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(query(dir / "x.db", "SELECT count(*) FROM texts"), "1\n");
}

// The lines of a summary after its header, as fields (none of them
// quoted in these tests).
std::vector<std::vector<std::string>> rows_of(const std::string& summary) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = summary.find('\n') + 1;
  while (at < summary.size()) {
    std::size_t end = summary.find('\n', at);
    rows.push_back(fields_of(summary.substr(at, end - at)));
    at = end + 1;
  }
  return rows;
}

// For a corpus of one text, each family of the corpus summary is that of
// its members in the text's summary, and a family of one member has the
// count, forms, near entry and kind of that candidate's row there; a
// family of more, their count summed: random small texts (Latin-1 or
// UTF-8) of words that are names by their capitals or by their places,
// acronyms, typos by a respelling, code, numbers, foreign words (loans
// among Portuguese words), fragments, variants, inflected forms and
// families, with random word lists and foreign lists.
TEST(CorpusRecord, ACorpusOfOneTextHasItsTextsCandidates) {
  // Latin-1.
  const std::vector<std::string> words = {"o",
                                          "de",
                                          "casa",
                                          "cas\xE1",
                                          "analizar",
                                          "analisar",
                                          "usuario",
                                          "Usuario",
                                          "sub-diret\xF3rio",
                                          "live",
                                          "Live",
                                          "LIVE",
                                          "ABNT",
                                          "Abnt",
                                          "kernel",
                                          "Kernel",
                                          "Joana",
                                          "joana",
                                          "blgo",
                                          "blog",
                                          "x86",
                                          "192",
                                          "etc/conf",
                                          "excess\xE3o",
                                          "IBGE",
                                          "ibge",
                                          "www.ibge.gov",
                                          "emojis",
                                          "Emojis",
                                          "resetando",
                                          "resetada",
                                          "resetou",
                                          "blogs",
                                          "sra",
                                          "isn't",
                                          "ahhh",
                                          "x",
                                          "the",
                                          "bullying",
                                          "a\xE7\xE7\xE3o",
                                          "id\xE9ia"};
  const std::vector<std::string> entries = {
      "casa",          "analisar", "usu\xE1rio", "subdiret\xF3rio", "blog",
      "exce\xE7\xE3o", "kernel",   "emoji",      "a\xE7\xE3o",      "ideia"};
  const std::vector<std::string> foreign = {"live", "kernel", "blog", "linux", "the", "bullying"};
  std::mt19937 random(20250301);
  std::set<std::string> kinds_seen;
  for (int round = 0; round < 40; ++round) {
    bool utf8 = random() % 2 == 0;
    auto in = [utf8](const std::string& s) { return utf8 ? to_utf8(s) : s; };
    std::string text;
    int lines = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      int n = 1 + static_cast<int>(random() % 8);
      for (int w = 0; w < n; ++w) {
        if (w > 0) text += random() % 4 == 0 ? ". " : " ";
        text += words[random() % words.size()];
      }
      text += ".\n";
    }
    std::string dictionary = "o\nde\n";
    for (const std::string& e : entries) {
      if (random() % 3 != 0) dictionary += e + "\n";
    }
    std::string list;
    for (const std::string& f : foreign) {
      if (random() % 3 == 0) list += f + "\n";
    }
    temp_dir dir;
    write_file(dir / "t", in(text));
    write_file(dir / "d", in(dictionary));
    write_file(dir / "f", list);
    auto r = run_in(dir, std::string("\"$NEOCAND\" --summary --corpus c ") +
                             (list.empty() ? "" : "--foreign f ") + "t d");
    ASSERT_EQ(r.status, 0) << r.errors;
    // A text of ASCII alone is read as UTF-8.
    std::string text_summary = read_file(dir / "t.summary.tsv");
    if (query(dir / "c.db", "SELECT encoding FROM texts") == "Latin-1\n") {
      text_summary = to_utf8(text_summary);
    }
    std::string why = "round " + std::to_string(round) + ", text:\n" + text + "dictionary:\n" +
                      dictionary + "foreign:\n" + list;
    // count, forms, near, kind and family by candidate.
    std::map<std::string, std::vector<std::string>> in_text;
    for (const std::vector<std::string>& f : rows_of(text_summary)) {
      ASSERT_EQ(f.size(), 9u) << why;
      in_text[f[1]] = {f[0], f[2], f[4], f[6], f[7]};
    }
    std::set<std::string> members_seen;
    for (const std::vector<std::string>& f : rows_of(read_file(dir / "c.summary.tsv"))) {
      ASSERT_EQ(f.size(), 14u) << why;
      std::vector<std::string> members;  // separated by spaces
      std::uint64_t count = 0;
      for (std::size_t from = 0; from <= f[2].size();) {
        std::size_t space = std::min(f[2].find(' ', from), f[2].size());
        members.push_back(f[2].substr(from, space - from));
        from = space + 1;
      }
      for (const std::string& m : members) {
        ASSERT_EQ(in_text.count(m), 1u) << m << "\n" << why;
        EXPECT_EQ(in_text[m][4], f[1]) << m << "\n" << why;
        EXPECT_TRUE(members_seen.insert(m).second) << m << "\n" << why;
        count += std::stoull(in_text[m][0]);
      }
      EXPECT_EQ(std::to_string(count), f[0]) << why;
      if (members.size() == 1) {
        const std::vector<std::string>& row = in_text[members[0]];
        EXPECT_EQ((std::vector<std::string>{f[0], f[3], f[5], f[7]}),
                  (std::vector<std::string>{row[0], row[1], row[2], row[3]}))
            << members[0] << "\n"
            << why;
        kinds_seen.insert(f[7]);
      }
    }
    EXPECT_EQ(members_seen.size(), in_text.size()) << why;
  }
  // Every kind was met in a family of one member.
  EXPECT_EQ(kinds_seen, (std::set<std::string>{"", "code", "foreign", "fragment", "inflection",
                                               "loan", "name", "number", "typo", "variant"}));
}

// --compounds in a corpus run applies to every text of its list, each of
// which the record notes as scanned with it; a run without notes 0, and
// recording a text again notes how it was scanned the last time. The
// corpus summary counts the compounds of the texts scanned with it.
TEST(CorpusRecord, EachTextNotesWhetherItWasScannedWithCompounds) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "mkdir a b").status, 0);
  write_file(dir / "a/1.txt", "O sem-terra disse-lhe.\n");
  write_file(dir / "a/2.txt", "Um sem-terra no p\xF3s-natal.\n");
  write_file(dir / "b/3.txt", "O sem-terra e o blog.\n");
  write_file(dir / "d", "o\num\nno\ne\n");
  write_file(dir / "list", "a/1.txt\na/2.txt\n");
  auto with = run_neocand(
      dir, {"--compounds", "--corpus", "c", "--date", "2025-01-01", "--files-from", "list", "d"});
  EXPECT_EQ(with.status, 0) << with.errors;
  EXPECT_NE(with.console.find("a/1.txt: 1 new words found; 1 different new words found\n"
                              "a/2.txt: 2 new words found; 2 different new words found\n"),
            std::string::npos)
      << with.console;
  auto without = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-02", "b/3.txt", "d"});
  EXPECT_EQ(without.status, 0) << without.errors;
  std::string root = std::filesystem::canonical(dir.path()).string();
  const std::string texts = "SELECT path, compounds, candidates FROM texts ORDER BY path";
  EXPECT_EQ(query(dir / "c.db", texts),
            root + "/a/1.txt|1|1\n" + root + "/a/2.txt|1|2\n" + root + "/b/3.txt|0|1\n");
  EXPECT_EQ(
      query(dir / "c.db", "SELECT candidate, count, texts FROM candidates ORDER BY candidate"),
      "blog|1|1\np\xC3\xB3s-natal|1|1\nsem-terra|2|2\n");
  std::string summary = read_file(dir / "c.summary.tsv");
  EXPECT_NE(summary.find("\n2\tsem-terra\tsem-terra\tsem-terra\t0\t\tO sem-terra disse-lhe.\t"),
            std::string::npos)
      << summary;

  // A text recorded again is as its last scan was.
  auto again = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-01", "a/2.txt", "d"});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(query(dir / "c.db", texts),
            root + "/a/1.txt|1|1\n" + root + "/a/2.txt|0|0\n" + root + "/b/3.txt|0|1\n");
  auto once_more =
      run_neocand(dir, {"--compounds", "--corpus", "c", "--date", "2025-01-01", "b/3.txt", "d"});
  EXPECT_EQ(once_more.status, 0) << once_more.errors;
  EXPECT_EQ(query(dir / "c.db", "SELECT compounds FROM texts WHERE path LIKE '%/b/3.txt'"), "1\n");
}

}  // namespace
