/*
 * Serialises console output from several threads under one lock, so that texts and dots do not
 * mix.
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace neocand {

namespace {
std::mutex console_lock;
}

void say(std::string_view text) {
  std::lock_guard<std::mutex> hold(console_lock);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void warn(std::string_view line) {
  if (line.empty()) return;
  std::lock_guard<std::mutex> hold(console_lock);
  // Pending standard output goes first, to keep the order on a shared terminal.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void progress::add(std::uint64_t count) {
  if (count == 0) return;
  std::uint64_t before = count_.fetch_add(count);
  // Counts the multiples of per_ just passed: from 250 to 430 with per_ 100 gives 4 - 2 = 2 dots.
  std::uint64_t dots = (before + count) / per_ - before / per_;
  if (dots == 0) return;
  std::lock_guard<std::mutex> hold(console_lock);
  for (std::uint64_t k = 0; k < dots; ++k) std::fputc('.', stdout);
  std::fflush(stdout);
}

}  // namespace neocand
