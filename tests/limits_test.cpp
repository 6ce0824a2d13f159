// Under the limits and signals that shells, batch systems and containers
// set, a run ends in a message, never in a kill, an abort or a lost report:
// each case checks the status, the message, the reason and that nothing
// partial remains.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::killed_by;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

std::set<std::string> names_in(const temp_dir& dir) {
  std::set<std::string> names;
  for (const auto& [name, what] : snapshot(dir)) names.insert(name);
  return names;
}

// A text of a few chunks and its reports, made once by a plain run.
struct fixture {
  std::string text;
  std::string dict = "o\ncresceu\n";
  std::string list, table;
  fixture() {
    for (int k = 0; k < 40000; ++k) {
      text += "O blog" + std::to_string(k % 1009) + " cresceu, diz-lhe " + std::to_string(k) + "\n";
    }
    temp_dir dir;
    write_file(dir / "t", text);
    write_file(dir / "d", dict);
    EXPECT_EQ(run_neocand(dir, {"t", "d"}).status, 0);
    list = read_file(dir / "t.new");
    table = read_file(dir / "t.html");
  }
  void set_up(const temp_dir& dir) const {
    write_file(dir / "t", text);
    write_file(dir / "d", dict);
  }
  void expect_reports(const temp_dir& dir, const std::string& where) const {
    EXPECT_TRUE(read_file(dir / "t.new") == list) << where;
    EXPECT_TRUE(read_file(dir / "t.html") == table) << where;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"t", "d", "t.new", "t.html"})) << where;
  }
};

const fixture& data() {
  static const fixture f;
  return f;
}

// Signals inherited as ignored stay ignored: under nohup (SIGHUP), in the
// background of a script (SIGINT), or both with SIGTERM.
TEST(Limits, SignalsInheritedAsIgnoredStayIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    std::string where = "signal " + std::to_string(sig);
    temp_dir dir;
    data().set_up(dir);
    child run(dir, {"t", "d"}, {"NEOCAND_TEST_POINT=scanning:stop"}, dir.beside("console"), {sig});
    ASSERT_TRUE(run.wait_stopped()) << where;
    run.signal(sig);
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait_end(), 0) << where;
    data().expect_reports(dir, where);
  }
  // And the real nohup.
  temp_dir dir;
  temp_dir out;
  data().set_up(dir);
  std::string o = neocand_test::shell_quote(out.path());
  auto r = run_in(dir, "NEOCAND_TEST_POINT=scanning:pause nohup \"$NEOCAND_TESTING\" t d > " + o +
                           "/out 2> " + o + "/err & until grep -q paused " + o +
                           "/err 2>/dev/null; do sleep 0.01; done; kill -HUP $!; sleep 0.2; "
                           "kill -TERM $!; wait $!; echo $?");
  EXPECT_EQ(r.console, std::to_string(128 + SIGTERM) + "\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"t", "d"}));
}

// A thread that cannot be started leaves its work to the others or to the
// calling thread; the run is the same, and still stops on an interrupt.
TEST(Limits, ThreadsThatCannotStart) {
  temp_dir dir;
  data().set_up(dir);
  auto r = run_in(dir, "NEOCAND_TEST_FAULT=threads \"$NEOCAND_TESTING\" --summary t d");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
  // A hunspell dictionary, asked on the calling thread.
  write_file(dir / "h.aff", "SET UTF-8\n");
  write_file(dir / "h.dic", "2\nblog7\nblog8\n");
  auto asked = run_in(dir,
                      "\"$NEOCAND\" --summary --hunspell h t d && mv t.new t.new.threads && "
                      "NEOCAND_TEST_FAULT=threads \"$NEOCAND_TESTING\" --summary --hunspell h t d");
  EXPECT_EQ(asked.status, 0) << asked.errors;
  EXPECT_TRUE(read_file(dir / "t.new") == read_file(dir / "t.new.threads"));
  EXPECT_FALSE(read_file(dir / "t.new") == data().list);
  for (const char* point : {"scanning", "sorted"}) {
    temp_dir stopped;
    data().set_up(stopped);
    child run(stopped, {"t", "d"},
              {"NEOCAND_TEST_FAULT=threads", std::string("NEOCAND_TEST_POINT=") + point + ":pause"},
              stopped.beside("console"));
    ASSERT_TRUE(run.wait_for(std::string("paused at ") + point)) << point;
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_end(), killed_by(SIGTERM)) << point;
    EXPECT_EQ(names_in(stopped), (std::set<std::string>{"t", "d"})) << point;
  }
}

// Runs neocand in `dir` with its standard output a pipe whose reader has
// gone; the exit status.
int run_into_a_closed_pipe(const temp_dir& dir, const std::vector<std::string>& args,
                           const std::string& errors) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  close(pipe_fds[0]);
  std::vector<std::string> argv_strings = {NEOCAND_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  close(err);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : killed_by(WTERMSIG(status));
}

