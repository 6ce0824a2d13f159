// Running work on the cores this process may use.
#pragma once

#include <functional>

namespace neocand {

// The number of cores the process may run on (its CPU affinity), at least
// 1, and no more threads than an address-space limit leaves room for.
unsigned usable_cores();

// Runs work(t) for t = 0..count-1, each on its own thread where one can be
// started (the rest on the calling thread), and waits for all of them. The
// first exception a share throws is thrown again once all have ended.
void run_parallel(unsigned count, const std::function<void(unsigned)>& work);

}  // namespace neocand
