// A run leaves each report old or new, never anything else, whatever stops
// it: a kill at any moment, an interrupt, a failure, a second run on the
// same text, or files that someone else planted at the names it writes.
// The runs stop themselves at named points (NEOCAND_TEST_POINT), so no
// test depends on timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::exists;
using neocand_test::killed_by;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

std::set<std::string> names_in(const temp_dir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

const std::set<std::string> inputs_and_reports = {"t", "d", "t.new", "t.html"};

std::string inode_and_bytes(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + " " + read_file(path);
}

// A text of a few chunks, so that the reports can also be sorted in runs.
struct fixture {
  std::string text;
  std::string dict = "o\nblog\ncresceu\n";
  std::string list;  // the reports of a clean run
  std::string table;

  fixture() {
    for (int k = 0; k < 60000; ++k) {
      text +=
          "O blog" + std::to_string(k % 997) + " cresceu & <viralizou> " + std::to_string(k) + "\n";
    }
    temp_dir dir;
    write_file(dir / "t", text);
    write_file(dir / "d", dict);
    EXPECT_EQ(run_neocand(dir, {"t", "d"}).status, 0);
    list = read_file(dir / "t.new");
    table = read_file(dir / "t.html");
  }

  // The inputs, the reports of an earlier run and, when asked, what a
  // killed run left.
  void set_up(const temp_dir& dir, bool leftovers = true) const {
    write_file(dir / "t", text);
    write_file(dir / "d", dict);
    write_file(dir / "t.new", std::string(list.size() + 5000, 'o') + "\n");
    write_file(dir / "t.html", "old table\n");
    if (!leftovers) return;
    for (const char* old : {"t.newtmp", "t.htmltmp", "t.new.part", "t.html.part"}) {
      write_file(dir / old, "left by a killed run\n");
    }
  }

  // The next run completes and leaves the inputs and its two reports.
  void expect_next_run_clean(const temp_dir& dir, const std::string& where) const {
    auto r = run_neocand(dir, {"t", "d"});
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_TRUE(read_file(dir / "t.new") == list) << where;
    EXPECT_TRUE(read_file(dir / "t.html") == table) << where;
    EXPECT_EQ(names_in(dir), inputs_and_reports) << where;
  }
};

const fixture& data() {
  static const fixture f;
  return f;
}

// The earlier reports, exactly: inodes and bytes.
struct old_reports {
  std::string list, table;
  explicit old_reports(const temp_dir& dir)
      : list(inode_and_bytes(dir / "t.new")), table(inode_and_bytes(dir / "t.html")) {}
  void expect_untouched(const temp_dir& dir, const std::string& where) const {
    EXPECT_TRUE(inode_and_bytes(dir / "t.new") == list) << where;
    EXPECT_TRUE(inode_and_bytes(dir / "t.html") == table) << where;
  }
};

struct point_case {
  const char* point;
  bool in_runs;  // the reports are sorted in runs
};
const point_case points[] = {
    {"locked", false}, {"loaded", false},  {"scanning", false},
    {"sorted", false}, {"written", false}, {"renamed", false},
    {"spilled", true}, {"written", true},  {"renamed", true},
};

std::vector<std::string> environment(const point_case& p, const std::string& action) {
  std::vector<std::string> env = {std::string("NEOCAND_TEST_POINT=") + p.point + ":" + action};
  if (p.in_runs) env.push_back("NEOCAND_TEST_MEMORY=1");
  return env;
}

std::string name_of(const point_case& p) {
  return std::string(p.point) + (p.in_runs ? " (runs)" : "");
}

bool after_the_renames(const point_case& p) {
  return std::string(p.point) == "renamed";
}

TEST(AllOrNothing, KilledAtAnyPoint) {
  for (bool leftovers : {true, false}) {
    for (const point_case& p : points) {
      std::string where = name_of(p) + (leftovers ? ", with leftovers" : "");
      temp_dir dir;
      data().set_up(dir, leftovers);
      old_reports old(dir);
      child run(dir, {"t", "d"}, environment(p, "kill"), dir.beside("console"));
      EXPECT_EQ(run.wait_end(), killed_by(SIGKILL)) << where;
      if (after_the_renames(p)) {
        EXPECT_TRUE(read_file(dir / "t.new") == data().list) << where;
        EXPECT_TRUE(read_file(dir / "t.html") == data().table) << where;
      } else {
        old.expect_untouched(dir, where);
      }
      data().expect_next_run_clean(dir, where);
    }
  }
}

TEST(AllOrNothing, InterruptedRunsRemoveWhatTheyWriteAndEndByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const point_case& p : points) {
      std::string where = name_of(p) + ", signal " + std::to_string(sig);
      temp_dir dir;
      data().set_up(dir, false);
      old_reports old(dir);
      child run(dir, {"t", "d"}, environment(p, "pause"), dir.beside("console"));
      ASSERT_TRUE(run.wait_for(std::string("neocand: paused at ") + p.point + "\n")) << where;
      run.signal(sig);
      EXPECT_EQ(run.wait_end(), killed_by(sig)) << where;
      if (after_the_renames(p)) {
        EXPECT_TRUE(read_file(dir / "t.new") == data().list) << where;
        EXPECT_TRUE(read_file(dir / "t.html") == data().table) << where;
      } else {
        old.expect_untouched(dir, where);
      }
      EXPECT_EQ(names_in(dir), inputs_and_reports) << where;
    }
  }
}