// Standard output that cannot be written: the reports are complete all the
// same, the status is 1 and the reason says why.
TEST(Limits, StandardOutputThatCannotBeWritten) {
  {
    temp_dir dir;
    temp_dir out;
    data().set_up(dir);
    EXPECT_EQ(run_into_a_closed_pipe(dir, {"t", "d"}, out / "errors"), 1);
    EXPECT_EQ(read_file(out / "errors"), "neocand: standard output: Broken pipe\n");
    data().expect_reports(dir, "closed pipe");
  }
  temp_dir dir;
  data().set_up(dir);
  auto r = run_in(dir, "\"$NEOCAND\" t d > /dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "neocand: standard output: No space left on device\n");
  data().expect_reports(dir, "full device");
}

// The file-size limit of a plain shell: the write fails with its reason,
// and the earlier reports stay.
TEST(Limits, FileSizeLimit) {
  temp_dir dir;
  data().set_up(dir);
  write_file(dir / "t.new", "old list\n");
  write_file(dir / "t.html", "old table\n");
  auto before = snapshot(dir);
  auto r = run_in(dir, "ulimit -f 2000; \"$NEOCAND\" t d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, neocand_test::console_scan + std::string(400, '.') +
                           "\tERROR: can not write file t.htmltmp\n");
  EXPECT_EQ(r.errors, "neocand: t.htmltmp: File too large\n");
  EXPECT_EQ(snapshot(dir), before);
}

// Many small texts side by side, as on a machine of 15 cores
// (NEOCAND_TEST_CORES), each worker with its own files open: under a limit
// on open files fewer of them go side by side and every text is done;
// where not even one fits, the run fails before any text.
TEST(Limits, OpenFilesLimitInACorpusRun) {
  temp_dir dir;
  std::string list;
  std::filesystem::create_directory(dir / "c");
  for (int k = 0; k < 1000; ++k) {
    std::string name = "c/t" + std::to_string(k);
    write_file(dir / name, "O blog" + std::to_string(k) + " cresceu.\n");
    list += name + "\n";
  }
  write_file(dir / "list", list);
  write_file(dir / "d", "o\ncresceu\n");
  auto r = run_in(dir,
                  "ulimit -n 20; NEOCAND_TEST_CORES=15 \"$NEOCAND_TESTING\" --corpus x --summary "
                  "--files-from list d");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors.substr(0, 1000);
  EXPECT_NE(r.console.find("\n1000 texts, 0 failed; 1000 new words found; 1000 different new "
                           "words found\n"),
            std::string::npos)
      << r.console.substr(r.console.size() - std::min<std::size_t>(r.console.size(), 300));
  EXPECT_EQ(read_file(dir / "c/t999.new"), "!\tblog999/blog999\t\t\tO <blog999> cresceu.\n");
  EXPECT_EQ(neocand_test::query(dir / "x.db", "SELECT count(*) FROM texts"), "1000\n");
  // Too low for one text at a time, with or without the record and a
  // hunspell dictionary: nothing is read or written.
  write_file(dir / "h.aff", "SET UTF-8\n");
  write_file(dir / "h.dic", "1\nblog\n");
  struct too_low {
    int limit;
    std::string options;
    int needed;
  };
  const too_low cases[] = {
      {18, "--corpus y", 19}, {14, "", 15}, {20, "--corpus y --hunspell h", 22}};
  for (const too_low& c : cases) {
    temp_dir fresh;
    write_file(fresh / "t", "O blog cresceu.\n");
    write_file(fresh / "list", "t\n");
    auto low = run_in(fresh, "ulimit -n " + std::to_string(c.limit) + "; \"$NEOCAND\" " +
                                 c.options + " --files-from list " + dir.path() + "/d");
    EXPECT_EQ(low.status, 1) << c.limit;
    EXPECT_EQ(low.console, "") << c.limit;
    EXPECT_EQ(low.errors, "neocand: the limit on open files (" + std::to_string(c.limit) +
                              ") is too low for a run; it needs at least " +
                              std::to_string(c.needed) + "\n")
        << c.limit;
    EXPECT_EQ(names_in(fresh), (std::set<std::string>{"t", "list"})) << c.limit;
  }
}

// Threads that cannot start (ulimit -u) leave their texts to the calling
// thread. Run as nobody, since root is not held to that limit (and without
// the leak checker, whose own thread could not start either).
TEST(Limits, ProcessLimitInACorpusRun) {
  if (geteuid() != 0) GTEST_SKIP() << "running as nobody needs root";
  temp_dir dir;
  std::string list;
  for (int k = 0; k < 40; ++k) {
    write_file(dir / ("t" + std::to_string(k)), "O blog" + std::to_string(k) + " cresceu.\n");
    list += "t" + std::to_string(k) + "\n";
  }
  write_file(dir / "list", list);
  write_file(dir / "d", "o\ncresceu\n");
  ASSERT_EQ(
      run_in(dir, "cp \"$NEOCAND_TESTING\" neocand && chmod -R a+rwX . && chmod a+rx ..").status,
      0);
  auto r = run_in(dir,
                  "setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c 'ulimit -u 1 && "
                  "exec env ASAN_OPTIONS=detect_leaks=0 NEOCAND_TEST_CORES=15 ./neocand --corpus x "
                  "--summary --files-from "
                  "list d'");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.console.find("\n40 texts, 0 failed; 40 new words found; 40 different new words "
                           "found\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(read_file(dir / "t39.new"), "!\tblog39/blog39\t\t\tO <blog39> cresceu.\n");
}

// An address-space limit: the threads share a few malloc arenas, and the
// run completes with the same reports. (The sanitizers reserve more
// address space than the limit.)
#ifndef NEOCAND_SANITIZED
TEST(Limits, AddressSpaceLimit) {
  temp_dir dir;
  data().set_up(dir);
  ASSERT_EQ(run_in(dir, "seq 1 300000 | sed 's/^/palavra/' > list && cat d >> list").status, 0);
  auto r = run_in(dir, "ulimit -v 300000; \"$NEOCAND\" t list");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
}
// Small texts side by side under an address-space limit, as on a machine
// of 15 cores: fewer of them go side by side, and every one is done.
TEST(Limits, AddressSpaceLimitInACorpusRun) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "seq 1 300000 | sed 's/^/palavra/' > d").status, 0);
  std::uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string list;
  for (int k = 0; k < 50; ++k) {
    std::string text;
    for (int line = 0; line < 3000; ++line) {
      for (int w = 0; w < 12; ++w) {
        text += "palavra" + std::to_string(next() % 300000) + (next() % 10 == 0 ? "x " : " ");
      }
      text += "\n";
    }
    write_file(dir / ("t" + std::to_string(k)), text);
    list += "t" + std::to_string(k) + "\n";
  }
  write_file(dir / "list", list);
  auto r =
      run_in(dir,
             "ulimit -v 400000; NEOCAND_TEST_CORES=15 \"$NEOCAND_TESTING\" --summary --files-from "
             "list d");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.errors.empty()) << r.errors.substr(0, 1000);
  EXPECT_NE(r.console.find("\n50 texts, 0 failed; "), std::string::npos)
      << r.console.substr(r.console.size() - std::min<std::size_t>(r.console.size(), 300));
}
#endif

