// --corpus NAME --record-only end to end: the texts are scanned and
// recorded, and nothing is written beside them, so that a corpus in a
// directory the run cannot write to is recorded; the record is that of
// the same run with reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::shell_quote;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

// Whether the runs can go as nobody: root cannot be kept from writing to
// a directory by its mode, nobody can.
bool can_run_as_nobody() {
  return geteuid() == 0 && run_in(temp_dir(), as_nobody + "true").status == 0;
}

std::string command_of(const std::vector<std::string>& args) {
  std::string command = "\"$NEOCAND\"";
  for (const std::string& a : args) command += " " + shell_quote(a);
  return command;
}

// What a record holds, every column but the time of its recording.
std::string rows_of(const std::string& db) {
  return query(db,
               "SELECT path, source, date, bytes, lines, encoding, occurrences, candidates, "
               "version FROM texts ORDER BY path") +
         query(db, "SELECT * FROM attestations ORDER BY path, candidate");
}

// A corpus's directory, with texts in both encodings, the reports of an
// earlier run of one of them and what a killed run left beside another
// (which a run with reports would remove), readable by every user.
struct corpus_dir {
  temp_dir dir;
  std::string a = dir / "a.txt";
  std::string b = dir / "b.txt";
  corpus_dir() {
    write_file(a, "O blog cresceu.\nUm vlog novo e o Blog.\n\n  A A\xC7\xC3O de Jo\xE3o.\n");
    write_file(b, "O tuite da Jo\xC3\xA3o sobre o blog.\n");
    write_file(dir / "d", "o\num\nnovo\ne\na\nde\nda\nsobre\ncresceu\n");
    write_file(dir / "list", a + "\n" + b + "\n");
    EXPECT_EQ(run_in(dir, command_of({a, "d"})).status, 0);
    write_file(b + ".newtmp", "left by a killed run\n");
    chmod(dir.path().c_str(), 0755);
  }
};

// A corpus nobody may write to is recorded, one text and a corpus run
// alike: every name in its directory keeps its inode and bytes (the old
// reports and a killed run's leftover among them), the console is that of
// the run with reports, and so are the record's rows, the corpus summary
// and the review page.
TEST(RecordOnly, AReadOnlyCorpusIsRecordedAsWithReports) {
  bool nobody = can_run_as_nobody();
  struct run_case {
    const char* name;
    bool corpus_run;
  };
  for (const run_case& c : {run_case{"one text", false}, run_case{"a corpus run", true}}) {
    corpus_dir corpus;
    temp_dir only;
    temp_dir with_reports;
    std::vector<std::string> args = {"--corpus", "c", "--date", "2025-03-01"};
    if (c.corpus_run) {
      args.insert(args.end(), {"--files-from", corpus.dir / "list", corpus.dir / "d"});
    } else {
      args.insert(args.end(), {corpus.a, corpus.dir / "d"});
    }
    std::vector<std::string> recording_only = args;
    recording_only.insert(recording_only.begin(), "--record-only");
    std::string command = command_of(recording_only);
    if (nobody) {
      ASSERT_EQ(chown(only.path().c_str(), 65534, 65534), 0);
      command = as_nobody + command;
    } else {
      chmod(corpus.dir.path().c_str(), 0555);
    }
    auto before = snapshot(corpus.dir);
    auto r = run_in(only, command);
    chmod(corpus.dir.path().c_str(), 0755);
    EXPECT_EQ(r.status, 0) << c.name << r.errors;
    EXPECT_EQ(r.errors, "") << c.name;
    EXPECT_EQ(snapshot(corpus.dir), before) << c.name;

    auto reported = run_in(with_reports, command_of(args));
    ASSERT_EQ(reported.status, 0) << c.name << reported.errors;
    EXPECT_EQ(r.console, reported.console) << c.name;
    EXPECT_NE(r.console.find("recording c.db\n"), std::string::npos) << c.name << r.console;
    EXPECT_EQ(rows_of(only / "c.db"), rows_of(with_reports / "c.db")) << c.name;
    EXPECT_EQ(query(only / "c.db", "SELECT count(*) FROM texts"), c.corpus_run ? "2\n" : "1\n")
        << c.name;
    EXPECT_EQ(read_file(only / "c.summary.tsv"), read_file(with_reports / "c.summary.tsv"))
        << c.name;
    // The page is long: only whether it is the same.
    EXPECT_TRUE(read_file(only / "c.review.html") == read_file(with_reports / "c.review.html"))
        << c.name;
    EXPECT_NE(snapshot(corpus.dir), before) << c.name << ": the run with reports wrote none";
  }
}