TEST(AllOrNothing, ASecondRunOnTheSameTextFailsAtOnceAndTouchesNothing) {
  temp_dir dir;
  data().set_up(dir);
  child first(dir, {"t", "d"}, {"NEOCAND_TEST_POINT=scanning:stop"}, dir.beside("console"));
  ASSERT_TRUE(first.wait_stopped());
  auto before = snapshot(dir);
  // Another spelling of the same text's path shares its reports.
  for (const char* path : {"t", "./t"}) {
    auto second = run_neocand(dir, {path, "d"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.console,
              neocand_test::console_head + "\tERROR: can not create file " + path + ".newtmp\n");
    EXPECT_EQ(second.errors, std::string("neocand: ") + path +
                                 ".newtmp: another run is writing the reports of " + path + "\n");
  }
  EXPECT_EQ(snapshot(dir), before);
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait_end(), 0);
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
  EXPECT_EQ(names_in(dir), inputs_and_reports);
}

TEST(AllOrNothing, RunsStartedTogether) {
  temp_dir dir;
  temp_dir out;
  data().set_up(dir);
  std::string o = neocand_test::shell_quote(out.path());
  auto r = run_in(dir, "\"$NEOCAND\" t d > " + o + "/c1 2> " + o +
                           "/e1 & p1=$!; \"$NEOCAND\" t d > " + o + "/c2 2> " + o +
                           "/e2 & p2=$!; wait $p1; s1=$?; wait $p2; s2=$?; " + "echo $s1 $s2");
  ASSERT_EQ(r.status, 0);
  // Either both ran, one after the other, or one found the other's lock.
  EXPECT_TRUE(r.console == "0 0\n" || r.console == "0 1\n" || r.console == "1 0\n") << r.console;
  for (const char* e : {"e1", "e2"}) {
    std::string errors = read_file(out / e);
    EXPECT_TRUE(errors.empty() ||
                errors == "neocand: t.newtmp: another run is writing the reports of t\n")
        << errors;
  }
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
  EXPECT_EQ(names_in(dir), inputs_and_reports);
}

