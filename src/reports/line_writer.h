// Writing sorted lines into a file, each followed by a line feed, on
// several threads: each writes a contiguous share at its own offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "files.h"
#include "line_store.h"

namespace neocand {

// The bytes the lines take in a file, line feeds included.
std::uint64_t bytes_of(const line_entries& lines);

// Writes the lines in order at `offset` of the open file `fd`, on up to
// `threads` threads. Returns 0, or the errno of the first failed write.
int write_lines(int fd, std::uint64_t offset, const line_entries& lines, unsigned threads);

// Adds `line` and its line feed to the `used` bytes of `buffer` (of
// `capacity` bytes), handing what it holds to `flush(data, size)` first
// when they would not fit. A line longer than the buffer goes to `flush`
// directly.
template <class Flush>
void buffer_line(char* buffer, std::size_t capacity, std::size_t& used, std::string_view line,
                 Flush&& flush) {
  if (used + line.size() + 1 > capacity) {
    flush(buffer, used);
    used = 0;
  }
  if (line.size() + 1 > capacity) {
    flush(line.data(), line.size());
    flush("\n", 1);
    return;
  }
  std::memcpy(buffer + used, line.data(), line.size());
  used += line.size();
  buffer[used++] = '\n';
}

}  // namespace neocand
