// Sorting the lines of a report in memory, in plain byte order: the order
// of `LC_ALL=C sort`, a line that is a prefix of another first.
#pragma once

#include <vector>

#include "line_store.h"

namespace neocand {

// Sorts the entries of all `parts` together into one sequence, on up to
// `threads` threads, and leaves the parts empty. The lines share their
// first `key_offset` bytes, and the keys hold the 8 after them.
//
// A sample sort: splitters taken from an evenly spaced sample cut the
// entries into ranges, and each range is sorted on its own, by its keys
// first and then, among equal keys, by the next 8 bytes of the lines, and
// so on (a radix sort by 8-byte digits): most of the work is done on the
// entries, which lie side by side, and each line is read a few times in
// all, not once per comparison. Equal lines are equal bytes, so the result
// is the same for any number of threads.
line_entries sort_lines(const std::vector<line_entries*>& parts, std::size_t key_offset,
                        unsigned threads);

// Sorts entries whose lines share their first `depth` bytes and whose keys
// hold the 8 after them, as each range above is sorted. The keys are left
// changed.
void sort_by_digits(line_entry* first, line_entry* last, std::size_t depth);

}  // namespace neocand