// In a corpus run, a text that fails gets its line and the others are
// recorded; a text whose reports' names could not serve (a directory at
// TEXT.new) is recorded all the same, since none is made.
TEST(RecordOnly, AFailingTextInACorpusRun) {
  temp_dir texts;
  temp_dir work;
  std::filesystem::create_directories(texts / "c.txt.new");
  std::filesystem::create_directories(texts / "dir.txt");
  write_file(texts / "a.txt", "O blog cresceu.\n");
  write_file(texts / "c.txt", "Um vlog.\n");
  write_file(texts / "d", "o\num\ncresceu\n");
  write_file(texts / "list", "a.txt\nmissing.txt\ndir.txt\nc.txt\n");
  auto before = snapshot(texts);
  auto r = run_in(
      texts, command_of({"--record-only", "--corpus", work / "c", "--files-from", "list", "d"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, neocand_test::console_scan +
                           "\n"
                           "a.txt: 1 new words found; 1 different new words found\n"
                           "missing.txt\tERROR: can not open file missing.txt\n"
                           "dir.txt\tERROR: can not read file dir.txt\n"
                           "c.txt: 1 new words found; 1 different new words found\n"
                           "recording " +
                           work / "c.db" +
                           "\n"
                           "finalizing variables\n"
                           "done!\n\n"
                           "4 texts, 2 failed; 2 new words found; 2 different new words found\n");
  EXPECT_EQ(r.errors,
            "neocand: missing.txt: No such file or directory\n"
            "neocand: dir.txt: Is a directory\n");
  std::string t = std::filesystem::canonical(texts.path()).string();
  EXPECT_EQ(query(work / "c.db", "SELECT path, occurrences FROM texts ORDER BY path"),
            t + "/a.txt|1\n" + t + "/c.txt|1\n");
  EXPECT_EQ(query(work / "c.db", "SELECT candidate FROM attestations ORDER BY candidate"),
            "blog\nvlog\n");
  EXPECT_EQ(snapshot(texts), before);
}

// --record-only goes with --corpus, and without --summary, whose file
// would go beside the text; a refused run makes nothing.
TEST(RecordOnly, UsageErrors) {
  struct usage_case {
    std::vector<std::string> args;
    std::string errors;
  };
  const usage_case cases[] = {
      {{"--record-only", "t"}, "neocand: --record-only needs --corpus\n"},
      {{"--record-only", "--files-from", "list"}, "neocand: --record-only needs --corpus\n"},
      {{"--record-only", "--corpus", "c", "--summary", "t"},
       "neocand: --record-only writes nothing beside the texts; leave out --summary\n"},
      {{"--record-only", "--merge-records", "c.db", "b.db"},
       "neocand: --merge-records goes alone\n"},
  };
  for (const usage_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog.\n");
    write_file(dir / "list", "t\n");
    auto before = snapshot(dir);
    auto r = run_in(dir, command_of(c.args));
    EXPECT_EQ(r.status, 1) << c.errors;
    EXPECT_EQ(r.console,
              c.args[1] == "--merge-records" ? "" : "usage: neocand TEXT [DICTIONARY...]\n")
        << c.errors;
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(snapshot(dir), before) << c.errors;
  }
}

// Two runs that record one text at once, which no lock beside the text
// keeps apart: the second waits for the record while the first holds it,
// and the text is recorded once, whole.
TEST(RecordOnly, TwoRunsOnOneTextAtOnce) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\nUm vlog.\n");
  write_file(dir / "d", "o\num\n");
  std::vector<std::string> args = {"--record-only", "--corpus", "c", "t", "d"};
  child first(dir, args, {"NEOCAND_TEST_POINT=record-written:stop"}, dir.beside("console1"));
  ASSERT_TRUE(first.wait_stopped());
  child second(dir, args, {}, dir.beside("console2"));
  // Time for the second to reach the record; it must wait there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait_end(), 0) << first.errors();
  EXPECT_EQ(second.wait_end(), 0) << second.errors();
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*), sum(occurrences), sum(candidates) FROM texts"),
            "1|3|3\n");
  EXPECT_EQ(query(dir / "c.db", "SELECT candidate, count FROM attestations ORDER BY candidate"),
            "blog|1\ncresceu|1\nvlog|1\n");
  EXPECT_FALSE(neocand_test::exists(dir / "t.new"));
  EXPECT_FALSE(neocand_test::exists(dir / "t.newtmp"));
}

}  // namespace
