// The run's console: phase lines, progress dots and the summary on
// standard output; notes and reasons on standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace neocand {

void say(std::string_view text);

// Says `text`, whole lines, and writes them out at once: an interrupt
// that comes meanwhile waits until they are out, so that standard output,
// a file or a pipe, never ends in a line cut short.
void say_lines(std::string_view text);

// Called by an interrupt before it ends the run: waits (a second at most,
// for an output that is not read) until no one is writing to the console,
// and keeps it so.
void stop_console();

// Writes out what standard output holds; returns 0, or the errno of the
// first write to it that failed (a closed pipe, a full disk) at any time.
int finish_console();

// A line for standard error (nothing when it is empty).
void warn(std::string_view line);

// A status line on standard error when it is a terminal (nothing
// otherwise), drawn over the last one; the next line of the console, or
// clear_status, erases it.
void show_status(std::string_view line);
void clear_status();

// Progress dots: one each time the count passes a multiple of `per`,
// shown at once; none when `per` is 0. Threads may add to it at the same
// time.
class progress {
 public:
  explicit progress(std::uint64_t per) : per_(per) {}
  void add(std::uint64_t count);

 private:
  std::uint64_t per_;
  std::atomic<std::uint64_t> count_{0};
};

}  // namespace neocand
