// Corpus runs: many texts in one run (--files-from, --files0-from), each
// with the reports of a run of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::exists;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::shell_quote;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string dictionary = "o\na\ncresceu\num\nno\nde\n";

// Texts of every shape: empty, one line, blank lines only, Latin-1 and
// UTF-8, one of several chunks read on all cores, and small ones read side
// by side.
std::vector<std::pair<std::string, std::string>> shapes() {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"empty.txt", ""},
      {"one.txt", "O blog cresceu."},
      {"blank.txt", "\n\n   \n"},
      {"latin1.txt", "A A\xC7\xC3O de Jo\xE3o cresceu.\r\nUm tuite novo.\n"},
      {"utf8.txt",
       "A a\xC3\xA7\xC3\xA3o de Jo\xC3\xA3o \xE2\x80\x9C"
       "cresceu\xE2\x80\x9D.\n"},
  };
  std::string large;
  for (int k = 0; k < 60000; ++k)
    large += "O blog" + std::to_string(k % 3001) + " cresceu <ali>.\n";
  texts.push_back({"large.txt", large});
  for (int k = 0; k < 40; ++k) {
    texts.push_back(
        {"small" + std::to_string(k) + ".txt",
         "Um post" + std::to_string(k) + " novo no blog" + std::to_string(k % 7) + ".\n"});
  }
  return texts;
}

// Each text's reports equal those of a run of its own, with and without
// the summary and a hunspell dictionary; a failing member gets its line
// and the others go on.
TEST(CorpusRun, EachTextHasTheReportsOfARunOfItsOwn) {
  for (bool summary : {false, true}) {
    // A hunspell dictionary that accepts two of the candidates.
    std::vector<std::string> options;
    if (summary) options = {"--summary", "--hunspell", "h"};
    temp_dir dir;
    temp_dir alone;
    write_file(dir / "d", dictionary);
    write_file(alone / "d", dictionary);
    for (const temp_dir* d : {&dir, &alone}) {
      write_file(*d / "h.aff", "SET UTF-8\n");
      write_file(*d / "h.dic", "2\npost0\nblog\n");
    }
    std::string list;
    std::string lines;
    std::filesystem::create_directory(dir / "corpus");
    for (const auto& [name, text] : shapes()) {
      write_file(dir / ("corpus/" + name), text);
      write_file(alone / name, text);
      list += "corpus/" + name + "\n";
      if (name == "one.txt") list += "corpus/missing.txt\n";
    }
    write_file(dir / "list", list);
    auto r = run_in(
        dir, std::string("\"$NEOCAND\" ") + (summary ? "--summary " : "") + "--files-from list d");
    EXPECT_EQ(r.status, 1) << summary;
    EXPECT_EQ(r.errors, "neocand: corpus/missing.txt: No such file or directory\n");
    std::string expected_lines;
    for (const auto& [name, text] : shapes()) {
      auto own =
          summary ? run_neocand(alone, {"--summary", name, "d"}) : run_neocand(alone, {name, "d"});
      ASSERT_EQ(own.status, 0) << name;
      for (const char* suffix : {".new", ".html", ".summary.tsv"}) {
        bool made = exists(alone / (name + suffix));
        EXPECT_EQ(exists(dir / ("corpus/" + name + suffix)), made) << name << suffix;
        if (!made) continue;
        EXPECT_TRUE(read_file(dir / ("corpus/" + name + suffix)) ==
                    read_file(alone / (name + suffix)))
            << name << suffix;
      }
      // "N new words found; M different new words found", as its own run
      // ends.
      std::string counts = own.console.substr(own.console.rfind('\n', own.console.size() - 2) + 1);
      expected_lines += "corpus/" + name + ": " + counts;
      if (name == "one.txt") {
        expected_lines += "corpus/missing.txt\tERROR: can not open file corpus/missing.txt\n";
      }
    }
    std::string head = "initializing variables\nloading dictionary\nlooking for new words\n";
    ASSERT_EQ(r.console.substr(0, head.size()), head);
    EXPECT_EQ(r.console.substr(head.size(), expected_lines.size()), expected_lines);
  }
}