// Wherever a run fails, the earlier reports stay exactly as they were and
// nothing else of the run's remains.
TEST(AllOrNothing, AFailedRunLeavesTheEarlierReportsUntouched) {
  struct failure_case {
    const char* name;
    std::string command;
    std::string errors;
  };
  const std::string long_name(244, 'x');
  const failure_case cases[] = {
      {"missing list", "\"$NEOCAND\" t d missing", "neocand: missing: No such file or directory\n"},
      {"out of memory in the scan", "NEOCAND_TEST_FAULT=scan-memory \"$NEOCAND_TESTING\" t d",
       "neocand: t: out of memory while scanning the text\n"},
      {"out of memory in the scan, in runs",
       "NEOCAND_TEST_MEMORY=1 NEOCAND_TEST_FAULT=scan-memory \"$NEOCAND_TESTING\" t d",
       "neocand: t: out of memory while scanning the text\n"},
      {"a failed write", "ulimit -f 2000; \"$NEOCAND\" t d",
       "neocand: t.htmltmp: File too large\n"},
      {"a directory at the summary",
       "rm t.summary.tsv && mkdir t.summary.tsv && \"$NEOCAND\" --summary t d",
       "neocand: t.summary.tsv: Is a directory\n"},
      {"a name too long for the summary",
       "ln t " + long_name + " && ln t.new " + long_name + ".new && \"$NEOCAND\" --summary " +
           long_name + " d",
       "neocand: " + long_name + ".summary.tsvtmp: File name too long\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    data().set_up(dir, false);
    write_file(dir / "t.summary.tsv", "old summary\n");
    auto before = snapshot(dir);
    auto r = run_in(dir, c.command);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    auto after = snapshot(dir);
    // What the case made itself (a directory, a link) is no report.
    if (c.command.find("mkdir t.summary.tsv") != std::string::npos) {
      after.erase("t.summary.tsv");
      before.erase("t.summary.tsv");
    }
    for (const auto& [name, what] : after) {
      if (name.rfind(long_name, 0) == 0) continue;
      EXPECT_TRUE(before.count(name) && before[name] == what) << c.name << ": " << name;
    }
    for (const auto& [name, what] : before)
      EXPECT_TRUE(after.count(name)) << c.name << ": " << name;
  }
}

// A commit that fails at any of its renames puts back every report it has
// already placed: each old report at its name again (same inode, same
// bytes), each name that was free free again, and nothing of the run left.
// The old reports are exchanged with the new ones, not renamed over, so
// that they can go back.
TEST(AllOrNothing, ACommitThatFailsPutsBackEveryReportItPlaced) {
  struct placing_case {
    const char* fault;
    const char* failed;  // the report whose placing fails
    bool old_reports;
    bool summary;
  };
  const placing_case cases[] = {
      {"place-summary", "t.summary.tsv", true, true},
      {"place-table", "t.html", true, true},
      {"place-list", "t.new", true, true},
      {"place-summary", "t.summary.tsv", false, true},
      {"place-table", "t.html", false, true},
      {"place-list", "t.new", false, true},
      // The old summary, which a run without one removes, stays too.
      {"place-table", "t.html", true, false},
      {"place-list", "t.new", true, false},
  };
  for (const placing_case& c : cases) {
    std::string where = std::string(c.fault) + (c.old_reports ? ", over old reports" : "") +
                        (c.summary ? ", with a summary" : "");
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "d", "o\n");
    if (c.old_reports) {
      write_file(dir / "t.new", "old list\n");
      write_file(dir / "t.html", "old table\n");
      write_file(dir / "t.summary.tsv", "old summary\n");
    }
    auto before = snapshot(dir);
    auto r = run_in(dir, std::string("NEOCAND_TEST_FAULT=") + c.fault + " \"$NEOCAND_TESTING\"" +
                             (c.summary ? " --summary" : "") + " t d");
    EXPECT_EQ(r.status, 1) << where;
    EXPECT_EQ(r.console,
              neocand_test::console_scan + "\tERROR: can not create file " + c.failed + "\n")
        << where;
    EXPECT_EQ(r.errors, std::string("neocand: ") + c.failed + ": Input/output error\n") << where;
    EXPECT_TRUE(snapshot(dir) == before) << where;
  }
}

