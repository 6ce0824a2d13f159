// How a run ends at its first failure.
//
// Every failure is fatal: the function that meets it calls one of these,
// which throws; `main` prints the message on standard output and ends the
// process with status 1. Messages about files start with a tab so that they
// continue the console line of the current phase.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace neocand {

// A failure whose message is ready to print, line end included.
class fatal_error : public std::runtime_error {
 public:
  explicit fatal_error(const std::string& message) : std::runtime_error(message) {}
};

// The start-up allocations failed; `main` prints "ERROR: out of memory!".
// Any other std::bad_alloc prints "ERROR: out of memory".
struct startup_out_of_memory {};

[[noreturn]] void fatal(std::string_view message);

// "\tERROR: can not <what> file <name>\n", for what = open, create, read,
// write or sort.
[[noreturn]] void fatal_file(std::string_view what, std::string_view name);

}  // namespace neocand
