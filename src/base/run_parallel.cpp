/*
 * Decides how many threads are worth starting and spreads numbered shares of work over them. Each
 * share runs through one wrapper that keeps the first exception, whether it has a thread of its
 * own or falls to the caller. The caller sees that exception only after every started thread has
 * been joined.
 */
#include "run_parallel.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "resource_limits.h"
#include "test_points.h"

namespace neocand {

namespace {

unsigned affinity_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Under an address-space limit, the threads' stacks may take a quarter of
// it.
unsigned threads_the_limit_allows() {
  std::size_t limit = address_space_limit();
  // The largest unsigned value, so that the minimum in usable_cores leaves the core count as it
  // is.
  if (limit == 0) return ~0u;
  struct rlimit stack {};
  std::size_t stack_bytes = std::size_t{8} << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = std::max<std::size_t>(stack.rlim_cur, 1);
  }
  // A limit of 1 GiB with stacks of 8 MiB gives 256 / 8 = 32 threads. The lower bound keeps one
  // thread even when a single stack exceeds the quarter.
  return static_cast<unsigned>(std::clamp<std::size_t>(limit / 4 / stack_bytes, 1, ~0u));
}

}  // namespace

unsigned usable_cores() {
  static const unsigned cores = std::min(test_cores(affinity_cores()), threads_the_limit_allows());
  return cores;
}

void run_parallel(unsigned count, const std::function<void(unsigned)>& work) {
  std::mutex failure_lock;
  std::exception_ptr failure;
  // An exception that left a thread's function would end the process through std::terminate, so
  // none may pass this wrapper.
  auto guarded = [&](unsigned t) {
    try {
      work(t);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  if (count == 1) {
    guarded(0);
  } else {
    std::vector<std::thread> pool;
    // Room for both lists is made before any thread starts: a failed allocation later would
    // destroy joinable threads, which also terminates the process.
    pool.reserve(count);
    std::vector<unsigned> inline_shares;
    inline_shares.reserve(count);
    // A thread that cannot be started (a limit on processes, or on the
    // address space) leaves its share to the calling thread.
    bool refused = test_fault("threads");
    for (unsigned t = 0; t < count; ++t) {
      try {
        if (refused) throw std::system_error(EAGAIN, std::generic_category());
        pool.emplace_back(guarded, t);
      } catch (const std::system_error&) {
        inline_shares.push_back(t);
      }
    }
    // Run only after the starting loop, so that the caller's own shares do not delay the threads.
    for (unsigned t : inline_shares) guarded(t);
    for (std::thread& th : pool) th.join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace neocand
