// What one pass over a file tells before it is read for real: its encoding,
// how many line feeds it holds, and where it can be cut into chunks for
// threads to read side by side.
//
// Chunks end just after a line feed (or at the end of the file), so no
// line crosses two; the first starts at the first byte of the text, after
// the byte-order mark of a UTF-8 file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "input_file.h"

namespace neocand {

struct chunk {
  std::uint64_t begin;
  std::uint64_t end;
};

struct text_layout {
  text_encoding encoding = text_encoding::latin1;
  std::uint64_t start = 0;  // where the text starts: 3 after a byte-order mark, else 0
  std::uint64_t line_feeds = 0;
  utf8_verdict utf8;  // what the file says about UTF-8, for a mixed file's note
  std::vector<chunk> chunks;
};

// About 1 MiB a chunk: enough to make the work of a chunk large beside its
// cost, small enough to share a text of a few megabytes among all cores.
inline constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

// Reads the whole file once, in blocks of `block_bytes` (at least 4), on
// up to `threads` threads.
text_layout survey(const input_file& in, unsigned threads,
                   std::size_t block_bytes = default_chunk_bytes);

// The note for standard error when a file holds UTF-8 but is not valid
// UTF-8, or an empty string.
std::string mixed_encoding_note(const std::string& path, const text_layout& layout);

// Hands out the chunks of a file in order, each read into the caller's
// buffer. Safe to call from several threads at once.
class chunk_reader {
 public:
  chunk_reader(const input_file& in, const text_layout& layout) : in_(in), layout_(layout) {}

  struct piece {
    std::size_t index;       // the chunk's place in the file
    std::string_view bytes;  // its bytes, in the caller's buffer
    bool at_start;           // it starts the text
  };
  // The next chunk, or false when none is left.
  bool next(std::string& buffer, piece& out);

 private:
  const input_file& in_;
  const text_layout& layout_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace neocand
