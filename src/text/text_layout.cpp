#include "text_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "fatal.h"
#include "resource_limits.h"
#include "run_parallel.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

namespace {

constexpr std::size_t survey_piece = std::size_t{64} << 10;

// What the survey learns from one block.
struct block_facts {
  std::uint64_t first_line_feed = no_offset;  // file offset
  std::uint64_t line_feeds = 0;
  utf8_block utf8;
  bool checked = false;  // its UTF-8 was checked
};

std::uint64_t count_line_feeds(const char* p, std::size_t n) {
  std::uint64_t count = 0;
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= n; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    count += static_cast<std::uint64_t>(__builtin_popcount(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))))));
  }
#endif
  for (; k < n; ++k) count += p[k] == '\n';
  return count;
}

// The first line feed at or after `from`, before `to`, read a little at a
// time; no_offset when there is none.
std::uint64_t find_line_feed(const input_file& in, std::uint64_t from, std::uint64_t to,
                             std::string& buffer) {
  std::size_t window = 4096;
  while (from < to) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(window, to - from));
    if (buffer.size() < n) buffer.resize(n);
    in.read_at(from, buffer.data(), n);
    const void* lf = std::memchr(buffer.data(), '\n', n);
    if (lf != nullptr)
      return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer.data());
    from += n;
    window = std::min<std::size_t>(window * 2, std::size_t{1} << 20);
  }
  return no_offset;
}

}  // namespace

std::size_t chunk_bytes_for(std::uint64_t size, unsigned threads) {
  std::uint64_t share = size / (std::uint64_t{threads} * chunks_per_thread);
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(share, smallest_chunk_bytes, default_chunk_bytes));
}

namespace {

// Surveys the block b, of n bytes from `from`: its first line feed, its
// line feeds when counted, and what it says of UTF-8 unless another block
// was found invalid (`invalid`) already.
void survey_block(const input_file& in, std::uint64_t from, std::size_t n, line_feeds count,
                  std::atomic<bool>& invalid, block_facts& f, std::string& buffer) {
  std::uint64_t size = in.size();
  if (invalid.load(std::memory_order_relaxed) && count == line_feeds::ignored) {
    // The file is Latin-1: only where the chunk starts is wanted.
    f.first_line_feed = find_line_feed(in, from, from + n, buffer);
    return;
  }
  // In pieces of a size that stays in the processor's cache, so that the
  // copy costs no second trip to memory (measured: the survey of a 237 MB
  // UTF-8 text 20 ms in 1 MiB pieces, 9 ms in 64 KiB ones). Each piece has
  // up to three bytes more, for a character that starts in it and ends in
  // the next.
  bool checking = !invalid.load(std::memory_order_relaxed);
  unsigned overhang = 0;
  for (std::size_t at = 0; at < n; at += survey_piece) {
    std::size_t piece = std::min(survey_piece, n - at);
    std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece + 3, size - from - at));
    if (buffer.size() < available) buffer.resize(available);
    in.read_at(from + at, buffer.data(), available);
    if (f.first_line_feed == no_offset) {
      const void* lf = std::memchr(buffer.data(), '\n', piece);
      if (lf != nullptr) {
        f.first_line_feed =
            from + at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer.data());
      }
    }
    if (count == line_feeds::counted) f.line_feeds += count_line_feeds(buffer.data(), piece);
    if (!checking) continue;
    utf8_block v = check_utf8(buffer.data(), piece, available);
    auto note_invalid = [&f](std::uint64_t offset) {
      if (offset < f.utf8.first_invalid) f.utf8.first_invalid = offset;
    };
    if (at == 0) {
      f.utf8.skipped = v.skipped;
    } else if (v.skipped > overhang) {
      note_invalid(at + overhang);
    }
    if (v.first_invalid != no_offset) note_invalid(at + v.first_invalid);
    f.utf8.non_ascii = f.utf8.non_ascii || v.non_ascii;
    f.utf8.multibyte = f.utf8.multibyte || v.multibyte;
    overhang = v.overhang;
  }
  if (checking) {
    f.utf8.overhang = overhang;
    f.checked = true;
    if (f.utf8.first_invalid != no_offset) invalid = true;
  }
}

