// How a run ends at its first failure.
//
// Every failure is fatal: the function that meets it calls one of these,
// which throws; `main` prints the message on standard output, the reason
// on standard error, and ends the process with status 1. Messages about
// files start with a tab so that they continue the console line of the
// current phase; reasons read "neocand: FILE: why".
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace neocand {

// A failure whose message is ready to print, line end included, with the
// line that says why for standard error (empty when there is nothing to
// add).
class fatal_error : public std::runtime_error {
 public:
  fatal_error(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The start-up allocations failed; `main` prints "ERROR: out of memory!".
// Any other std::bad_alloc prints "ERROR: out of memory".
struct startup_out_of_memory {};

// "\tERROR: can not <what> file <name>\n", for what = open, create, read,
// write or sort, and the system's reason for `error` (an errno value),
// followed by `context` when it is not empty. A file that cannot be opened
// and whose name starts with '-' gets a second line, a hint that it may
// be a mistyped option.
[[noreturn]] void fatal_file(std::string_view what, std::string_view name, int error,
                             std::string_view context = {});

// The same message, with a cause that neocand found itself.
[[noreturn]] void fatal_file_because(std::string_view what, std::string_view name,
                                     std::string_view cause);

// The same message, with a cause found in `about`, another file than
// `name` (one of its parts, for example).
[[noreturn]] void fatal_file_about(std::string_view what, std::string_view name,
                                   std::string_view about, std::string_view cause);

// "neocand: <name>: <text>\n", or "neocand: <text>\n" without a name.
std::string reason_line(std::string_view name, std::string_view text);

// What a caught failure prints: its message for standard output and the
// reason for standard error. A fatal_error's own; for running out of
// memory (std::bad_alloc, std::length_error) "ERROR: out of memory" and
// what the run was doing, and at start-up "ERROR: out of memory!".
// Anything else is thrown again.
struct failure {
  std::string message;
  std::string reason;
  bool out_of_memory = false;
};
failure failure_of(std::exception_ptr caught);

// What the run is doing, for the reason given when memory runs out: for
// example ("big.dic", "loading the dictionary"). Set by the thread that
// drives the work, for itself.
void set_activity(std::string_view name, std::string_view doing);
std::string out_of_memory_reason();

}  // namespace neocand
