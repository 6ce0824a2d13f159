/*
 * Surveys a file in blocks on several threads, then hands out its chunks. In survey, workers take
 * block numbers from a shared counter and each fills only the facts of its own blocks, so these
 * need no lock. The facts are then joined in file order into the encoding, the line feed count and
 * the chunk bounds. chunk_reader::next takes chunks from that layout through a counter of its own,
 * so the layout must outlive the reader.
 */
#include "text_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "fatal.h"
#include "run_parallel.h"

namespace neocand {

namespace {

// What the survey learns from one block.
struct block_facts {
  std::uint64_t first_line_feed = no_offset;  // file offset
  std::uint64_t line_feeds = 0;
  utf8_block utf8;
};

std::uint64_t count_line_feeds(const char* p, std::size_t n) {
  std::uint64_t count = 0;
  // After a line feed in the last byte, p equals end and memchr over zero bytes returns null,
  // which ends the loop.
  for (const char* end = p + n;;) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) return count;
    ++count;
    p = lf + 1;
  }
}

}  // namespace

text_layout survey(const input_file& in, unsigned threads, std::size_t block_bytes) {
  text_layout layout;
  std::uint64_t size = in.size();
  if (size == 0) return layout;
  std::size_t blocks = static_cast<std::size_t>((size + block_bytes - 1) / block_bytes);
  std::vector<block_facts> facts(blocks);
  std::atomic<std::size_t> next{0};
  unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, blocks));
  run_parallel(workers, [&](unsigned) {
    std::unique_ptr<char[]> buffer(new char[block_bytes + 3]);
    for (std::size_t b = next++; b < blocks; b = next++) {
      std::uint64_t from = std::uint64_t{b} * block_bytes;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, size - from));
      // Up to three bytes more, for a character that starts in this block
      // and ends in the next.
      std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(n + 3, size - from));
      in.read_at(from, buffer.get(), available);
      block_facts& f = facts[b];
      const void* lf = std::memchr(buffer.get(), '\n', n);
      if (lf != nullptr) {
        f.first_line_feed =
            from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer.get());
        f.line_feeds = count_line_feeds(buffer.get(), n);
      }
      f.utf8 = check_utf8(buffer.get(), n, available);
    }
  });

  for (std::size_t b = 0; b < blocks; ++b) {
    join_utf8(layout.utf8, facts[b].utf8, std::uint64_t{b} * block_bytes);
    layout.line_feeds += facts[b].line_feeds;
  }
  layout.encoding = encoding_of(layout.utf8);
  if (layout.encoding == text_encoding::utf8 && size >= 3) {
    char head[3];
    in.read_at(0, head, 3);
    if (std::string_view(head, 3) == utf8_bom) layout.start = 3;
  }

  // A chunk starts just after the first line feed of a block (or of a
  // later one, when a block holds none).
  std::vector<std::uint64_t> starts = {layout.start};
  std::uint64_t after = no_offset;
  std::vector<std::uint64_t> cut(blocks, no_offset);
  // Backwards, so that a block without a line feed takes the nearest cut after it. Block 0 is left
  // out, since the first chunk starts at layout.start.
  for (std::size_t b = blocks; b-- > 1;) {
    if (facts[b].first_line_feed != no_offset) after = facts[b].first_line_feed + 1;
    cut[b] = after;
  }
  for (std::size_t b = 1; b < blocks; ++b) {
    // With 10-byte blocks, 30 bytes and first line feeds at 4, none and 25, cut[1] and cut[2] are
    // both 26; the second is dropped and the chunks are 0-26 and 26-30. A cut at `size`, after a
    // final line feed, would start an empty chunk.
    if (cut[b] != no_offset && cut[b] > starts.back() && cut[b] < size) starts.push_back(cut[b]);
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::uint64_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    // A file that is only a byte-order mark has its start equal to size and gets no chunk.
    if (end > starts[k]) layout.chunks.push_back(chunk{starts[k], end});
  }
  return layout;
}

std::string mixed_encoding_note(const std::string& path, const text_layout& layout) {
  if (!is_mixed(layout.utf8)) return "";
  return reason_line(path, "not valid UTF-8 (the first invalid sequence is at byte " +
                               std::to_string(layout.utf8.first_invalid) + "); read as Latin-1");
}

bool chunk_reader::next(std::string& buffer, piece& out) {
  std::size_t k = next_++;
  if (k >= layout_.chunks.size()) return false;
  const chunk& c = layout_.chunks[k];
  std::size_t n = static_cast<std::size_t>(c.end - c.begin);
  // The buffer only grows, so it may be longer than this chunk; the view is cut to n.
  if (buffer.size() < n) buffer.resize(n);
  in_.read_at(c.begin, buffer.data(), n);
  out = piece{k, std::string_view(buffer.data(), n), c.begin == layout_.start};
  return true;
}

}  // namespace neocand
