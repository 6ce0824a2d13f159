// Switches for tests, read from the environment once, by neocand-testing
// only: that binary is built from the same code as neocand with this file
// compiled with NEOCAND_TEST_SWITCHES. In neocand a point does nothing, a
// fault never happens and the memory budget is the one given, and no
// NEOCAND_TEST_* variable is read.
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
// reports at once), "close" (closing a report fails), "place-summary",
// "place-table" and "place-list" (the rename that puts that report in
// place fails, EIO), "corpus-summary-write" (writing a corpus summary
// fails, ENOSPC), "record-step-bound" (no statement on the record ends
// within its bound), "record-text" (in a corpus run, the rows of a text
// whose name starts with "fail" break a constraint of the record).
//
// A fault takes the place of the result it fakes, so that the result goes
// through the code that checks the real one: a check removed is seen by
// the fault's test.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace neocand {

void test_point(std::string_view name);
bool test_fault(std::string_view name);
std::size_t test_memory_budget(std::size_t otherwise);
unsigned test_cores(unsigned otherwise);

// The `result` of a call that sets errno when it fails, already made (a
// close frees its descriptor whatever it gives); under the fault NAME,
// -1 with errno set to `error` in its place.
inline int test_result(std::string_view fault, int result, int error) {
  if (!test_fault(fault)) return result;
  errno = error;
  return -1;
}

// What `call` gives (a call that sets errno when it fails); under the
// fault NAME, -1 with errno set to `error`, and the call is not made.
template <class Call>
int test_call(std::string_view fault, int error, Call&& call) {
  if (!test_fault(fault)) return call();
  errno = error;
  return -1;
}

}  // namespace neocand
