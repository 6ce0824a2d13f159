// Letters written with combining marks, as decomposed text (NFD) writes
// them, read as the characters they compose.
//
// In UTF-8 a word character followed by combining marks (U+0300-U+036F,
// the two bytes CC 80 to CD AF) is read as one character: the Latin-1
// word character they make when a single mark follows a letter it
// composes with (grave, acute, circumflex, tilde, diaeresis and cedilla:
// U+0300-U+0303, U+0308 and U+0327, on a, c, e, i, n, o, u and their
// capitals), and otherwise a character that is no word character, as the
// composed form (ẽ, ő, ý) would be. So a text reads the same, word for
// word, whether its accents are composed (NFC) or decomposed (NFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace neocand {

// The Latin-1 word character that the Latin-1 `base` and the combining
// mark U+0300 + `mark` compose, or 0 when they compose none.
char compose_mark(char base, unsigned mark);

// The combining mark (its code point less U+0300) whose UTF-8 form starts
// at `p`, of which `n` bytes can be read; -1 when there is none there.
inline int mark_at(const char* p, std::size_t n) {
  if (n < 2) return -1;
  unsigned char c = static_cast<unsigned char>(p[0]);
  unsigned char d = static_cast<unsigned char>(p[1]);
  if ((d & 0xC0) != 0x80) return -1;
  if (c == 0xCC) return d & 0x3F;
  if (c == 0xCD && d <= 0xAF) return 0x40 + (d & 0x3F);
  return -1;
}

// True when the UTF-8 bytes may hold a combining mark: they hold a byte CC
// or CD. Sixteen bytes at a time.
bool may_hold_marks(const char* data, std::size_t size);

// A UTF-8 line with its letters and marks composed, for the scan: `text`
// is the line with each word character and the marks after it replaced by
// the character they compose, or by a space where they compose no word
// character; `from[k]` is the offset in the line of text[k] (and
// from[text.size()] the line's size), so a token of `text` stands in the
// line at from[start] to from[end].
struct composed_line {
  std::string text;
  std::vector<std::size_t> from;
};
void compose_line(std::string_view line, composed_line& out);

}  // namespace neocand