// In a sticky directory such as /tmp, another user's files at the names a
// run writes cannot be replaced by this one: the run says so before the
// dictionaries load and touches nothing, rather than fail after the scan.
// Run as nobody (root may replace anything), from a copy of the binary
// that nobody can reach.
TEST(AllOrNothing, AnotherUsersFilesInAStickyDirectoryAreRefusedBeforeTheScan) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the binary as nobody";
  struct sticky_case {
    const char* name;
    const char* others;  // the file of another user (root) beside the text
    const char* mode;    // of the directory (and what else is done to it)
    int status;
    std::string console;
    std::string errors;
  };
  const std::string& head = neocand_test::console_head;
  const std::string done = neocand_test::console_scan +
                           "\nfinalizing variables\ndone!\n\n"
                           "2 new words found; 2 different new words found\n";
  const sticky_case cases[] = {
      {"another user's list", "t.new", "1777", 1, head + "\tERROR: can not create file t.new\n",
       "neocand: t.new: Operation not permitted\n"},
      {"another user's temporary table", "t.htmltmp", "1777", 1,
       head + "\tERROR: can not create file t.htmltmp\n",
       "neocand: t.htmltmp: Operation not permitted\n"},
      {"only the inputs are another user's", nullptr, "1777", 0, done, ""},
      // Without the sticky bit, anyone who may write in it replaces them.
      {"another user's list, not sticky", "t.new", "0777", 0, done, ""},
      // Nor in a sticky directory of the user's own.
      {"another user's list, in the user's directory", "t.new", "1777 s && chown nobody", 0, done,
       ""},
  };
  for (const sticky_case& c : cases) {
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(run_in(dir, "cp \"$NEOCAND\" neocand && chmod 755 neocand && mkdir s && chmod " +
                              std::string(c.mode) + " s")
                  .status,
              0);
    write_file(dir / "s/t", "O blog cresceu.\n");
    write_file(dir / "s/d", "o\n");
    if (c.others != nullptr) write_file(dir / "s/" + c.others, "another user's\n");
    ASSERT_EQ(run_in(dir, "chmod 644 s/*").status, 0);
    std::string before = run_in(dir, "ls -li s").console;
    auto r = run_in(dir,
                    "cd s && setpriv --reuid=nobody --regid=nogroup --clear-groups "
                    "../neocand t d");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.console, c.console) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    if (c.status != 0) {
      EXPECT_EQ(run_in(dir, "ls -li s").console, before) << c.name;
    } else {
      EXPECT_TRUE(exists(dir / "s/t.new") && exists(dir / "s/t.html")) << c.name;
    }
  }
  // Root replaces anyone's files, in a sticky directory of another user's
  // too.
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "d", "o\n");
  write_file(dir / "t.new", "another user's\n");
  ASSERT_EQ(run_in(dir, "chown nobody:nogroup . t.new && chmod 1777 .").status, 0);
  auto r = run_neocand(dir, {"t", "d"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tblog/blog\t\t\tO <blog> cresceu.\n!\tcresceu/cresceu\t\t\tO blog <cresceu>.\n");
}

// A full disk: the earlier reports intact, no temporary file, nothing
// filled with NULs, and the size the reports would need said.
TEST(AllOrNothing, AFullDiskLeavesTheEarlierReportsUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  temp_dir dir;
  if (run_in(dir, "mkdir small && mount -t tmpfs -o size=1m tmpfs small").status != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct unmount {
    const temp_dir& dir;
    ~unmount() { run_in(dir, "umount small"); }
  } unmount_at_end{dir};
  std::string text;
  for (int k = 0; k < 3000; ++k) text += "neo" + std::to_string(k) + " cresceu\n";
  write_file(dir / "small/t", text);
  write_file(dir / "small/t.new", "old list\n");
  write_file(dir / "small/t.html", "old table\n");
  for (const char* memory : {"", "NEOCAND_TEST_MEMORY=20000 "}) {
    std::map<std::string, std::string> before;
    for (const char* name : {"t", "t.new", "t.html"})
      before[name] = inode_and_bytes(dir / ("small/" + std::string(name)));
    auto r = run_in(dir, std::string(memory) + "\"$NEOCAND_TESTING\" small/t");
    EXPECT_EQ(r.status, 1) << memory;
    EXPECT_EQ(r.console, neocand_test::console_scan + std::string(30, '.') +
                             "\tERROR: can not write file small/t.newtmp\n")
        << memory;
    EXPECT_EQ(
        r.errors.rfind("neocand: small/t.newtmp: No space left on device (the reports need ", 0),
        0u)
        << r.errors;
    for (const auto& [name, was] : before) {
      EXPECT_EQ(inode_and_bytes(dir / ("small/" + std::string(name))), was) << memory << name;
    }
    auto left = run_in(dir, "ls small").console;
    EXPECT_EQ(left, "t\nt.html\nt.new\n") << memory;
  }
}

// Files planted at the names a run writes, by another user in a shared
// directory: nothing is followed, opened for writing, emptied or removed
// but names, and what a link points to keeps its bytes and inode.
TEST(AllOrNothing, PlantedFilesAtEveryNameAreNeverFollowed) {
  const char* names[] = {"t.newtmp", "t.htmltmp",     "t.summary.tsvtmp", "t.new",
                         "t.html",   "t.summary.tsv", "t.new.part",       "t.html.part"};
  struct planted_case {
    const char* kind;
    std::string plant;  // with NAME for the name
    bool final_fails;   // at a final name, the run fails
    bool temporary_fails;
  };
  const planted_case kinds[] = {
      {"symbolic link", "ln -s VICTIM NAME", false, false},
      {"hard link", "ln VICTIM NAME", false, false},
      {"FIFO", "mkfifo NAME", true, false},
      {"directory", "mkdir NAME && echo keep > NAME/inside", true, true},
  };
  for (const planted_case& k : kinds) {
    for (const char* name : names) {
      std::string where = std::string(k.kind) + " at " + name;
      temp_dir dir;
      std::string victim =
          dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + ".victim";
      write_file(victim, "another user's file\n");
      // As root, the victim belongs to someone else, as in a shared
      // directory.
      if (geteuid() == 0) chown(victim.c_str(), 65534, 65534);
      struct remove_victim {
        std::string path;
        ~remove_victim() { std::filesystem::remove(path); }
      } remove_at_end{victim};
      std::string victim_before = inode_and_bytes(victim);
      write_file(dir / "t", "O blog cresceu.\n");
      write_file(dir / "d", "o\ncresceu\n");
      std::string plant = k.plant;
      for (std::size_t at; (at = plant.find("NAME")) != std::string::npos;)
        plant.replace(at, 4, name);
      for (std::size_t at; (at = plant.find("VICTIM")) != std::string::npos;) {
        plant.replace(at, 6, neocand_test::shell_quote(victim));
      }
      ASSERT_EQ(run_in(dir, plant).status, 0) << where;
      auto planted = snapshot(dir);
      std::string n = name;
      bool final = n == "t.new" || n == "t.html" || n == "t.summary.tsv";
      bool fails = final ? k.final_fails : k.temporary_fails;
      auto r = run_neocand(dir, {"--summary", "t", "d"});
      EXPECT_EQ(inode_and_bytes(victim), victim_before) << where;
      if (fails) {
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_EQ(snapshot(dir), planted) << where;
      } else {
        EXPECT_EQ(r.status, 0) << where << r.errors;
        EXPECT_EQ(read_file(dir / "t.new"), "!\tblog/blog\t\t\tO <blog> cresceu.\n") << where;
        EXPECT_EQ(names_in(dir),
                  (std::set<std::string>{"t", "d", "t.new", "t.html", "t.summary.tsv"}))
            << where;
      }
    }
  }
}

// Directories of others beside the text, and links named like a run's own
// old directories, are never walked, emptied or removed.
TEST(AllOrNothing, ForeignDirectoriesBesideTheTextAreUntouched) {
  temp_dir dir;
  data().set_up(dir);
  ASSERT_EQ(run_in(dir,
                   "mkdir t.old-backup && echo keep > t.old-backup/d && mkdir elsewhere && "
                   "echo keep > elsewhere/f && ln -s elsewhere t.old-abcdef")
                .status,
            0);
  auto r = run_neocand(dir, {"t", "t.old-backup/d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "t.old-backup/d"), "keep\n");
  EXPECT_EQ(read_file(dir / "elsewhere/f"), "keep\n");
  EXPECT_TRUE(exists(dir / "t.old-abcdef"));
}

// A reader that opened the old report before the run reads it whole after
// the run has replaced it.
TEST(AllOrNothing, AReaderOfTheOldReportReadsItWhole) {
  temp_dir dir;
  data().set_up(dir, false);
  std::string old_list = read_file(dir / "t.new");
  int fd = open((dir / "t.new").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char first[10];
  ASSERT_EQ(read(fd, first, sizeof first), static_cast<ssize_t>(sizeof first));
  auto r = run_neocand(dir, {"t", "d"});
  EXPECT_EQ(r.status, 0);
  std::string rest;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) rest.append(buffer, got);
  close(fd);
  EXPECT_TRUE(std::string(first, sizeof first) + rest == old_list);
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
}

// A summary of an earlier run no longer matches a run without one.
TEST(AllOrNothing, AnEarlierSummaryGoesWithARunWithoutOne) {
  temp_dir dir;
  data().set_up(dir, false);
  write_file(dir / "t.summary.tsv", "old summary\n");
  EXPECT_EQ(run_neocand(dir, {"t", "d"}).status, 0);
  EXPECT_EQ(names_in(dir), inputs_and_reports);
}

}  // namespace
