// Folding to lower case and the exclusion filter, for Latin-1 Portuguese.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "language_res.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace neocand {

constexpr std::array<char, 256> make_fold_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int folded = c;
    bool ascii_capital = c >= 'A' && c <= 'Z';
    // The upper-case accented letters of the word-character set; Å Æ Ð Ø Ý
    // and Þ lie outside it and stay as they are.
    bool latin1_capital = c >= 0xC0 && c <= 0xDC && letter_table[c];
    if (ascii_capital || latin1_capital) folded = c + 0x20;
    t[c] = static_cast<char>(static_cast<unsigned char>(folded));
  }
  return t;
}

inline constexpr std::array<char, 256> fold_table = make_fold_table();

// Folds `count` bytes (at most 64) of `in` into `out` and returns the mask
// of the word characters among them (bit k for byte k).
inline std::uint64_t fold_and_mark(const char* in, char* out, std::size_t count) {
  std::uint64_t mask = 0;
  std::size_t k = 0;
#ifdef __SSE2__
  // Sixteen ASCII bytes at a time; groups with a Latin-1 byte go below.
  for (; k + 16 <= count; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    if (_mm_movemask_epi8(x) != 0) break;
    __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                  _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                                  _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
    __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)),
                                  _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
    __m128i word = _mm_or_si128(_mm_or_si128(alpha, digit), hyphen);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(word))) << k;
  }
#endif
  for (; k < count; ++k) {
    unsigned char c = static_cast<unsigned char>(in[k]);
    out[k] = fold_table[c];
    mask |= std::uint64_t{letter_table[c]} << k;
  }
  return mask;
}

// 1 when c is a word character, else 0.
inline int is_letter(char c) {
  return letter(c);
}

// The lower-case form of c: A-Z and the accented capitals À-Ü of the
// word-character set move 0x20 up; every other byte stays as it is.
inline char minuscula(char c) {
  return fold_table[static_cast<unsigned char>(c)];
}

// Scratch buffer that `lowercase` fills; owned by the word tables' start-up
// and shutdown (`initialize_variables`, `finalize_variables`).
extern std::string tmp_word;

// Folds `word` byte by byte into `tmp_word` and returns a view of it. The
// result has the same length as `word` and stays valid until the next call.
std::string_view lowercase(std::string_view word);

// 1 when the token, exactly as written, contains one of the patterns
//   -me -se -te -o -a -lhe -nos -vos -os -as -lhes -los -lo -no -las -nas
//   -la -na NÚMERO SITE E-MAIL
// anywhere, case-sensitive, or ends in a hyphen; else 0. Such tokens, verb
// forms with a clitic pronoun, the marker words and broken-off word parts,
// are never candidates.
int contem_pronome_outros(std::string_view word);

}  // namespace neocand
