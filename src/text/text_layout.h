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
  std::uint64_t start = 0;       // where the text starts: 3 after a byte-order mark, else 0
  std::uint64_t line_feeds = 0;  // when they were counted
  // What the file says about UTF-8. Once a file is known not to be UTF-8
  // the rest of it is not checked, and then this is not exact: see
  // mixed_check.
  utf8_verdict utf8;
  bool utf8_exact = true;
  std::vector<chunk> chunks;
};

enum class line_feeds { ignored, counted };

// At most 1 MiB a chunk, and at least 64 KiB: enough to make the work of a
// chunk large beside its cost, small enough that a file of a few megabytes
// still gives every thread a few chunks.
inline constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;
inline constexpr std::size_t smallest_chunk_bytes = std::size_t{64} << 10;
inline constexpr std::size_t chunks_per_thread = 4;

// The chunk size for a file of `size` bytes read on `threads` threads.
std::size_t chunk_bytes_for(std::uint64_t size, unsigned threads);

// Reads the file once, in blocks of `block_bytes` (at least 4; by default
// chunk_bytes_for the file), on up to `threads` threads. After the first
// invalid UTF-8 sequence it meets, it only looks for the line feeds it
// needs (reading little of a Latin-1 file).
text_layout survey(const input_file& in, unsigned threads, line_feeds count = line_feeds::ignored,
                   std::size_t block_bytes = 0);

// Whether a file read as Latin-1 holds UTF-8 sequences: the readers of its
// chunks look at each (which costs little: the bytes are at hand), or tell
// when they saw what may be one; at the end the note for standard error is
// made.
class mixed_check {
 public:
  explicit mixed_check(const text_layout& layout)
      : needed_(layout.encoding == text_encoding::latin1 && !layout.utf8_exact &&
                !layout.utf8.multibyte),
        seen_(layout.utf8.multibyte) {}
  // May be called from several threads at once.
  void look_at(std::string_view chunk_bytes) {
    if (needed_ && !seen_.load(std::memory_order_relaxed) &&
        holds_utf8_sequence(chunk_bytes.data(), chunk_bytes.size())) {
      seen_ = true;
    }
  }
  // A reader saw what may be a UTF-8 sequence: the note looks at the whole
  // file.
  void suspect() { suspected_ = needed_; }
  // The note when the file holds UTF-8 but is not valid UTF-8, else an
  // empty string.
  std::string note(const input_file& in, const text_layout& layout) const;

 private:
  bool needed_;
  std::atomic<bool> seen_;
  bool suspected_ = false;
};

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
