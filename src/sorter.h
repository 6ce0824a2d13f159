// Sorts files line by line with the system's `sort`, in plain byte order.
#pragma once

#include <string>
#include <vector>

namespace neocand {

struct sort_job {
  std::string input;   // sorted as it is, never changed
  std::string output;  // created or truncated
};

enum class sort_result { ok, cannot_create_output, failed };

// Runs one `sort` per job, all at once, each with LC_ALL=C, and waits for
// all of them. A job fails when its output cannot be created, `sort` cannot
// be started, or it does not exit with status 0.
std::vector<sort_result> sort_files(const std::vector<sort_job>& jobs);

}  // namespace neocand
