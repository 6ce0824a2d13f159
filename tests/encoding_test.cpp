#include "encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "input_file.h"
#include "test_util.h"
#include "text_layout.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

struct verdict_case {
  const char* name;
  std::string bytes;
  text_encoding encoding;
  std::uint64_t first_invalid;  // no_offset when valid
  bool mixed;
  std::uint64_t start;
};

constexpr auto latin1 = text_encoding::latin1;
constexpr auto utf8 = text_encoding::utf8;

TEST(Encoding, WhichEncodingAFileIsIn) {
  const verdict_case cases[] = {
      {"empty", "", latin1, no_offset, false, 0},
      {"ASCII", "casa\nbola\n", latin1, no_offset, false, 0},
      {"UTF-8", "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80\n", utf8, no_offset, false, 0},
      {"a byte-order mark", "\xEF\xBB\xBFx\n", utf8, no_offset, false, 3},
      {"only a byte-order mark", "\xEF\xBB\xBF", utf8, no_offset, false, 3},
      {"a mark that is not at the start", "x\xEF\xBB\xBF", utf8, no_offset, false, 0},
      {"Latin-1", "a\xE7\xE3o\n", latin1, 1, false, 0},
      {"mixed", "a\xC3\xA7\xC3\xA3o \xE7\n", latin1, 7, true, 0},
      {"a mark and Latin-1", "\xEF\xBB\xBF\xE9", latin1, 3, true, 0},
      {"overlong", "ab\xC0\xAF", latin1, 2, false, 0},
      {"overlong, three bytes", "\xE0\x80\xAF", latin1, 0, false, 0},
      {"a surrogate", "\xED\xA0\x80", latin1, 0, false, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", latin1, 0, false, 0},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", utf8, no_offset, false, 0},
      {"cut short at the end", "ok \xC3\xA9 \xE2\x82", latin1, 6, true, 0},
      {"a stray continuation byte", "\xC3\xA9\xA9", latin1, 2, true, 0},
      {"a line feed inside a character", "\xE2\x82\n\xAC", latin1, 0, false, 0},
  };
  temp_dir dir;
  for (const verdict_case& c : cases) {
    write_file(dir / "f", c.bytes);
    input_file in(dir / "f");
    // The verdict is the same wherever the blocks are cut.
    for (std::size_t block : {4, 5, 6, 7, 1 << 20}) {
      text_layout layout = survey(in, 3, block);
      EXPECT_EQ(layout.encoding, c.encoding) << c.name << ", block " << block;
      EXPECT_EQ(layout.utf8.first_invalid, c.first_invalid) << c.name << ", block " << block;
      EXPECT_EQ(is_mixed(layout.utf8), c.mixed) << c.name << ", block " << block;
      EXPECT_EQ(layout.start, c.start) << c.name << ", block " << block;
    }
  }
}

TEST(Encoding, BlocksAgreeWithOneBlockOnRandomBytes) {
  // Bytes around the edges of UTF-8's rules, cut into blocks of every
  // small size: the first invalid offset is that of one block.
  const unsigned char pool[] = {'a',  '\n', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC2,
                                0xC3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  temp_dir dir;
  std::uint32_t state = 7;
  for (int k = 0; k < 400; ++k) {
    std::string bytes;
    for (int len = 1 + k % 40; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      bytes += static_cast<char>(pool[(state >> 16) % sizeof pool]);
    }
    write_file(dir / "f", bytes);
    input_file in(dir / "f");
    text_layout whole = survey(in, 1, 1 << 20);
    for (std::size_t block = 4; block < 12; ++block) {
      text_layout cut = survey(in, 2, block);
      ASSERT_EQ(cut.utf8.first_invalid, whole.utf8.first_invalid) << "block " << block;
      ASSERT_EQ(cut.encoding, whole.encoding) << "block " << block;
    }
  }
}

TEST(Encoding, Conversions) {
  std::string out;
  EXPECT_TRUE(utf8_to_latin1("n\xC3\xA3o \xC2\xAA\xC2\xB0", out));
  EXPECT_EQ(out, "n\xE3o \xAA\xB0");
  EXPECT_FALSE(utf8_to_latin1("\xE2\x82\xAC", out));
  EXPECT_FALSE(utf8_to_latin1("\xC5\x91", out));  // ő
  out.clear();
  append_utf8("N\xE3o \xFF\x80", out);
  EXPECT_EQ(out, "N\xC3\xA3o \xC3\xBF\xC2\x80");
  EXPECT_EQ(in_encoding("Pr\xF3prio", text_encoding::latin1), "Pr\xF3prio");
  EXPECT_EQ(in_encoding("Pr\xF3prio", text_encoding::utf8), "Pr\xC3\xB3prio");
}

TEST(Encoding, MixedFileNote) {
  temp_dir dir;
  write_file(dir / "f", "caf\xC3\xA9 caf\xE9\n");
  input_file in(dir / "f");
  EXPECT_EQ(mixed_encoding_note("f", survey(in, 1)),
            "neocand: f: not valid UTF-8 (the first invalid sequence is at byte 9); read as "
            "Latin-1\n");
  write_file(dir / "g", "caf\xE9\n");
  input_file plain(dir / "g");
  EXPECT_EQ(mixed_encoding_note("g", survey(plain, 1)), "");
}

}  // namespace
}  // namespace neocand
