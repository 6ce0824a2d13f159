// Sorting lines in memory, in plain byte order: the order of
// `LC_ALL=C sort`, a line that is a prefix of another first.
#pragma once

#include <string_view>
#include <vector>

namespace neocand {

// Sorts the lines, using up to `threads` threads (a sample sort: the lines
// are split into ranges by sampled splitters and each range is sorted on
// its own). Equal lines are equal bytes, so the result is the same for any
// number of threads.
void sort_lines(std::vector<std::string_view>& lines, unsigned threads);

}  // namespace neocand
