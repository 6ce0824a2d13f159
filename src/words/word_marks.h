// Marking the word bytes of a line and folding it, up to 64 bytes at a
// time, in Latin-1 or in UTF-8. A token is then a maximal run of marked
// bytes, and the folded line holds each token's folded form at the token's
// own place: folding never changes a character's length in either
// encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encoding.h"
#include "language_res.h"
#include "word_rules.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

namespace detail {

#ifdef __SSE2__
// Among sixteen bytes, the ASCII word bytes (letters, digits, the hyphen)
// and the capitals A-Z; bytes of 0x80 or more are neither.
inline __m128i ascii_words(__m128i x, __m128i& capitals) {
  __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
  __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
  __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
  capitals = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)),
                           _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
  return _mm_or_si128(_mm_or_si128(alpha, digit), hyphen);
}

// Sixteen ASCII bytes: folds them to out and returns the mask of the word
// bytes among them, with comparisons and masks instead of sixteen table
// loads. With the next function, measured on one core against table
// lookups for every byte: the scan of the benchmark corpus without
// candidates 7% faster, the noise being about 5%.
inline unsigned fold_and_mark_ascii16(__m128i x, char* out) {
  __m128i upper;
  __m128i word = ascii_words(x, upper);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
  return static_cast<unsigned>(_mm_movemask_epi8(word));
}

// The word characters among sixteen bytes of 0x80 or more, read as Latin-1
// (0 for the others), and the capitals among them. In C0-FF, clearing bit
// 5 maps the small letters onto the capitals: a word character is then one
// of C0-DC but C5, C6, D0, D7 and D8; besides, AA and B0.
inline __m128i latin1_high_words(__m128i x, __m128i& capitals) {
  __m128i top = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xC0))),
                               _mm_set1_epi8(static_cast<char>(0xC0)));
  __m128i u = _mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xDF)));
  // Signed, C0-DF are -64..-33: u up to DC is u < -35.
  __m128i in_range = _mm_cmplt_epi8(u, _mm_set1_epi8(static_cast<char>(0xDD)));
  __m128i outside = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(u, _mm_set1_epi8(static_cast<char>(0xC5))),
                   _mm_cmpeq_epi8(u, _mm_set1_epi8(static_cast<char>(0xC6)))),
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(u, _mm_set1_epi8(static_cast<char>(0xD0))),
                                _mm_cmpeq_epi8(u, _mm_set1_epi8(static_cast<char>(0xD7)))),
                   _mm_cmpeq_epi8(u, _mm_set1_epi8(static_cast<char>(0xD8)))));
  __m128i letters = _mm_andnot_si128(outside, _mm_and_si128(top, in_range));
  capitals = _mm_andnot_si128(
      _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x20)), letters);
  __m128i signs = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xAA))),
                               _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xB0))));
  return _mm_or_si128(letters, signs);
}

// Sixteen Latin-1 bytes, any of them: folded to out, the mask of the word
// bytes returned. A third of the groups of a Portuguese text hold an
// accented letter (measured on one core: the scan without candidates 11%
// faster than with table lookups for those groups).
inline unsigned fold_and_mark_latin1_16(__m128i x, char* out) {
  __m128i upper;
  __m128i ascii = ascii_words(x, upper);
  __m128i high_capitals;
  __m128i high = latin1_high_words(x, high_capitals);
  __m128i word = _mm_or_si128(ascii, high);
  __m128i fold = _mm_and_si128(_mm_or_si128(upper, high_capitals), _mm_set1_epi8(0x20));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(x, fold));
  return static_cast<unsigned>(_mm_movemask_epi8(word));
}
#endif

}  // namespace detail

