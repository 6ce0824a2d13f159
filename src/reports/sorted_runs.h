// Reports too large to sort in memory are sorted in runs: whenever the
// lines held reach the memory allowed, they are sorted and appended to the
// report's temporary file as one run; at the end the runs are merged into
// the final file. Memory then stays flat whatever the size of the reports.
#pragma once

#include <cstdint>
#include <vector>

namespace neocand {

// Where a run lies in its file: its lines, each with its line feed.
struct sorted_run {
  std::uint64_t offset;
  std::uint64_t bytes;
};

struct merge_result {
  int error = 0;         // 0, or the errno of the first failure
  bool reading = false;  // the failure was a read of the runs
};

// Writes the lines of all `runs` of the file `in`, merged in byte order,
// at `out_offset` of the file `out`.
merge_result merge_runs(int in, const std::vector<sorted_run>& runs, int out,
                        std::uint64_t out_offset);

// The same on up to `threads` threads: lines sampled from the runs cut the
// order into ranges of `range_bytes` or more, each range's part of every
// run is found by a binary search, and each thread merges a range into its
// own place in `out`.
inline constexpr std::uint64_t default_range_bytes = std::uint64_t{64} << 20;
merge_result merge_runs(int in, const std::vector<sorted_run>& runs, int out,
                        std::uint64_t out_offset, unsigned threads,
                        std::uint64_t range_bytes = default_range_bytes);

}  // namespace neocand
