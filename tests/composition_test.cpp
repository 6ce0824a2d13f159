// Letters with combining marks, read as the characters they compose.
#include "composition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace neocand {
namespace {

TEST(Composition, MarksOnLetters) {
  struct mark_case {
    char base;
    unsigned mark;
    char composed;  // 0: none
  };
  const mark_case cases[] = {
      {'a', 0x00, '\xE0'},
      {'a', 0x01, '\xE1'},
      {'a', 0x02, '\xE2'},
      {'a', 0x03, '\xE3'},
      {'a', 0x08, '\xE4'},
      {'c', 0x27, '\xE7'},
      {'e', 0x01, '\xE9'},
      {'e', 0x08, '\xEB'},
      {'i', 0x00, '\xEC'},
      {'n', 0x03, '\xF1'},
      {'o', 0x03, '\xF5'},
      {'u', 0x08, '\xFC'},
      {'A', 0x01, '\xC1'},
      {'C', 0x27, '\xC7'},
      {'N', 0x03, '\xD1'},
      {'U', 0x00, '\xD9'},
      // Compositions outside Latin-1 or outside the word characters.
      {'e', 0x03, 0},  // ẽ
      {'u', 0x03, 0},  // ũ
      {'y', 0x01, 0},  // ý
      {'a', 0x0A, 0},  // å: a ring
      {'o', 0x0B, 0},  // ő: a double acute
      {'s', 0x27, 0},  // ş
      {'b', 0x01, 0},  // none at all
      {'1', 0x01, 0},  //
      {'\xE1', 0x01, 0},
  };
  for (const mark_case& c : cases) {
    EXPECT_EQ(compose_mark(c.base, c.mark), c.composed) << c.base << " " << c.mark;
  }
}

TEST(Composition, MarkBytes) {
  EXPECT_EQ(mark_at("\xCC\x80", 2), 0x00);
  EXPECT_EQ(mark_at("\xCC\xA7", 2), 0x27);
  EXPECT_EQ(mark_at("\xCD\xAF", 2), 0x6F);  // U+036F, the last
  EXPECT_EQ(mark_at("\xCD\xB0", 2), -1);    // U+0370, a Greek letter
  EXPECT_EQ(mark_at("\xCC\x81", 1), -1);    // cut short
  EXPECT_EQ(mark_at("\xC3\xA1", 2), -1);
  EXPECT_EQ(mark_at("a\xCC", 2), -1);
  for (std::size_t n = 0; n < 40; ++n) {
    std::string bytes(n, 'a');
    EXPECT_FALSE(may_hold_marks(bytes.data(), n)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      bytes[at] = static_cast<char>(at % 2 == 0 ? 0xCC : 0xCD);
      EXPECT_TRUE(may_hold_marks(bytes.data(), n)) << n << " " << at;
      bytes[at] = 'a';
    }
  }
}

TEST(Composition, Lines) {
  struct line_case {
    std::string line;
    std::string text;
    std::vector<std::size_t> from;
  };
  const line_case cases[] = {
      // á: a and U+0301 read as C3 A1, where the a stood.
      {"ca\xCC\x81", "c\xC3\xA1", {0, 1, 2, 4}},
      {"A\xCC\x80s", "\xC3\x80s", {0, 1, 3, 4}},
      // Marks that compose no word character: the letter and its marks
      // are one space.
      {"ve\xCC\x83x", "v x", {0, 1, 4, 5}},
      {"a\xCC\x81\xCC\x81z", " z", {0, 5, 6}},
      {"\xC3\xA1\xCC\x81z", " z", {0, 4, 5}},
      {"1\xCC\x81", " ", {0, 3}},
      // A mark after what is no word character stays as it is.
      {". \xCC\x81", ". \xCC\x81", {0, 1, 2, 3, 4}},
      {"\xE2\x82\xAC\xCC\x81", "\xE2\x82\xAC\xCC\x81", {0, 1, 2, 3, 4, 5}},
      {"", "", {0}},
  };
  composed_line out;
  for (const line_case& c : cases) {
    compose_line(c.line, out);
    EXPECT_EQ(out.text, c.text) << c.line;
    EXPECT_EQ(out.from, c.from) << c.line;
  }
}

}  // namespace
}  // namespace neocand