// Latin-1: folds `count` bytes (at most 64) of `in` into `out` and returns
// the mask of the word characters among them (bit k for byte k);
// `available` bytes (at least count) can be read from `in`. Sets
// `maybe_utf8` when a byte from C2 to F4 is followed by one from 80 to BF,
// as in UTF-8: the scan looks out for these for the note on a file that
// holds UTF-8.
inline std::uint64_t fold_and_mark(const char* in, char* out, std::size_t count,
                                   std::size_t available, bool& maybe_utf8) {
  std::uint64_t mask = 0;
  std::size_t k = 0;
#ifdef __SSE2__
  auto sixteen = [&maybe_utf8](__m128i x, __m128i next, char* to) {
    if (_mm_movemask_epi8(x) == 0) return detail::fold_and_mark_ascii16(x, to);
    __m128i from_c2 = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
    __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(from_c2, _mm_set1_epi8(0x32)), from_c2);
    __m128i follow = _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                                    _mm_set1_epi8(static_cast<char>(0x80)));
    if (_mm_movemask_epi8(_mm_and_si128(lead, follow)) != 0) maybe_utf8 = true;
    return detail::fold_and_mark_latin1_16(x, to);
  };
  for (; k + 16 <= count && k + 17 <= available; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 1));
    mask |= std::uint64_t{sixteen(x, next, out + k)} << k;
  }
  for (; k < count; k += 16) {
    // The last bytes of a line, through a copy padded with NULs (not word
    // bytes): every byte goes the same way.
    std::size_t rest = count - k < 16 ? count - k : 16;
    std::size_t readable = available - k < 17 ? available - k : 17;
    alignas(16) char padded[32] = {};
    char folded[16];
    std::memcpy(padded, in + k, readable);
    unsigned word = sixteen(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 1)), folded);
    std::memcpy(out + k, folded, rest);
    mask |= std::uint64_t{rest == 16 ? word : word & ((1u << rest) - 1)} << k;
  }
#else
  for (; k < count; ++k) {
    unsigned char c = static_cast<unsigned char>(in[k]);
    out[k] = fold_table[c];
    mask |= std::uint64_t{letter_table[c]} << k;
    unsigned char d = k + 1 < available ? static_cast<unsigned char>(in[k + 1]) : 0;
    if (c >= 0xC2 && c <= 0xF4 && (d & 0xC0) == 0x80) maybe_utf8 = true;
  }
#endif
  return mask;
}

inline std::uint64_t fold_and_mark(const char* in, char* out, std::size_t count) {
  bool maybe_utf8 = false;
  return fold_and_mark(in, out, count, count, maybe_utf8);
}

// What passes from one group of bytes of a UTF-8 line to the next: the
// group ended with the first byte of a word character, so the next one
// starts with its second, to be marked and, for a capital, folded.
struct utf8_carry {
  bool word = false;
  bool capital = false;
};

namespace detail {

#ifdef __SSE2__
// Sixteen bytes of a UTF-8 line and the sixteen after the first of them:
// folds the first sixteen to out and returns their word mask. A word
// character outside ASCII is C2 AA, C2 B0 or C3 and a second byte whose
// Latin-1 value (the byte plus 0x40) is a letter. `leads` and `capitals`
// get the places of the first bytes of such characters, and of those of
// capitals; a second byte past the sixteenth is the caller's to mark.
inline unsigned fold_and_mark_utf8_16(__m128i x, __m128i next, char* out, unsigned& leads,
                                      unsigned& capitals) {
  __m128i upper;
  __m128i ascii = ascii_words(x, upper);
  __m128i follows = _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                                   _mm_set1_epi8(static_cast<char>(0x80)));
  __m128i c3 = _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC3))), follows);
  __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
  __m128i letter_capitals;
  __m128i letters = latin1_high_words(_mm_add_epi8(next, _mm_set1_epi8(0x40)), letter_capitals);
  __m128i signs = _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(0xAA))),
                               _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(0xB0))));
  __m128i lead = _mm_or_si128(_mm_and_si128(c3, letters), _mm_and_si128(c2, signs));
  __m128i fold = _mm_and_si128(c3, letter_capitals);
  // A lead's second byte is one place further.
  __m128i word = _mm_or_si128(ascii, _mm_or_si128(lead, _mm_slli_si128(lead, 1)));
  __m128i add = _mm_and_si128(_mm_or_si128(upper, _mm_slli_si128(fold, 1)), _mm_set1_epi8(0x20));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(x, add));
  leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  capitals = static_cast<unsigned>(_mm_movemask_epi8(fold));
  return static_cast<unsigned>(_mm_movemask_epi8(word));
}
#endif

}  // namespace detail

