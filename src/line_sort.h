// Sorting the lines of a report in memory, in plain byte order: the order
// of `LC_ALL=C sort`, a line that is a prefix of another first.
#pragma once

#include <vector>

#include "line_store.h"

namespace neocand {

// Sorts the entries of all `parts` together into one sequence, on up to
// `threads` threads, and leaves the parts empty. A sample sort: splitters
// taken from an evenly spaced sample cut the entries into ranges, and each
// range is sorted on its own. Equal lines are equal bytes, so the result is
// the same for any number of threads.
std::vector<line_entry> sort_lines(const std::vector<std::vector<line_entry>*>& parts,
                                   unsigned threads);

}  // namespace neocand
