// Holding report lines in memory, sorting them on any number of threads,
// writing them, and merging sorted runs: all give plain byte order, the
// order of LC_ALL=C sort.
#include "line_sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "line_store.h"
#include "line_writer.h"
#include "sorted_runs.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::temp_dir;

// Lines with shared prefixes, prefixes of each other, repeats, tabs and
// bytes on both sides of 0x80 (never NUL or a line feed).
std::vector<std::string> awkward_lines(std::size_t n, std::uint32_t seed = 7) {
  const std::string alphabet = "!?<>\t /-abAB\x01\xE1\xC1\xFF";
  std::vector<std::string> lines;
  std::uint32_t state = seed;
  for (std::size_t k = 0; k < n; ++k) {
    state = state * 1664525u + 1013904223u;
    std::string line = k % 3 == 0 ? "<tr><td>blog/blog\t\t\t" : "<tr><td>";
    for (std::uint32_t len = (state >> 24) % 14; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      line += alphabet[(state >> 16) % alphabet.size()];
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> texts_of(const line_entries& entries) {
  std::vector<std::string> out;
  for (const line_entry& e : entries) out.emplace_back(line_of(e));
  return out;
}

TEST(LineStore, KeepsLinesWholeAndDropsTheirLineFeed) {
  line_store store(3);
  store.write("abc");
  store.put('d');
  store.put('\n');
  store.end_line();
  store.end_line();  // an empty line
  std::string big(5 << 20, 'x');
  store.write("ab");
  store.write(big);
  store.write("\n");
  store.end_line();
  ASSERT_EQ(store.entries().size(), 3u);
  EXPECT_EQ(line_of(store.entries()[0]), "abcd");
  EXPECT_EQ(line_of(store.entries()[1]), "");
  EXPECT_EQ(line_of(store.entries()[2]), "ab" + big);
  EXPECT_EQ(store.entries()[0].key, std::uint64_t{'d'} << 56);
  EXPECT_EQ(store.entries()[2].place & long_line, long_line);  // its length stands before it
  EXPECT_EQ(line_key("abc", 0), 0x6162630000000000u);
  store.clear();
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(store.memory_bytes(), 0u);
}

TEST(LineSort, SameOrderAsPlainByteComparisonOnAnyNumberOfThreads) {
  std::vector<std::string> owned = awkward_lines(300000);
  // Lines equal for longer than the sort goes by digits, and repeats.
  for (int k = 0; k < 200; ++k) {
    owned.push_back("<tr><td>" + std::string(5000, 'x') + std::to_string(k % 37));
    owned.push_back("<tr><td>" + std::string(70000 + k % 3, 'y'));
  }
  std::vector<std::string> want = owned;
  std::sort(want.begin(), want.end());
  for (unsigned threads : {1u, 3u, 16u}) {
    // Spread over stores as the scan's threads leave them, keyed past the
    // shared opening as the table is.
    std::vector<std::unique_ptr<line_store>> stores;
    for (int k = 0; k < 5; ++k) stores.push_back(std::make_unique<line_store>(8));
    for (std::size_t k = 0; k < owned.size(); ++k) {
      line_store& s = *stores[k * 7 % 5];
      s.write(owned[k]);
      s.end_line();
    }
    std::vector<line_entries*> parts;
    for (auto& s : stores) parts.push_back(&s->entries());
    parts.insert(parts.begin() + 2, new line_entries());  // an empty part
    line_entries sorted = sort_lines(parts, 8, threads);
    delete parts[2];
    EXPECT_TRUE(texts_of(sorted) == want) << threads << " threads";
    for (auto& s : stores) EXPECT_TRUE(s->entries().empty());
  }
}

TEST(LineSort, WrittenLinesAndMergedRunsAreWhatSortGives) {
  temp_dir dir;
  std::vector<std::string> all;
  int runs_fd = ::open((dir / "runs").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(runs_fd, 0);
  std::vector<sorted_run> runs;
  std::uint64_t end = 0;
  // Three runs of different sizes, one empty, one with a line longer than
  // the readers' buffers.
  for (std::size_t size : {150000u, 0u, 1000u, 20u}) {
    line_store store(0);
    std::vector<std::string> lines = awkward_lines(size, static_cast<std::uint32_t>(size));
    if (size == 20) lines.push_back(std::string(3 << 20, 'z'));
    for (const std::string& l : lines) {
      store.write(l);
      store.end_line();
      all.push_back(l);
    }
    std::vector<line_entries*> parts = {&store.entries()};
    line_entries sorted = sort_lines(parts, 0, 4);
    ASSERT_EQ(write_lines(runs_fd, end, sorted, 4), 0);
    runs.push_back(sorted_run{end, bytes_of(sorted)});
    end += bytes_of(sorted);
  }
  int out = ::open((dir / "merged").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  ASSERT_EQ(write_at(out, 0, "head\n", 5), 0);
  merge_result r = merge_runs(runs_fd, runs, out, 5);
  EXPECT_EQ(r.error, 0);
  ::close(out);
  ASSERT_EQ(run_in(dir, "LC_ALL=C sort runs > want").status, 0);
  std::string want = read_file(dir / "want");
  EXPECT_TRUE(read_file(dir / "merged") == "head\n" + want);
  // The same cut into ranges of every size, each merged by a thread of its
  // own.
  for (std::uint64_t range : {std::uint64_t{1}, std::uint64_t{5000}, std::uint64_t{1} << 20}) {
    int again = ::open((dir / "again").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(again, 0);
    EXPECT_EQ(merge_runs(runs_fd, runs, again, 0, 7, range).error, 0);
    ::close(again);
    EXPECT_TRUE(read_file(dir / "again") == want) << range;
  }
  ::close(runs_fd);
}

TEST(LineSort, FailedWritesAndReadsAreReported) {
  temp_dir dir;
  line_store store(0);
  store.write("x");
  store.end_line();
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(write_lines(full, 0, store.entries(), 1), ENOSPC);
  // A run that goes past the end of its file is a read error.
  int runs_fd = ::open((dir / "runs").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(write_at(runs_fd, 0, "a\nb\n", 4), 0);
  merge_result r = merge_runs(runs_fd, {sorted_run{0, 10}}, full, 0);
  EXPECT_NE(r.error, 0);
  EXPECT_TRUE(r.reading);
  r = merge_runs(runs_fd, {sorted_run{0, 4}}, full, 0);
  EXPECT_EQ(r.error, ENOSPC);
  EXPECT_FALSE(r.reading);
  ::close(full);
  ::close(runs_fd);
}

}  // namespace
}  // namespace neocand
