#include "line_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "run_parallel.h"

namespace neocand {

namespace {

// Fewer lines than this are written by one thread; each thread copies its
// lines into a buffer of `buffer_bytes` before writing it.
constexpr std::size_t parallel_minimum = 100000;
constexpr std::size_t buffer_bytes = std::size_t{1} << 20;

}  // namespace

std::uint64_t bytes_of(const line_entries& lines) {
  std::uint64_t total = 0;
  for (const line_entry& e : lines) total += line_of(e).size() + 1;
  return total;
}

int write_lines(int fd, std::uint64_t offset, const line_entries& lines, unsigned threads) {
  std::size_t n = lines.size();
  if (n < parallel_minimum || threads < 1) threads = 1;
  std::vector<std::size_t> first(threads + 1);
  for (unsigned t = 0; t <= threads; ++t) first[t] = t * n / threads;
  std::vector<std::uint64_t> at(threads + 1, offset);
  run_parallel(threads, [&](unsigned t) {
    std::uint64_t bytes = 0;
    for (std::size_t k = first[t]; k < first[t + 1]; ++k) bytes += line_of(lines[k]).size() + 1;
    at[t + 1] = bytes;
  });
  for (unsigned t = 0; t < threads; ++t) at[t + 1] += at[t];
  std::atomic<int> failure{0};
  run_parallel(threads, [&](unsigned t) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[buffer_bytes]);
    if (!buffer) {
      int none = 0;
      failure.compare_exchange_strong(none, ENOMEM);
      return;
    }
    std::uint64_t where = at[t];
    std::size_t used = 0;
    auto flush = [&](const char* data, std::size_t size) {
      if (failure != 0) return;
      int error = write_at(fd, where, data, size);
      int none = 0;
      if (error != 0) failure.compare_exchange_strong(none, error);
      where += size;
    };
    for (std::size_t k = first[t]; k < first[t + 1] && failure == 0; ++k) {
      // The lines lie all over memory: the ones a few places on are asked
      // for while this one is copied.
      if (k + 8 < first[t + 1])
        __builtin_prefetch(reinterpret_cast<const char*>(lines[k + 8].place >> 16));
      buffer_line(buffer.get(), buffer_bytes, used, line_of(lines[k]), flush);
    }
    flush(buffer.get(), used);
  });
  return failure;
}

}  // namespace neocand