// A long line with many candidates under a small memory allowed: the
// writer that holds it spills its own lines, and the reports are the same.
TEST(Limits, ALongLineUnderAMemoryBound) {
  std::string line;
  for (int k = 0; k < 300; ++k)
    line += "neo" + std::to_string(k) + " cresceu, " + std::string(300, 'o') + " ";
  std::string text = "O primeiro cresceu.\n" + line + "\nO blog cresceu.\n";
  temp_dir free_run;
  write_file(free_run / "t", text);
  write_file(free_run / "d", "o\ncresceu\n" + std::string(300, 'o') + "\n");
  ASSERT_EQ(run_neocand(free_run, {"t", "d"}).status, 0);
  temp_dir bound;
  write_file(bound / "t", text);
  write_file(bound / "d", "o\ncresceu\n" + std::string(300, 'o') + "\n");
  auto r = run_in(bound, "NEOCAND_TEST_MEMORY=1 \"$NEOCAND_TESTING\" t d");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(read_file(bound / "t.new") == read_file(free_run / "t.new"));
  EXPECT_TRUE(read_file(bound / "t.html") == read_file(free_run / "t.html"));
  EXPECT_EQ(names_in(bound), (std::set<std::string>{"t", "d", "t.new", "t.html"}));
  // No memory at all allowed still makes progress.
  auto zero = run_in(bound, "NEOCAND_TEST_MEMORY=0 \"$NEOCAND_TESTING\" t d");
  EXPECT_EQ(zero.status, 0) << zero.errors;
  EXPECT_TRUE(read_file(bound / "t.new") == read_file(free_run / "t.new"));
}

// A token far longer than any entry has no entry one edit away, nor a
// present spelling, found at once (the searches cost the square of its
// length); a letter repeated makes it a fragment.
TEST(Limits, ALongTokenWithTheSummary) {
  temp_dir dir;
  std::string token(100000, 'a');
  write_file(dir / "t", "O " + token + " cresceu.\n");
  write_file(dir / "d", "o\ncresceu\naaaa\n");
  auto r = run_neocand(dir, {"--summary", "t", "d"});
  EXPECT_EQ(r.status, 0);
  // (Compared as a flag: a failure would print the token.)
  EXPECT_TRUE(
      read_file(dir / "t.summary.tsv") ==
      "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\tkind\tfamily\tformation\n1\t" +
          token + "\t" + token + "\t0\t\tO " + token + " cresceu.\tfragment\t" + token + "\t\n");
}

}  // namespace
