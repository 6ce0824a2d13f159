// Phase timings for benchmarks: with NEOCAND_TIMINGS set in the environment,
// each phase's wall time goes to standard error as "phase NAME SECONDS
// PEAK_RSS_KB", the last being this process's peak resident set so far.
// Without it nothing is measured or printed.
#pragma once

#include <string_view>

namespace neocand {

// Ends the phase that started at the previous call (or at start-up) and
// reports it under `name`.
void phase_done(std::string_view name);

// Reports a measured quantity as "value NAME NUMBER".
void report_value(std::string_view name, unsigned long long value);

}  // namespace neocand
