/*
 * Checks that lines and files come out in plain byte order, whichever way they are sorted.
 * Generated lines go through sort_lines with several thread counts and are compared with
 * std::sort. The fixture writes such lines to a file for sort_files, where the budget decides
 * between sorting in memory and running the system's sort. Some tests replace PATH to control
 * which sort is found, so the fixture saves it before each test and restores it afterwards.
 */
#include "sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "line_sort.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::temp_dir;
using neocand_test::write_file;

// Lines with shared prefixes, prefixes of each other, repeats and bytes on
// both sides of 0x80.
std::vector<std::string> awkward_lines(std::size_t n) {
  const std::string alphabet = "!?<>\t /-abAB\xE1\xC1\xFF";
  std::vector<std::string> lines;
  std::uint32_t state = 7;
  for (std::size_t k = 0; k < n; ++k) {
    state = state * 1664525u + 1013904223u;
    std::string line = k % 3 == 0 ? "!\tblog/blog\t\t\t" : "";
    // The top byte of state gives a length of 0 to 11. From the fixed seed 7 the first state is
    // 1025555898, whose top byte is 61, so the first line gets 61 % 12 = 1 byte after its prefix.
    for (std::uint32_t len = (state >> 24) % 12; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      line += alphabet[(state >> 16) % alphabet.size()];
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(LineSort, SameOrderAsPlainByteComparisonOnAnyNumberOfThreads) {
  std::vector<std::string> owned = awkward_lines(300000);
  std::vector<std::string_view> want(owned.begin(), owned.end());
  std::sort(want.begin(), want.end());
  for (unsigned threads : {1u, 3u, 16u}) {
    // Sorting happens in place, so each thread count needs its views in the unsorted order again.
    std::vector<std::string_view> lines(owned.begin(), owned.end());
    sort_lines(lines, threads);
    EXPECT_TRUE(lines == want) << threads << " threads";
  }
}

class SortFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (const std::string& line : awkward_lines(5000)) text += line + "\n";
    // This line sorts before those that start with a byte above 0x80, so without a line feed of
    // its own it would run into the next one in the output.
    text += "no line feed at the end";
    write_file(dir_ / "in", text);
    const char* path = std::getenv("PATH");
    path_ = path != nullptr ? path : "";
  }
  void TearDown() override { setenv("PATH", path_.c_str(), 1); }

  std::vector<sort_result> sort(std::size_t budget) {
    return sort_files({{dir_ / "in", dir_ / "out"}}, budget, 4);
  }

  temp_dir dir_;
  std::string path_;
};

TEST_F(SortFiles, InMemoryAndSystemSortGiveTheSameBytes) {
  ASSERT_EQ(sort(1 << 30), std::vector<sort_result>{sort_result::ok});
  // Read now, because the next sort writes to the same file.
  std::string in_memory = read_file(dir_ / "out");
  ASSERT_EQ(sort(0), std::vector<sort_result>{sort_result::ok});
  EXPECT_TRUE(read_file(dir_ / "out") == in_memory);
  ASSERT_EQ(run_in(dir_, "LC_ALL=C sort in > want").status, 0);
  EXPECT_TRUE(read_file(dir_ / "want") == in_memory);
  EXPECT_EQ(in_memory.back(), '\n');
}

TEST_F(SortFiles, SystemSortRunsInTheCLocaleAndTakesAnyPath) {
  ASSERT_EQ(run_in(dir_,
                   "real=$(command -v sort) && mkdir bin && printf "
                   "'#!/bin/sh\\necho \"$LC_ALL $*\" >> sort.log\\nexec %s \"$@\"\\n' "
                   "\"$real\" > bin/sort && chmod +x bin/sort && cp in ./-o")
                .status,
            0);
  setenv("PATH", (dir_.path() + "/bin:" + path_).c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  // A path that starts with '-' is a file, not an option.
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_.path());
  std::vector<sort_result> r = sort_files({{"-o", "out"}}, 0, 1);
  // Restored before the assertion, which would otherwise leave later tests in the temporary
  // directory when it fails.
  std::filesystem::current_path(here);
  unsetenv("LC_ALL");
  ASSERT_EQ(r, std::vector<sort_result>{sort_result::ok});
  EXPECT_EQ(read_file(dir_ / "sort.log"), "C -- -o\n");
}

TEST_F(SortFiles, Failures) {
  ASSERT_EQ(run_in(dir_,
                   "mkdir bin out-dir && printf '#!/bin/sh\\nexit 2\\n' > bin/sort && "
                   "chmod +x bin/sort")
                .status,
            0);
  // No sort on the search path.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(sort(0), std::vector<sort_result>{sort_result::failed});
  // A sort that fails.
  setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  EXPECT_EQ(sort(0), std::vector<sort_result>{sort_result::failed});
  // With the real sort back, the failures below come from the files and not from the search path.
  setenv("PATH", path_.c_str(), 1);
  // Outputs that cannot be created, inputs that cannot be read.
  for (std::size_t budget : {std::size_t{0}, std::size_t{1} << 30}) {
    EXPECT_EQ(sort_files({{dir_ / "in", dir_ / "out-dir"}}, budget, 2),
              std::vector<sort_result>{sort_result::cannot_create_output});
    EXPECT_EQ(sort_files({{dir_ / "missing", dir_ / "out"}}, budget, 2),
              std::vector<sort_result>{sort_result::failed});
  }
}

}  // namespace
}  // namespace neocand
