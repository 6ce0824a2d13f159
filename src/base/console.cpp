/*
 * Puts the output of several threads on standard output and standard error in turn, under one
 * lock. A status line on the terminal is erased before other lines are written over it. The first
 * failed write to standard output is remembered and handed back by finish_console.
 */
#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace neocand {

namespace {
// Not recursive: erase_status and note_failure take no lock themselves and count on the caller
// holding it. Timed, so that stop_console can give up waiting.
std::timed_mutex console_lock;
// The errno of the first failed write to standard output.
int console_error = 0;

// Whether a status line stands on the terminal.
bool status_drawn = false;
const bool status_wanted = ::isatty(STDERR_FILENO) == 1;

void erase_status() {
  if (!status_drawn) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  status_drawn = false;
}

// Call it right after the failed write, while errno is still that write's; EIO stands in when
// errno is 0, so a failure never reads as success.
void note_failure() {
  if (console_error == 0 && std::ferror(stdout)) console_error = errno != 0 ? errno : EIO;
}
}  // namespace

void say(std::string_view text) {
  std::lock_guard<std::timed_mutex> hold(console_lock);
  erase_status();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
}

void say_lines(std::string_view text) {
  std::lock_guard<std::timed_mutex> hold(console_lock);
  erase_status();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_failure();
  if (std::fflush(stdout) != 0) note_failure();
}

void stop_console() {
  // Never given back: the process ends.
  (void)console_lock.try_lock_for(std::chrono::seconds(1));
}

void show_status(std::string_view line) {
  if (!status_wanted) return;
  std::lock_guard<std::timed_mutex> hold(console_lock);
  if (std::fflush(stdout) != 0) note_failure();
  std::fputs("\r\033[K", stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  status_drawn = true;
}

void clear_status() {
  std::lock_guard<std::timed_mutex> hold(console_lock);
  erase_status();
}

int finish_console() {
  std::lock_guard<std::timed_mutex> hold(console_lock);
  if (std::fflush(stdout) != 0) note_failure();
  // Catches a failure that left only the stream's error flag, such as an unchecked fputc in
  // progress::add.
  note_failure();
  return console_error;
}

void warn(std::string_view line) {
  if (line.empty()) return;
  std::lock_guard<std::timed_mutex> hold(console_lock);
  erase_status();
  if (std::fflush(stdout) != 0) note_failure();
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void progress::add(std::uint64_t count) {
  if (count == 0 || per_ == 0) return;
  // Each caller gets its own stretch of the count, so no multiple is dotted twice. With per_ 100,
  // before 250 and count 180, 430 / 100 - 250 / 100 = 4 - 2 gives two dots, for 300 and 400.
  std::uint64_t before = count_.fetch_add(count);
  std::uint64_t dots = (before + count) / per_ - before / per_;
  if (dots == 0) return;
  std::lock_guard<std::timed_mutex> hold(console_lock);
  for (std::uint64_t k = 0; k < dots; ++k) std::fputc('.', stdout);
  if (std::fflush(stdout) != 0) note_failure();
}

}  // namespace neocand
