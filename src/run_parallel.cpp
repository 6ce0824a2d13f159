/*
 * Counts the cores this process may use, and runs work as numbered shares on threads, returning or
 * rethrowing only after all shares have ended.
 */
#include "run_parallel.h"

#include <sched.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace neocand {

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void run_parallel(unsigned count, const std::function<void(unsigned)>& work) {
  std::mutex failure_lock;
  std::exception_ptr failure;
  // An exception leaving a thread would end the program, so the first is kept for the caller.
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
    // Reserved before any thread starts: a failed reallocation later would destroy joinable
    // threads.
    pool.reserve(count);
    std::vector<unsigned> inline_shares;
    inline_shares.reserve(count);
    for (unsigned t = 0; t < count; ++t) {
      try {
        pool.emplace_back(guarded, t);
      } catch (const std::system_error&) {
        inline_shares.push_back(t);
      }
    }
    // Shares whose thread could not start run here, on the caller's.
    for (unsigned t : inline_shares) guarded(t);
    for (std::thread& th : pool) th.join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace neocand
