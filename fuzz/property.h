// A property that a fuzz target checks: when it does not hold, the target
// says which and aborts, which the fuzzer reports as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}
