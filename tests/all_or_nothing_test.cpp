// A run leaves each report complete or absent, whatever stops it: a kill
// at any moment, an interrupt, a failure, or a second run on the same text.
// The runs stop themselves at named points (NEOCAND_TEST_POINT), so no
// test depends on timing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::exists;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

std::set<std::string> names_in(const temp_dir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

const std::set<std::string> inputs = {"t", "d"};
const std::set<std::string> inputs_and_reports = {"t", "d", "t.new", "t.html"};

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

  // The inputs and the reports of an earlier run (which the run takes
  // over as its temporary files, larger than its own reports), and what a
  // killed run left, when asked.
  void set_up(const temp_dir& dir, bool leftovers = true) const {
    write_file(dir / "t", text);
    write_file(dir / "d", dict);
    write_file(dir / "t.new", std::string(list.size() + 5000, 'o') + "\n");
    write_file(dir / "t.html", "old\n");
    if (!leftovers) return;
    for (const char* old :
         {"t.htmltmp", "t.new.part", "t.html.part", "t.summary.tsv", "t.summary.tsvtmp"}) {
      write_file(dir / old, "old\n");
    }
  }

  // Each final name is absent or holds this run's complete report.
  void expect_all_or_nothing(const temp_dir& dir, const std::string& where) const {
    EXPECT_TRUE(!exists(dir / "t.new") || read_file(dir / "t.new") == list) << where;
    EXPECT_TRUE(!exists(dir / "t.html") || read_file(dir / "t.html") == table) << where;
    EXPECT_FALSE(exists(dir / "t.summary.tsv")) << where;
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

TEST(AllOrNothing, KilledAtAnyPoint) {
  for (bool leftovers : {true, false}) {
    for (const point_case& p : points) {
      std::string where = name_of(p) + (leftovers ? ", with leftovers" : "");
      temp_dir dir;
      data().set_up(dir, leftovers);
      child run(dir, {"t", "d"}, environment(p, "kill"), dir / "console");
      EXPECT_EQ(run.wait_end(), 128 + SIGKILL) << where;
      std::filesystem::remove(dir / "console");
      // The earlier run's reports went before the dictionaries loaded.
      data().expect_all_or_nothing(dir, where);
      data().expect_next_run_clean(dir, where);
    }
  }
}

TEST(AllOrNothing, InterruptedRunsRemoveWhatTheyWriteAndEndByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const point_case& p : points) {
      std::string where = name_of(p) + ", signal " + std::to_string(sig);
      temp_dir dir;
      data().set_up(dir, sig != SIGHUP);
      child run(dir, {"t", "d"}, environment(p, "pause"), dir / "../console");
      ASSERT_TRUE(run.wait_for(std::string("neocand: paused at ") + p.point + "\n")) << where;
      run.signal(sig);
      EXPECT_EQ(run.wait_end(), 128 + sig) << where;
      data().expect_all_or_nothing(dir, where);
      // Only a report already in place stays.
      std::set<std::string> left = inputs;
      if (std::string(p.point) == "renamed") left.insert("t.html");
      EXPECT_EQ(names_in(dir), left) << where;
    }
  }
}

TEST(AllOrNothing, ASecondRunOnTheSameTextFailsAtOnceAndTouchesNothing) {
  temp_dir dir;
  data().set_up(dir);
  child first(dir, {"t", "d"}, {"NEOCAND_TEST_POINT=scanning:stop"}, dir / "../console");
  ASSERT_TRUE(first.wait_stopped());
  std::set<std::string> before = names_in(dir);
  std::string first_table = read_file(dir / "t.htmltmp");
  // Another spelling of the same text's path shares its reports.
  for (const char* path : {"t", "./t"}) {
    auto second = run_neocand(dir, {path, "d"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.console,
              neocand_test::console_head + "\tERROR: can not create file " + path + ".newtmp\n");
    EXPECT_EQ(second.errors, std::string("neocand: ") + path +
                                 ".newtmp: another run is writing the reports of " + path + "\n");
  }
  EXPECT_EQ(names_in(dir), before);
  EXPECT_EQ(read_file(dir / "t.htmltmp"), first_table);
  first.signal(SIGCONT);
  EXPECT_EQ(first.wait_end(), 0);
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
  EXPECT_EQ(names_in(dir), inputs_and_reports);
}

TEST(AllOrNothing, RunsStartedTogether) {
  temp_dir dir;
  data().set_up(dir);
  auto r = run_in(dir,
                  "\"$NEOCAND\" t d > c1 2> e1 & \"$NEOCAND\" t d > c2 2> e2 & "
                  "wait %1; s1=$?; wait %2; s2=$?; echo $s1 $s2");
  ASSERT_EQ(r.status, 0);
  // Either both ran, one after the other, or one found the other's lock.
  EXPECT_TRUE(r.console == "0 0\n" || r.console == "0 1\n" || r.console == "1 0\n") << r.console;
  for (const char* e : {"e1", "e2"}) {
    std::string errors = read_file(dir / e);
    EXPECT_TRUE(errors.empty() ||
                errors == "neocand: t.newtmp: another run is writing the reports of t\n")
        << errors;
  }
  for (const char* f : {"c1", "c2", "e1", "e2"}) std::filesystem::remove(dir / f);
  EXPECT_TRUE(read_file(dir / "t.new") == data().list);
  EXPECT_TRUE(read_file(dir / "t.html") == data().table);
  EXPECT_EQ(names_in(dir), inputs_and_reports);
}

TEST(AllOrNothing, AFailedRunLeavesNoReportOfAnEarlierOne) {
  for (bool leftovers : {true, false}) {
    temp_dir dir;
    data().set_up(dir, leftovers);
    auto r = run_neocand(dir, {"t", "d", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, neocand_test::console_head + "\tERROR: can not open file missing\n");
    EXPECT_EQ(names_in(dir), inputs);
  }
}

// The new reports take over an earlier run's files, larger or smaller, but
// never one with another name (a hard link), which stays as it was.
TEST(AllOrNothing, OldReportsOfEverySizeAndKind) {
  for (const char* kind : {"larger", "smaller", "linked"}) {
    temp_dir dir;
    data().set_up(dir, false);
    std::string k = kind;
    if (k == "smaller") {
      write_file(dir / "t.new", "x\n");
      write_file(dir / "t.html", "x\n");
    }
    if (k == "linked") {
      ASSERT_EQ(run_in(dir, "ln t.new keep.new && ln t.html keep.html").status, 0);
    }
    std::string kept_list = read_file(dir / "t.new");
    std::string kept_table = read_file(dir / "t.html");
    auto r = run_neocand(dir, {"t", "d"});
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_TRUE(read_file(dir / "t.new") == data().list) << kind;
    EXPECT_TRUE(read_file(dir / "t.html") == data().table) << kind;
    if (k == "linked") {
      EXPECT_EQ(read_file(dir / "keep.new"), kept_list);
      EXPECT_EQ(read_file(dir / "keep.html"), kept_table);
    } else {
      EXPECT_EQ(names_in(dir), inputs_and_reports) << kind;
    }
  }
}

TEST(AllOrNothing, ADictionaryNamedLikeAReportIsReadNotRemoved) {
  temp_dir dir;
  write_file(dir / "t", "blog novo\n");
  write_file(dir / "t.new", "novo\n");
  auto r = run_neocand(dir, {"t", "t.new"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "t.new"), "!\tblog/blog\t\t\t<blog> novo\n");
}

}  // namespace