// UTF-8: the same for `count` bytes (at most 64) of a line of which
// `available` bytes (at least count) are readable from `in`. A word
// character outside ASCII is two bytes, both marked; one that starts at the
// last of the `count` bytes leaves its second byte to the next call, in
// `carry`. Bytes that do not form a word character, invalid ones included,
// are copied as they are.
[[gnu::always_inline]] inline std::uint64_t fold_and_mark_utf8(const char* in, char* out,
                                                               std::size_t count,
                                                               std::size_t available,
                                                               utf8_carry& carry) {
  std::uint64_t mask = 0;
  utf8_carry pending = carry;  // for the first byte of the next sixteen
  carry = utf8_carry{};
#ifdef __SSE2__
  for (std::size_t k = 0; k < count; k += 16) {
    std::size_t rest = count - k < 16 ? count - k : 16;
    unsigned word;
    unsigned leads = 0;
    unsigned capitals = 0;
    if (rest == 16 && available - k >= 17) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
      if (_mm_movemask_epi8(x) == 0) {
        word = detail::fold_and_mark_ascii16(x, out + k);
      } else {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 1));
        word = detail::fold_and_mark_utf8_16(x, next, out + k, leads, capitals);
      }
    } else {
      // The end of a line, through a copy padded with NULs.
      alignas(16) char padded[32] = {};
      char folded[16];
      std::size_t readable = available - k < 17 ? available - k : 17;
      std::memcpy(padded, in + k, readable);
      __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 1));
      word = detail::fold_and_mark_utf8_16(x, next, folded, leads, capitals);
      std::memcpy(out + k, folded, rest);
      word &= rest == 16 ? 0xFFFFu : (1u << rest) - 1;
    }
    mask |= std::uint64_t{word} << k;
    if (pending.word) {
      // The second byte of a character that the sixteen before started.
      mask |= std::uint64_t{1} << k;
      if (pending.capital) out[k] = static_cast<char>(out[k] + 0x20);
    }
    pending = utf8_carry{((leads >> (rest - 1)) & 1) != 0, ((capitals >> (rest - 1)) & 1) != 0};
  }
#else
  std::size_t k = 0;
  if (pending.word) {
    out[0] = static_cast<char>(in[0] + (pending.capital ? 0x20 : 0));
    mask = 1;
    k = 1;
  }
  pending = utf8_carry{};
  while (k < count) {
    unsigned char c = static_cast<unsigned char>(in[k]);
    unsigned char d = k + 1 < available ? static_cast<unsigned char>(in[k + 1]) : 0;
    out[k] = static_cast<char>(c);
    if (c < 0x80) {
      out[k] = fold_table[c];
      mask |= std::uint64_t{letter_table[c]} << k;
    } else if ((c == 0xC2 || c == 0xC3) && (d & 0xC0) == 0x80) {
      unsigned char latin1 = static_cast<unsigned char>(latin1_of_pair(c, d));
      if (letter_table[latin1]) {
        bool capital = fold_table[latin1] != static_cast<char>(latin1);
        mask |= std::uint64_t{1} << k;
        if (k + 1 < count) {
          mask |= std::uint64_t{1} << (k + 1);
          out[k + 1] = static_cast<char>(d + (capital ? 0x20 : 0));
          k += 2;
          continue;
        }
        pending = utf8_carry{true, capital};
      }
    }
    ++k;
  }
#endif
  if (pending.word) carry = pending;
  return mask;
}

}  // namespace neocand
