// Folding to lower case and the exclusion filter, for Portuguese words in
// Latin-1 or UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "language_res.h"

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

// The lower-case form of c: A-Z and the accented capitals À-Ü of the
// word-character set move 0x20 up; every other byte stays as it is.
inline char minuscula(char c) {
  return fold_table[static_cast<unsigned char>(c)];
}

constexpr std::array<char, 256> make_base_letter_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<char>(c);
  auto set = [&t](int from, int to, char base) {
    for (int c = from; c <= to; ++c) t[c] = base;
  };
  set(0xE0, 0xE4, 'a');
  set(0xE7, 0xE7, 'c');
  set(0xE8, 0xEB, 'e');
  set(0xEC, 0xEF, 'i');
  set(0xF1, 0xF1, 'n');
  set(0xF2, 0xF6, 'o');
  set(0xF9, 0xFC, 'u');
  return t;
}

inline constexpr std::array<char, 256> base_letter_table = make_base_letter_table();

// The letter a folded character is written on: à-ä give a, ç c, è-ë e,
// ì-ï i, ñ n, ò-ö o, ù-ü u; every other character is its own.
inline char base_letter(char c) {
  return base_letter_table[static_cast<unsigned char>(c)];
}

// Writes the Latin-1 `word` folded, byte by byte, to out[0, word.size()).
inline void fold_word(std::string_view word, char* out) {
  for (std::size_t k = 0, n = word.size(); k < n; ++k) out[k] = minuscula(word[k]);
}

// The scratch buffer `tmp_word`, reserved at start-up and released at the
// end (initialize_variables and finalize_variables call them): a start-up
// without even its few hundred bytes ends with "ERROR: out of memory!".
// Nothing folds words into it, and no function hands out a view of it:
// words are folded with `fold_word` into buffers of the caller's own, one
// per thread, which no other caller can overwrite.
void reserve_tmp_word();
void release_tmp_word();

// 1 when the token, exactly as written, contains one of the patterns
//   -me -se -te -o -a -lhe -nos -vos -os -as -lhes -los -lo -no -las -nas
//   -la -na NÚMERO SITE E-MAIL
// anywhere, case-sensitive, or ends in a hyphen; else 0. Such tokens, verb
// forms with a clitic pronoun, the marker words and broken-off word parts,
// are never candidates. The token may be Latin-1 or UTF-8: NÚMERO is
// looked for in both forms, and neither can occur in a token of the other
// encoding.
int contem_pronome_outros(std::string_view word);

// The filter of --compounds: 1 when the token, exactly as written, is a
// verb form with hyphenated clitic pronouns, contains one of the marker
// words NÚMERO, SITE and E-MAIL, or ends in a hyphen; else 0. A verb form
// with pronouns does not start with a hyphen and ends in one or more parts
// after hyphens each of which is a whole pronoun (me se te o a lhe nos vos
// os as lhes los lo no las nas la na), the last of them optionally
// followed by a future or conditional ending (ei ás á emos eis ão ia ias
// íamos íeis iam): so
// disse-lhe, dar-te-ei, fá-lo-ia and lembrar-nos-íamos go, and compounds
// whose later part only starts like a pronoun (pré-lançamento, pós-natal,
// bem-amado, porta-a-porta) stay. Case-sensitive, and in either encoding,
// as contem_pronome_outros.
int excluded_keeping_compounds(std::string_view word);

}  // namespace neocand
