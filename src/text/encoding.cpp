#include "encoding.h"

#include "composition.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

namespace {

inline bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the valid sequence that starts at s, of which n bytes can
// be read; 0 when it is not valid (an overlong form, a surrogate, a code
// point above U+10FFFF, a missing or stray continuation byte).
std::size_t sequence_length(const unsigned char* s, std::size_t n) {
  unsigned c = s[0];
  if (c < 0xC2) return 0;
  if (c < 0xE0) return n >= 2 && continuation(s[1]) ? 2 : 0;
  if (c < 0xF0) {
    if (n < 3) return 0;
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return s[1] >= lo && s[1] <= hi && continuation(s[2]) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (n < 4) return 0;
    unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return s[1] >= lo && s[1] <= hi && continuation(s[2]) && continuation(s[3]) ? 4 : 0;
  }
  return 0;
}

}  // namespace

utf8_block check_utf8(const char* data, std::size_t size, std::size_t available) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  utf8_block r;
  std::size_t k = 0;
  while (k < size && k < 3 && continuation(p[k])) ++k;
  r.skipped = static_cast<unsigned>(k);
  r.non_ascii = k > 0;
  while (k < size) {
#ifdef __SSE2__
    // Sixteen bytes at a time while they are ASCII or two-byte sequences
    // (C2-DF and a continuation byte): most of a Portuguese text. A group
    // with anything else goes byte by byte below. A sequence that starts
    // at the sixteenth byte has its continuation, checked here, skipped at
    // the start of the next group.
    bool carry = false;
    while (k + 16 <= size && k + 17 <= available) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      unsigned high = static_cast<unsigned>(_mm_movemask_epi8(x));
      if (high == 0 && !carry) {
        k += 16;
        continue;
      }
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
      __m128i from_c2 = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
      __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(from_c2, _mm_set1_epi8(0x1D)), from_c2);
      auto is_continuation = [](__m128i v) {
        return _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                              _mm_set1_epi8(static_cast<char>(0x80)));
      };
      unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
      unsigned conts = static_cast<unsigned>(_mm_movemask_epi8(is_continuation(x)));
      unsigned followed = static_cast<unsigned>(_mm_movemask_epi8(is_continuation(next)));
      unsigned expected = ((leads << 1) | (carry ? 1u : 0u)) & 0xFFFF;
      if ((leads & ~followed) != 0 || conts != expected || high != (leads | conts)) break;
      if (leads != 0) r.multibyte = true;
      r.non_ascii = true;
      carry = (leads >> 15) & 1;
      k += 16;
    }
    if (carry) ++k;  // the continuation of the last group's last sequence
    if (k >= size) break;
#endif
    if (p[k] < 0x80) {
      ++k;
      continue;
    }
    r.non_ascii = true;
    std::size_t len = sequence_length(p + k, available - k);
    if (len == 0) {
      if (r.first_invalid == no_offset) r.first_invalid = k;
      // Nothing more to learn: the file is not UTF-8 and holds UTF-8.
      if (r.multibyte) return r;
      ++k;
      continue;
    }
    r.multibyte = true;
    if (r.first_invalid != no_offset) return r;
    k += len;
  }
  r.overhang = k > size ? static_cast<unsigned>(k - size) : 0;
  return r;
}

bool holds_utf8_sequence(const char* data, std::size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  std::size_t k = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time, looking for a lead byte (C2 to F4) followed by
  // a continuation byte; only those places are checked in full.
  for (; k + 17 <= size; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(x) == 0) continue;  // ASCII: no lead byte
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    __m128i from_c2 = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
    __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(from_c2, _mm_set1_epi8(0x32)), from_c2);
    __m128i follow = _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                                    _mm_set1_epi8(static_cast<char>(0x80)));
    unsigned places = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lead, follow)));
    while (places != 0) {
      std::size_t at = k + static_cast<std::size_t>(__builtin_ctz(places));
      if (sequence_length(p + at, size - at) != 0) return true;
      places &= places - 1;
    }
  }
#endif
  for (; k < size; ++k) {
    if (p[k] >= 0xC2 && sequence_length(p + k, size - k) != 0) return true;
  }
  return false;
}

void join_utf8(utf8_verdict& done, const utf8_block& next, std::uint64_t next_start) {
  auto note_invalid = [&done](std::uint64_t at) {
    if (at < done.first_invalid) done.first_invalid = at;
  };
  // Continuation bytes that the previous sequence did not take are stray.
  if (next.skipped > done.overhang) note_invalid(next_start + done.overhang);
  if (next.first_invalid != no_offset) note_invalid(next_start + next.first_invalid);
  done.non_ascii = done.non_ascii || next.non_ascii;
  done.multibyte = done.multibyte || next.multibyte;
  done.overhang = next.overhang;
}

bool utf8_to_latin1(std::string_view utf8, std::string& out) {
  out.clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t n = utf8.size();
  for (std::size_t k = 0; k < n; ++k) {
    unsigned c = p[k];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && k + 1 < n) {
      out.push_back(latin1_of_pair(c, static_cast<unsigned char>(p[++k])));
    } else {
      // A combining mark composes with the letter before it, alone.
      const char* at = utf8.data() + k;
      int mark = mark_at(at, n - k);
      char composed = mark >= 0 && !out.empty() ? compose_mark(out.back(), mark) : 0;
      if (composed == 0 || mark_at(at + 2, n - k - 2) >= 0) return false;
      out.back() = composed;
      ++k;
    }
  }
  return true;
}

void append_utf8(std::string_view latin1, std::string& out) {
  for (char ch : latin1) {
    unsigned c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::string in_encoding(std::string_view latin1, text_encoding encoding) {
  if (encoding == text_encoding::latin1) return std::string(latin1);
  std::string out;
  append_utf8(latin1, out);
  return out;
}

std::string to_utf8(std::string_view text, text_encoding encoding) {
  if (encoding == text_encoding::utf8) return std::string(text);
  std::string out;
  append_utf8(text, out);
  return out;
}

void append_in_utf8(std::string& out, std::string_view text, text_encoding encoding) {
  if (encoding == text_encoding::utf8) {
    out += text;
  } else {
    append_utf8(text, out);
  }
}

std::string as_utf8(std::string_view text) {
  utf8_block b = check_utf8(text.data(), text.size(), text.size());
  if (b.first_invalid == no_offset) return std::string(text);
  std::string out;
  append_utf8(text, out);
  return out;
}

std::string latin1_or_as_is(std::string_view utf8) {
  std::string out;
  if (!utf8_to_latin1(utf8, out)) return std::string(utf8);
  return out;
}

}  // namespace neocand