// The chunks: each starts just after the first line feed of a block (or
// of a later one, when a block holds none).
void cut_chunks(text_layout& layout, const std::vector<block_facts>& facts, std::uint64_t size) {
  std::size_t blocks = facts.size();
  std::vector<std::uint64_t> starts = {layout.start};
  std::uint64_t after = no_offset;
  std::vector<std::uint64_t> cut(blocks, no_offset);
  for (std::size_t b = blocks; b-- > 1;) {
    if (facts[b].first_line_feed != no_offset) after = facts[b].first_line_feed + 1;
    cut[b] = after;
  }
  for (std::size_t b = 1; b < blocks; ++b) {
    if (cut[b] != no_offset && cut[b] > starts.back() && cut[b] < size) starts.push_back(cut[b]);
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::uint64_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    if (end > starts[k]) layout.chunks.push_back(chunk{starts[k], end});
  }
}

}  // namespace

text_layout survey(const input_file& in, unsigned threads, line_feeds count,
                   std::size_t block_bytes) {
  text_layout layout;
  std::uint64_t size = in.size();
  if (size == 0) return layout;
  if (block_bytes == 0) block_bytes = chunk_bytes_for(size, threads);
  std::size_t blocks = static_cast<std::size_t>((size + block_bytes - 1) / block_bytes);
  std::vector<block_facts> facts(blocks);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> invalid{false};  // some block is not valid UTF-8
  unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, blocks));
  run_parallel(workers, [&](unsigned) {
    std::string buffer;
    for (std::size_t b = next++; b < blocks; b = next++) {
      std::uint64_t from = std::uint64_t{b} * block_bytes;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, size - from));
      survey_block(in, from, n, count, invalid, facts[b], buffer);
    }
  });

  for (std::size_t b = 0; b < blocks; ++b) {
    if (facts[b].checked) {
      join_utf8(layout.utf8, facts[b].utf8, std::uint64_t{b} * block_bytes);
    } else {
      layout.utf8_exact = false;
    }
    layout.line_feeds += facts[b].line_feeds;
  }
  // A block is left unchecked only once another was found invalid.
  layout.encoding = encoding_of(layout.utf8);
  if (layout.encoding == text_encoding::utf8 && size >= 3) {
    char head[3];
    in.read_at(0, head, 3);
    if (std::string_view(head, 3) == utf8_bom) layout.start = 3;
  }
  cut_chunks(layout, facts, size);
  return layout;
}

std::string mixed_check::note(const input_file& in, const text_layout& layout) const {
  if (layout.encoding != text_encoding::latin1) return "";
  bool seen = seen_;
  if (!seen && suspected_) {
    std::string bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(default_chunk_bytes, in.size())) + 3,
        '\0');
    for (std::uint64_t from = 0; from < in.size() && !seen; from += default_chunk_bytes) {
      std::size_t available = static_cast<std::size_t>(
          std::min<std::uint64_t>(default_chunk_bytes + 3, in.size() - from));
      in.read_at(from, bytes.data(), available);
      seen = holds_utf8_sequence(bytes.data(), available);
    }
  }
  if (!seen) return "";
  std::uint64_t first = layout.utf8.first_invalid;
  if (!layout.utf8_exact) {
    // Where the first invalid sequence is, the file read from its start.
    utf8_verdict v;
    std::string buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(default_chunk_bytes, in.size())) + 3,
        '\0');
    for (std::uint64_t from = 0; from < in.size() && v.first_invalid == no_offset;
         from += default_chunk_bytes) {
      std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(default_chunk_bytes, in.size() - from));
      std::size_t available =
          static_cast<std::size_t>(std::min<std::uint64_t>(n + 3, in.size() - from));
      in.read_at(from, buffer.data(), available);
      join_utf8(v, check_utf8(buffer.data(), n, available), from);
    }
    first = v.first_invalid;
  }
  return reason_line(in.path(), "not valid UTF-8 (the first invalid sequence is at byte " +
                                    std::to_string(first) + "); read as Latin-1");
}

bool chunk_reader::next(std::string& buffer, piece& out) {
  std::size_t k = next_++;
  if (k >= layout_.chunks.size()) return false;
  const chunk& c = layout_.chunks[k];
  std::size_t n = static_cast<std::size_t>(c.end - c.begin);
  if (n > longest_line_read()) throw std::bad_alloc();
  if (buffer.size() < n) buffer.resize(n);
  in_.read_at(c.begin, buffer.data(), n);
  out = piece{k, std::string_view(buffer.data(), n), c.begin == layout_.start};
  return true;
}

}  // namespace neocand
