// Marking the word bytes of a line and folding it, up to 64 bytes at a
// time, in Latin-1 or in UTF-8. A token is then a maximal run of marked
// bytes, and the folded line holds each token's folded form at the token's
// own place: folding never changes a character's length in either
// encoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "language_res.h"
#include "word_rules.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

namespace detail {

#ifdef __SSE2__
// Sixteen ASCII bytes: folds them to out and returns the mask of the word
// bytes among them. Comparisons and masks instead of sixteen table loads
// (measured: 5% of the scan on the benchmark corpus).
inline unsigned fold_and_mark_ascii16(__m128i x, char* out) {
  __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
  __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
  __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)),
                                _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
  __m128i word = _mm_or_si128(_mm_or_si128(alpha, digit), hyphen);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
  return static_cast<unsigned>(_mm_movemask_epi8(word));
}
#endif

}  // namespace detail

// Latin-1: folds `count` bytes (at most 64) of `in` into `out` and returns
// the mask of the word characters among them (bit k for byte k).
inline std::uint64_t fold_and_mark(const char* in, char* out, std::size_t count) {
  std::uint64_t mask = 0;
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= count; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    if (_mm_movemask_epi8(x) == 0) {
      mask |= std::uint64_t{detail::fold_and_mark_ascii16(x, out + k)} << k;
      continue;
    }
    for (std::size_t j = k; j < k + 16; ++j) {
      unsigned char c = static_cast<unsigned char>(in[j]);
      out[j] = fold_table[c];
      mask |= std::uint64_t{letter_table[c]} << j;
    }
  }
#endif
  for (; k < count; ++k) {
    unsigned char c = static_cast<unsigned char>(in[k]);
    out[k] = fold_table[c];
    mask |= std::uint64_t{letter_table[c]} << k;
  }
  return mask;
}

// UTF-8: the same for `count` bytes (at most 64) of a line of which
// `available` bytes (at least count) are readable from `in`. A word
// character outside ASCII is two bytes, C2 or C3 and a continuation byte,
// both marked. One that starts at the last of the `count` bytes is folded
// whole and its second mark is left in `carry`, which the next call takes:
// its first byte is then already folded. Bytes that do not form a word
// character, invalid ones included, are copied as they are.
inline std::uint64_t fold_and_mark_utf8(const char* in, char* out, std::size_t count,
                                        std::size_t available, bool& carry) {
  std::uint64_t mask = 0;
  std::size_t k = 0;
  if (carry) {
    mask = 1;
    k = 1;
    carry = false;
  }
  auto one = [&](std::size_t at) -> std::size_t {
    unsigned char c = static_cast<unsigned char>(in[at]);
    if (c < 0x80) {
      out[at] = fold_table[c];
      mask |= std::uint64_t{letter_table[c]} << at;
      return 1;
    }
    if ((c == 0xC2 || c == 0xC3) && at + 1 < available) {
      unsigned char d = static_cast<unsigned char>(in[at + 1]);
      if ((d & 0xC0) == 0x80) {
        unsigned char latin1 = static_cast<unsigned char>(((c & 0x03) << 6) | (d & 0x3F));
        out[at] = static_cast<char>(c);
        out[at + 1] = static_cast<char>(0x80 | (fold_table[latin1] & 0x3F));
        if (letter_table[latin1]) {
          mask |= std::uint64_t{1} << at;
          if (at + 1 < count) {
            mask |= std::uint64_t{1} << (at + 1);
          } else {
            carry = true;
          }
        }
        return 2;
      }
    }
    out[at] = static_cast<char>(c);
    return 1;
  };
#ifdef __SSE2__
  while (k + 16 <= count) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    if (_mm_movemask_epi8(x) == 0) {
      mask |= std::uint64_t{detail::fold_and_mark_ascii16(x, out + k)} << k;
      k += 16;
      continue;
    }
    for (std::size_t end = k + 16; k < end;) k += one(k);
  }
#endif
  while (k < count) k += one(k);
  return mask;
}

}  // namespace neocand
