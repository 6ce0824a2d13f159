/*
 * Checks how a file's encoding is decided from its bytes, and how text is converted between
 * Latin-1 and UTF-8. Each detection test writes bytes to a temporary file, surveys it, then reads
 * it through in chunks to get the note on invalid UTF-8. The result must not depend on where the
 * blocks are cut, so the same file is judged again at several block sizes. The conversion test
 * needs no file and works on strings alone.
 */
#include "encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "input_file.h"
#include "test_util.h"
#include "text_layout.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

// What a file's reading tells about its encoding: the encoding, where the
// text starts, and the note for a file that holds UTF-8 but is not valid
// UTF-8 (found as its chunks are read).
struct verdict {
  text_encoding encoding;
  std::uint64_t start;
  std::string note;
  bool operator==(const verdict&) const = default;
};

// The survey comes first because the reader and the mixed check both work from its layout.
verdict verdict_of(const input_file& in, unsigned threads, std::size_t block) {
  text_layout layout = survey(in, threads, line_feeds::counted, block);
  mixed_check mixed(layout);
  chunk_reader reader(in, layout);
  std::string buffer;
  chunk_reader::piece piece;
  while (reader.next(buffer, piece)) mixed.look_at(piece.bytes);
  // Asked for only after the loop, when every piece has been looked at.
  return {layout.encoding, layout.start, mixed.note(in, layout)};
}

struct verdict_case {
  const char* name;
  std::string bytes;
  text_encoding encoding;
  // Counted from 0 at the file's first byte, mark included: EF BB BF E9 gives 3. Unused when mixed
  // is false.
  std::uint64_t first_invalid;  // where the note says, for a mixed file
  bool mixed;
  // 3 when valid UTF-8 follows a mark; 0 when the file falls back to Latin-1, even if it begins
  // with one.
  std::uint64_t start;
};

constexpr auto latin1 = text_encoding::latin1;
constexpr auto utf8 = text_encoding::utf8;

TEST(Encoding, WhichEncodingAFileIsIn) {
  const verdict_case cases[] = {
      {"empty", "", latin1, 0, false, 0},
      {"ASCII", "casa\nbola\n", latin1, 0, false, 0},
      {"UTF-8", "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80\n", utf8, 0, false, 0},
      {"a byte-order mark", "\xEF\xBB\xBFx\n", utf8, 0, false, 3},
      {"only a byte-order mark", "\xEF\xBB\xBF", utf8, 0, false, 3},
      {"a mark that is not at the start", "x\xEF\xBB\xBF", utf8, 0, false, 0},
      {"Latin-1", "a\xE7\xE3o\n", latin1, 0, false, 0},
      {"mixed", "a\xC3\xA7\xC3\xA3o \xE7\n", latin1, 7, true, 0},
      {"mixed, the UTF-8 after", "\xE7 and then a\xC3\xA7\xC3\xA3o\n", latin1, 0, true, 0},
      {"a mark and Latin-1", "\xEF\xBB\xBF\xE9", latin1, 3, true, 0},
      {"overlong", "ab\xC0\xAF", latin1, 0, false, 0},
      {"overlong, three bytes", "\xE0\x80\xAF", latin1, 0, false, 0},
      {"a surrogate", "\xED\xA0\x80", latin1, 0, false, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", latin1, 0, false, 0},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", utf8, 0, false, 0},
      {"cut short at the end", "ok \xC3\xA9 \xE2\x82", latin1, 6, true, 0},
      {"a stray continuation byte", "\xC3\xA9\xA9", latin1, 2, true, 0},
      {"a line feed inside a character", "\xE2\x82\n\xAC", latin1, 0, false, 0},
  };
  temp_dir dir;
  for (const verdict_case& c : cases) {
    // Every case reuses one path, so the file is written before it is opened.
    write_file(dir / "f", c.bytes);
    input_file in(dir / "f");
    std::string note = c.mixed ? "neocand: " + (dir / "f") +
                                     ": not valid UTF-8 (the first invalid sequence is at byte " +
                                     std::to_string(c.first_invalid) + "); read as Latin-1\n"
                               : "";
    // The same wherever the blocks are cut.
    for (std::size_t block : {4, 5, 6, 7, 1 << 20}) {
      // The parentheses around the expected verdict keep the macro from splitting its arguments at
      // the commas inside the braces.
      EXPECT_EQ(verdict_of(in, 3, block), (verdict{c.encoding, c.start, note}))
          << c.name << ", block " << block;
    }
  }
}

TEST(Encoding, BlocksAgreeWithOneBlockOnRandomBytes) {
  // Bytes around the edges of UTF-8's rules, cut into blocks of every
  // small size.
  const unsigned char pool[] = {'a',  '\n', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC2,
                                0xC3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  temp_dir dir;
  // A fixed seed, so a failure comes back with the same bytes on every run.
  std::uint32_t state = 7;
  for (int k = 0; k < 400; ++k) {
    std::string bytes;
    // Lengths run from 1 to 40 and start over: k = 39 gives 40, k = 40 gives 1.
    for (int len = 1 + k % 40; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      // Takes the high bits, as the low bits of such a generator repeat after short periods.
      bytes += static_cast<char>(pool[(state >> 16) % sizeof pool]);
    }
    write_file(dir / "f", bytes);
    input_file in(dir / "f");
    // At most 40 bytes, so one block holds the whole file and its verdict is the reference.
    verdict whole = verdict_of(in, 1, 1 << 20);
    for (std::size_t block = 4; block < 12; ++block) {
      ASSERT_EQ(verdict_of(in, 2, block), whole) << "block " << block;
    }
  }
}

TEST(Encoding, Conversions) {
  std::string out;
  EXPECT_TRUE(utf8_to_latin1("n\xC3\xA3o \xC2\xAA\xC2\xB0", out));
  EXPECT_EQ(out, "n\xE3o \xAA\xB0");
  EXPECT_FALSE(utf8_to_latin1("\xE2\x82\xAC", out));
  EXPECT_FALSE(utf8_to_latin1("\xC5\x91", out));  // ő
  // append_utf8 adds to what is there, so anything left by the calls above must go first.
  out.clear();
  // Bytes from 0x80 up become two: FF turns into C3 BF, and 80 into C2 80.
  append_utf8("N\xE3o \xFF\x80", out);
  EXPECT_EQ(out, "N\xC3\xA3o \xC3\xBF\xC2\x80");
  EXPECT_EQ(in_encoding("Pr\xF3prio", text_encoding::latin1), "Pr\xF3prio");
  EXPECT_EQ(in_encoding("Pr\xF3prio", text_encoding::utf8), "Pr\xC3\xB3prio");
}

}  // namespace
}  // namespace neocand
