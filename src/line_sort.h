// Sorting lines in memory, in plain byte order: the order of
// `LC_ALL=C sort`, a line that is a prefix of another first.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace neocand {

// Sorts the lines, using up to `threads` threads (a sample sort: the lines
// are split into ranges by sampled splitters and each range is sorted on
// its own). Equal lines are equal bytes, so the result is the same for any
// number of threads.
void sort_lines(std::vector<std::string_view>& lines, unsigned threads);

// The lines of `text`, in order, without their line feeds (a last line
// without one counts too), found on up to `threads` threads.
std::vector<std::string_view> split_lines(std::string_view text, unsigned threads);

// Runs work(t) for t = 0..count-1, each on its own thread where one can be
// started, and waits for all of them. The first exception a share throws is
// thrown again once all have ended.
void run_parallel(unsigned count, const std::function<void(unsigned)>& work);

}  // namespace neocand
