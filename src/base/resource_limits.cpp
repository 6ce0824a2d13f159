/*
 * Asks the system what the process may take, and turns the answers into sizes for the run's own
 * memory. In the queries 0 stands for no limit or no answer, so a caller tests for it before
 * taking a minimum or dividing. The budget and the allocator setting both start from the
 * address-space limit.
 */
#include "resource_limits.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace neocand {

namespace {

// The address space one shared malloc arena is given.
constexpr std::size_t bytes_per_arena = std::size_t{256} << 20;
constexpr std::size_t most_arenas = 8;

}  // namespace

std::size_t address_space_limit() {
  std::size_t limit = 0;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit r {};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) continue;
    std::size_t bytes = static_cast<std::size_t>(r.rlim_cur);
    // The first finite limit is taken as it is; the second can only lower it.
    limit = limit == 0 ? bytes : std::min(limit, bytes);
  }
  return limit;
}

std::size_t address_space_in_use() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  // The first field of statm is the total size, counted in pages.
  unsigned long long pages = 0;
  bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  long page_size = sysconf(_SC_PAGESIZE);
  if (!read || page_size <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
}

std::size_t open_files_limit() {
  struct rlimit r {};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(r.rlim_cur);
}

std::size_t memory_budget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  std::size_t physical = pages > 0 && page_size > 0
                             ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size)
                             : std::size_t{4} << 30;
  std::size_t budget = physical / 5;
  // Sorting takes as much again, and the lists and buffers need their
  // share.
  std::size_t limit = address_space_limit();
  // With 20 GiB of memory the budget is 4 GiB; an address-space limit of 8 GiB lowers it to 2 GiB.
  if (limit != 0) budget = std::min(budget, limit / 4);
  return budget;
}

std::size_t longest_line_read() {
  // Worked out at the first call and kept, so a limit changed later does not move it.
  static const std::size_t longest = memory_budget() / 2;
  return longest;
}

void fit_to_limits() {
  std::size_t limit = address_space_limit();
  if (limit == 0) return;
  // A limit of 1 GiB gives 4 arenas, one under 512 MiB gives 1, and 2 GiB or more gives 8.
  std::size_t arenas = std::clamp<std::size_t>(limit / bytes_per_arena, 1, most_arenas);
  mallopt(M_ARENA_MAX, static_cast<int>(arenas));
}

}  // namespace neocand