// The console of a small corpus, byte for byte.
TEST(CorpusRun, Console) {
  temp_dir dir;
  std::filesystem::create_directory(dir / "corpus");
  write_file(dir / "corpus/a.txt", "O blog cresceu.\nA Joana mandou um tuite ao blog.\n");
  write_file(dir / "d", dictionary);
  write_file(dir / "list", "corpus/a.txt\ncorpus/b.txt\n");
  auto r = run_neocand(dir, {"--files-from", "list", "d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console,
            "initializing variables\n"
            "loading dictionary\n"
            "looking for new words\n"
            "corpus/a.txt: 6 new words found; 5 different new words found\n"
            "corpus/b.txt\tERROR: can not open file corpus/b.txt\n"
            "finalizing variables\n"
            "done!\n"
            "\n"
            "2 texts, 1 failed; 6 new words found; 5 different new words found\n");
  EXPECT_EQ(r.errors, "neocand: corpus/b.txt: No such file or directory\n");
}

// The distinct candidates of the last line are those of the whole corpus.
TEST(CorpusRun, TotalsOverTheWholeCorpus) {
  temp_dir dir;
  write_file(dir / "a", "blog tuite\n");
  write_file(dir / "b", "Blog post\n");
  write_file(dir / "list", "a\nb\n");
  auto r = run_neocand(dir, {"--files-from=list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("a: 2 new words found; 2 different new words found\n"
                           "b: 2 new words found; 2 different new words found\n"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("2 texts, 0 failed; 4 new words found; 3 different new words found\n"),
            std::string::npos)
      << r.console;
}

// Names with spaces, tabs and newlines, NUL-separated as find -print0
// writes them; a list read from standard input; a text named twice, or by
// two spellings, read once; carriage returns are part of a name.
TEST(CorpusRun, ListsOfNames) {
  temp_dir dir;
  std::vector<std::string> names = {"a b.txt", "tab\there.txt", "new\nline.txt"};
  for (const std::string& n : names) write_file(dir / n, "O blog cresceu.\n");
  write_file(dir / "d", dictionary);
  std::string list0;
  for (const std::string& n : names) list0 += n + '\0';
  write_file(dir / "list0", list0);
  auto r = run_neocand(dir, {"--files0-from", "list0", "d"});
  EXPECT_EQ(r.status, 0) << r.errors;
  for (const std::string& n : names) {
    EXPECT_EQ(read_file(dir / (n + ".new")), "!\tblog/blog\t\t\tO <blog> cresceu.\n") << n;
  }
  r = run_in(dir, "printf 'a b.txt\\n\\n./a b.txt\\na b.txt\\n' | \"$NEOCAND\" --files-from - d");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors,
            "neocand: ./a b.txt: the same text as a b.txt, read once\n"
            "neocand: a b.txt: the same text as a b.txt, read once\n");
  EXPECT_NE(r.console.find("\n1 text, 0 failed; "), std::string::npos) << r.console;
  r = run_in(dir, "printf 'a b.txt\\r\\n' | \"$NEOCAND\" --files-from - d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "neocand: a b.txt\r: No such file or directory\n");
}

TEST(CorpusRun, UsageErrors) {
  temp_dir dir;
  write_file(dir / "list", "t\n");
  struct usage_case {
    std::vector<std::string> args;
    std::string reason;
  };
  const usage_case cases[] = {
      {{"--files-from", "list", "--files0-from", "list"},
       "neocand: --files-from and --files0-from go alone, once\n"},
      {{"--files-from"}, "neocand: --files-from needs the file that lists the texts\n"},
  };
  for (const usage_case& c : cases) {
    std::string command = "\"$NEOCAND\"";
    for (const std::string& a : c.args) command += " " + shell_quote(a);
    auto r = run_in(dir, command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, "usage: neocand TEXT [DICTIONARY...]\n");
    EXPECT_EQ(r.errors, c.reason);
  }
  auto r = run_neocand(dir, {"--files-from", "none", "d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console,
            "initializing variables\nloading dictionary\tERROR: can not open file none\n");
}

// A text whose reports another run is writing fails, and the others go
// on; the other run's files are untouched.
TEST(CorpusRun, ATextLockedByAnotherRun) {
  temp_dir dir;
  std::string big;
  for (int k = 0; k < 20000; ++k) big += "O blog" + std::to_string(k) + " cresceu.\n";
  write_file(dir / "a", big);
  write_file(dir / "b", "O blog cresceu.\n");
  write_file(dir / "d", dictionary);
  write_file(dir / "list", "a\nb\n");
  child first(dir, {"a", "d"}, {"NEOCAND_TEST_POINT=scanning:stop"}, dir / "../console");
  ASSERT_TRUE(first.wait_stopped());
  auto r = run_neocand(dir, {"--files-from", "list", "d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("a\tERROR: can not create file a.newtmp\n"
                           "b: 1 new words found; 1 different new words found\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.errors, "neocand: a.newtmp: another run is writing the reports of a\n");
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait_end(), 0);
  EXPECT_TRUE(exists(dir / "a.new"));
}

}  // namespace

namespace {

// On a terminal, standard error shows how far a corpus run is, and the
// line is gone at the end; elsewhere nothing of it is written.
TEST(CorpusRun, StatusLineOnATerminal) {
  neocand_test::temp_dir dir;
  for (int k = 0; k < 5; ++k) {
    neocand_test::write_file(dir / ("t" + std::to_string(k)), "O blog cresceu.\n");
  }
  neocand_test::write_file(dir / "list", "t0\nt1\nt2\nt3\nt4\n");
  auto r = neocand_test::run_in(dir, "script -qec '\"$NEOCAND\" --files-from list' /dev/null");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("/5 texts, "), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(" left\r\033[K"), std::string::npos) << r.console;
  auto plain = neocand_test::run_neocand(dir, {"--files-from", "list"});
  EXPECT_EQ(plain.errors, "");
}

}  // namespace

namespace {

// A corpus run with --corpus records every text, and its corpus summary
// is that of the same texts recorded one run each.
TEST(CorpusRun, RecordedInOneRunOrOneRunEach) {
  neocand_test::temp_dir one_run;
  neocand_test::temp_dir each;
  const char* texts[][2] = {{"x/a.txt", "O blog cresceu.\nUm vlog novo.\n"},
                            {"y/b.txt", "O vlog e o Blog.\n"},
                            {"y/c.txt", "Nada.\n"}};
  for (neocand_test::temp_dir* dir : {&one_run, &each}) {
    std::filesystem::create_directories(*dir / "x");
    std::filesystem::create_directories(*dir / "y");
    for (const auto& t : texts) neocand_test::write_file(*dir / t[0], t[1]);
    neocand_test::write_file(*dir / "d", "o\ncresceu\num\nnovo\ne\n");
  }
  neocand_test::write_file(one_run / "list", "x/a.txt\ny/b.txt\ny/c.txt\n");
  auto r = neocand_test::run_neocand(
      one_run, {"--corpus", "c", "--date", "2026-01-02", "--files-from", "list", "d"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.console.find("y/c.txt: 1 new words found; 1 different new words found\n"
                           "recording c.db\n"
                           "finalizing variables\n"),
            std::string::npos)
      << r.console;
  for (const auto& t : texts) {
    auto own =
        neocand_test::run_neocand(each, {"--corpus", "c", "--date", "2026-01-02", t[0], "d"});
    ASSERT_EQ(own.status, 0) << own.errors;
  }
  EXPECT_EQ(neocand_test::query(one_run / "c.db", "SELECT count(*) FROM texts"), "3\n");
  std::string summary = neocand_test::read_file(one_run / "c.summary.tsv");
  std::string alone = neocand_test::read_file(each / "c.summary.tsv");
  // The paths differ by the directories they are in.
  for (std::string* s : {&summary, &alone}) {
    for (const std::string& d : {one_run.path(), each.path()}) {
      for (std::size_t at; (at = s->find(d)) != std::string::npos;) s->replace(at, d.size(), "D");
    }
  }
  EXPECT_EQ(summary, alone);
  EXPECT_NE(summary.find("\tblog\tBlog blog\t1\t"), std::string::npos) << summary;
  EXPECT_TRUE(neocand_test::exists(one_run / "c.review.html"));
}

}  // namespace

namespace {

// An interrupt in a corpus run whose standard output is a file: every
// line there is whole, each text's written out as soon as it is done.
TEST(CorpusRun, AnInterruptLeavesEveryConsoleLineWhole) {
  neocand_test::temp_dir dir;
  std::string list;
  std::filesystem::create_directory(dir / "c");
  for (int k = 0; k < 5000; ++k) {
    std::string name = "c/t" + std::to_string(k);
    neocand_test::write_file(dir / name, "O blog" + std::to_string(k) + " cresceu.\n");
    list += name + "\n";
  }
  neocand_test::write_file(dir / "list", list);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Beside the directory, under its own name: other tests run at once.
    std::string console = dir.path() + ".console" + std::to_string(attempt);
    child run(dir, {"--files-from", "list"}, {}, console);
    // Past the first few blocks that a buffer of standard output would
    // have written.
    while (std::filesystem::exists(console) && std::filesystem::file_size(console) < 12000) {
      usleep(1000);
    }
    run.signal(SIGINT);
    EXPECT_EQ(run.wait_end(), neocand_test::killed_by(SIGINT));
    std::string out = read_file(console);
    std::string head = "initializing variables\nloading dictionary\nlooking for new words\n";
    ASSERT_EQ(out.rfind(head, 0), 0u) << out.substr(0, 200);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << out.substr(out.size() - std::min<std::size_t>(out.size(), 200));
    std::size_t at = head.size();
    int k = 0;
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1, ++k) {
      std::string n = std::to_string(k);
      ASSERT_EQ(out.substr(at, end + 1 - at),
                "c/t" + n + ": 3 new words found; 3 different new words found\n");
    }
    EXPECT_GT(k, 100);
    std::filesystem::remove(console);
  }
}

}  // namespace
