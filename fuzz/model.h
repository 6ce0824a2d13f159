// Plain models of the rules that the fuzz targets hold the program to:
// written one character at a time for clarity, and apart from src/ so that
// a fault there is not copied here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// The Latin-1 word characters: a-z, A-Z, 0-9, the hyphen, à-ä ç-ï ñ-ö ù-ü
// and their capitals, ª and °.
inline bool is_word(std::uint32_t c) {
  auto in = [c](std::uint32_t lo, std::uint32_t hi) { return c >= lo && c <= hi; };
  return in('a', 'z') || in('A', 'Z') || in('0', '9') || c == '-' || in(0xE0, 0xE4) ||
         in(0xE7, 0xEF) || in(0xF1, 0xF6) || in(0xF9, 0xFC) || in(0xC0, 0xC4) || in(0xC7, 0xCF) ||
         in(0xD1, 0xD6) || in(0xD9, 0xDC) || c == 0xAA || c == 0xB0;
}

// Lower case: A-Z and the accented capitals among the word characters.
inline std::string fold(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    unsigned c = static_cast<unsigned char>(ch);
    bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDC && is_word(c));
    out += static_cast<char>(capital ? c + 0x20 : c);
  }
  return out;
}

// True when the token, as Latin-1, is never a candidate: it contains a
// hyphenated clitic pronoun or a marker word anywhere, or ends in a hyphen.
inline bool excluded(std::string_view latin1) {
  static const char* const patterns[] = {
      "-me",  "-se", "-te", "-o",   "-a",   "-lhe", "-nos", "-vos",      "-os",  "-as",   "-lhes",
      "-los", "-lo", "-no", "-las", "-nas", "-la",  "-na",  "N\xDAMERO", "SITE", "E-MAIL"};
  if (!latin1.empty() && latin1.back() == '-') return true;
  for (const char* p : patterns) {
    if (latin1.find(p) != std::string_view::npos) return true;
  }
  return false;
}

// One character of a text: its place, its length in bytes and its code
// point. A byte that starts no valid UTF-8 sequence is a character of one
// byte, marked invalid, whose code is the byte.
struct character {
  std::size_t at;
  std::size_t size;
  std::uint32_t code;
  bool valid;
};

// Latin-1: every byte is a character.
inline std::vector<character> latin1_characters(std::string_view bytes) {
  std::vector<character> out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    out.push_back({k, 1, static_cast<unsigned char>(bytes[k]), true});
  }
  return out;
}

// UTF-8, decoded from the first byte on: a lead byte, its continuation
// bytes, and then the shortest form, no surrogates and nothing above
// U+10FFFF; after an invalid byte decoding goes on at the next one.
inline std::vector<character> utf8_characters(std::string_view bytes) {
  static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  std::vector<character> out;
  for (std::size_t k = 0; k < bytes.size();) {
    unsigned c = static_cast<unsigned char>(bytes[k]);
    std::size_t size = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
    std::uint32_t code = size == 1 ? c : size == 2 ? c & 0x1F : size == 3 ? c & 0x0F : c & 0x07;
    bool valid = size != 0 && k + size <= bytes.size();
    for (std::size_t j = 1; valid && j < size; ++j) {
      unsigned d = static_cast<unsigned char>(bytes[k + j]);
      valid = (d & 0xC0) == 0x80;
      code = code << 6 | (d & 0x3F);
    }
    valid = valid && code >= least[size] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      out.push_back({k, 1, c, false});
      ++k;
      continue;
    }
    out.push_back({k, size, code, true});
    k += size;
  }
  return out;
}

// The Latin-1 letter that a letter and a combining mark compose, or 0.
inline std::uint32_t composition(std::uint32_t base, std::uint32_t mark) {
  struct entry {
    char base;
    std::uint32_t mark;
    std::uint32_t composed;
  };
  static const entry small[] = {
      {'a', 0x300, 0xE0}, {'a', 0x301, 0xE1}, {'a', 0x302, 0xE2}, {'a', 0x303, 0xE3},
      {'a', 0x308, 0xE4}, {'c', 0x327, 0xE7}, {'e', 0x300, 0xE8}, {'e', 0x301, 0xE9},
      {'e', 0x302, 0xEA}, {'e', 0x308, 0xEB}, {'i', 0x300, 0xEC}, {'i', 0x301, 0xED},
      {'i', 0x302, 0xEE}, {'i', 0x308, 0xEF}, {'n', 0x303, 0xF1}, {'o', 0x300, 0xF2},
      {'o', 0x301, 0xF3}, {'o', 0x302, 0xF4}, {'o', 0x303, 0xF5}, {'o', 0x308, 0xF6},
      {'u', 0x300, 0xF9}, {'u', 0x301, 0xFA}, {'u', 0x302, 0xFB}, {'u', 0x308, 0xFC},
  };
  for (const entry& e : small) {
    if (e.mark != mark) continue;
    if (base == static_cast<std::uint32_t>(e.base)) return e.composed;
    if (base == static_cast<std::uint32_t>(e.base) - 0x20) return e.composed - 0x20;
  }
  return 0;
}

// A character that is no word character, for a letter with marks that
// compose none.
inline constexpr std::uint32_t no_letter = 0x110000;

// UTF-8 characters as words are read from them: a word character and the
// combining marks (U+0300-U+036F) after it are one character, the letter
// they compose when there is one mark, else no word character.
inline std::vector<character> composed_characters(const std::vector<character>& chars) {
  auto is_mark = [](const character& c) { return c.valid && c.code >= 0x300 && c.code <= 0x36F; };
  std::vector<character> out;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    character c = chars[k];
    std::size_t marks = 0;
    if (c.valid && c.code <= 0xFF && is_word(c.code)) {
      while (k + 1 + marks < chars.size() && is_mark(chars[k + 1 + marks])) ++marks;
    }
    if (marks > 0) {
      std::uint32_t composed = marks == 1 ? composition(c.code, chars[k + 1].code) : 0;
      const character& last = chars[k + marks];
      c = {c.at, last.at + last.size - c.at, composed != 0 ? composed : no_letter, true};
      k += marks;
    }
    out.push_back(c);
  }
  return out;
}

inline bool all_valid(const std::vector<character>& chars) {
  for (const character& c : chars) {
    if (!c.valid) return false;
  }
  return true;
}

// The UTF-8 form of Latin-1 text.
inline std::string to_utf8(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    unsigned c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lines of a file's text under the reading rules: CR LF reads as LF,
// lines end at LF, NULs are dropped, and after each line the line feeds (in
// a text the spaces too) are skipped; the first line starts at the first
// byte, even when it is empty.
inline std::vector<std::string> lines(std::string_view bytes, bool skip_spaces) {
  std::string text;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') continue;
    text += bytes[k];
  }
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (bool first = true; pos < text.size(); first = false) {
    if (!first) {
      while (pos < text.size() && (text[pos] == '\n' || (skip_spaces && text[pos] == ' '))) ++pos;
      if (pos == text.size()) break;
    }
    std::size_t lf = text.find('\n', pos);
    std::string line;
    for (std::size_t k = pos; k < (lf == std::string::npos ? text.size() : lf); ++k) {
      if (text[k] != '\0') line += text[k];
    }
    out.push_back(line);
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return out;
}

}  // namespace model
