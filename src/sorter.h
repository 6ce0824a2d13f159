// Sorts files line by line, in plain byte order: in memory when they fit the
// memory allowed, otherwise with the system's `sort`, which spills to disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace neocand {

struct sort_job {
  std::string input;   // sorted as it is, never changed
  std::string output;  // created or truncated
};

enum class sort_result { ok, cannot_create_output, failed, write_failed, out_of_memory };

// Sorts every job's input into its output, all jobs at once. When the
// inputs together hold at most `memory_budget` bytes they are sorted in
// memory, on up to `threads` threads each; otherwise one `sort` per job is
// run with LC_ALL=C, as it is for a job whose sort in memory runs out of
// memory. A job fails when its output cannot be created, its
// input cannot be read or sorted (`sort` cannot be started or does not exit
// with status 0), or its output cannot be written.
std::vector<sort_result> sort_files(const std::vector<sort_job>& jobs, std::size_t memory_budget,
                                    unsigned threads);

// A quarter of the physical memory: what the reports may take to be sorted
// in memory. Sorting needs about one and a half times their size (the
// bytes, and a view and a range number per line; a table row is ten times
// longer than the shortest list line), so this leaves most of the memory
// free.
std::size_t default_sort_budget();

}  // namespace neocand
