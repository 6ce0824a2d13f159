// Switches for tests, read from the environment once; a run without them
// behaves as if this file did not exist.
//
//   NEOCAND_TEST_POINT=NAME:kill    at the point NAME the process kills
//                                   itself with SIGKILL
//   NEOCAND_TEST_POINT=NAME:pause   at NAME it says "neocand: paused at
//                                   NAME" on standard error and waits for a
//                                   signal to end it
//   NEOCAND_TEST_POINT=NAME:stop    at NAME it stops itself (SIGSTOP) and
//                                   goes on when continued
//   NEOCAND_TEST_FAULT=NAME         the fault NAME happens (see the callers
//                                   of test_fault)
//   NEOCAND_TEST_MEMORY=BYTES       the memory the reports may take before
//                                   they are sorted in runs
//   NEOCAND_TEST_CORES=N            the process may run on N cores, whatever
//                                   its CPU affinity says
//
// The faults: "threads" (no thread can be started), "scan-memory" (memory
// runs out in the scan), "sort-memory" (not the memory to sort the
// reports at once), "close" (closing a report fails), "record-step-bound"
// (no statement on the record ends within its bound).
#pragma once

#include <cstddef>
#include <string_view>

namespace neocand {

void test_point(std::string_view name);
bool test_fault(std::string_view name);
std::size_t test_memory_budget(std::size_t otherwise);
unsigned test_cores(unsigned otherwise);

}  // namespace neocand
