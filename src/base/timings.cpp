/*
 * Writes benchmark figures to standard error, or returns at once when the variable was not set at
 * start-up. The phases share one time stamp without a lock, so phase_done is to be called from one
 * thread at a time.
 */
#include "timings.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace neocand {

namespace {
using clock = std::chrono::steady_clock;
const bool enabled = std::getenv("NEOCAND_TIMINGS") != nullptr;
clock::time_point last = clock::now();
}  // namespace

void phase_done(std::string_view name) {
  if (!enabled) return;
  clock::time_point now = clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "phase %.*s %.6f %ld\n", static_cast<int>(name.size()), name.data(),
               std::chrono::duration<double>(now - last).count(), usage.ru_maxrss);
  // Taken before the printing, whose time therefore counts towards the next phase.
  last = now;
}

void report_value(std::string_view name, unsigned long long value) {
  if (!enabled) return;
  std::fprintf(stderr, "value %.*s %llu\n", static_cast<int>(name.size()), name.data(), value);
}

}  // namespace neocand
