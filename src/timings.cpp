/*
 * When NEOCAND_TIMINGS is set, prints to standard error the seconds since the previous phase
 * ended, or since start-up for the first; `last` is shared without a lock, so calls must not
 * overlap.
 */
#include "timings.h"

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
  std::fprintf(stderr, "phase %.*s %.6f\n", static_cast<int>(name.size()), name.data(),
               std::chrono::duration<double>(now - last).count());
  last = now;
}

}  // namespace neocand
