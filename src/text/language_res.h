// The Latin-1 word characters of Portuguese text.
//
// A word is a maximal run of these 113 bytes: the ASCII letters and digits,
// the hyphen, the accented letters à-ä ç-ï ñ-ö ù-ü in both cases, the
// feminine ordinal ª (0xAA) and the degree sign ° (0xB0). Every other byte
// ends a word; no locale is consulted. In a UTF-8 text the word characters
// are the same 113 code points.
#pragma once

#include <array>

namespace neocand {

constexpr std::array<unsigned char, 256> make_letter_table() {
  std::array<unsigned char, 256> t{};
  auto mark = [&t](int from, int to) {
    for (int c = from; c <= to; ++c) t[c] = 1;
  };
  mark('a', 'z');
  mark('A', 'Z');
  mark('0', '9');
  mark('-', '-');
  mark(0xE0, 0xE4);  // à á â ã ä
  mark(0xE7, 0xEF);  // ç è é ê ë ì í î ï
  mark(0xF1, 0xF6);  // ñ ò ó ô õ ö
  mark(0xF9, 0xFC);  // ù ú û ü
  mark(0xC0, 0xC4);  // À Á Â Ã Ä
  mark(0xC7, 0xCF);  // Ç È É Ê Ë Ì Í Î Ï
  mark(0xD1, 0xD6);  // Ñ Ò Ó Ô Õ Ö
  mark(0xD9, 0xDC);  // Ù Ú Û Ü
  mark(0xAA, 0xAA);  // ª
  mark(0xB0, 0xB0);  // °
  return t;
}

inline constexpr std::array<unsigned char, 256> letter_table = make_letter_table();

// 1 when c is a word character, else 0.
inline int is_letter(char c) {
  return letter_table[static_cast<unsigned char>(c)];
}

// 1 when c is an upper-case word character: A-Z or one of the 24 accented
// capitals.
inline int is_capital(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDC && letter_table[u]);
}

}  // namespace neocand
