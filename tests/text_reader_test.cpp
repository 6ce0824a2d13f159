/*
 * Checks how text_reader splits a file into lines, by writing exact bytes to a temporary file and
 * comparing what is read back. One test reads line after line over a table of cases; the other
 * skips line ends and spaces between reads. Both ask for the end before each read, so an empty
 * file gives no lines.
 */
#include "text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

// All lines of a file as the reader gives them, with no skipping.
std::vector<std::string> lines_of(const std::string& path) {
  text_reader in(path);
  std::vector<std::string> lines;
  while (!in.at_end()) lines.emplace_back(in.read_line());
  return lines;
}

TEST(TextReader, LineEndsAndSpecialBytes) {
  // The boundary cases meet a boundary only if this equals the reader's block size; block - 1
  // bytes then leave room for just the CR.
  const std::size_t block = 1 << 20;
  struct reader_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Strings with a NUL inside are given a length, since a plain literal would end at the first
  // NUL.
  const reader_case cases[] = {
      {"no final line feed", "a\nb", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR and CR CR LF", "a\rb\r\r\n\r", {"a\rb\r", "\r"}},
      {"CR NUL LF keeps the CR", std::string("a\r\0\nb", 5), {"a\r", "b"}},
      {"NULs dropped", std::string("\0a\0b\0\n\0\n", 8), {"ab", ""}},
      {"0x1A and 0xFF are data", "\x1A\xFF\n\xFF", {"\x1A\xFF", "\xFF"}},
      {"empty lines", "\n\n", {"", ""}},
      {"empty file", "", {}},
      // The CR is the last byte of the first block and the LF the first of
      // the next.
      {"CR LF across blocks",
       std::string(block - 1, 'x') + "\r\nz",
       {std::string(block - 1, 'x'), "z"}},
      {"CR at a block's end, then data",
       std::string(block - 1, 'x') + "\ry",
       {std::string(block - 1, 'x') + "\ry"}},
      {"line over several blocks",
       std::string(3 * block + 5, 'q') + "\nr",
       {std::string(3 * block + 5, 'q'), "r"}},
  };
  temp_dir dir;
  for (const reader_case& c : cases) {
    write_file(dir / "t", c.bytes);
    EXPECT_EQ(lines_of(dir / "t"), c.lines) << c.name;
  }
}

TEST(TextReader, SkippingLineEndsAndSpaces) {
  temp_dir dir;
  write_file(dir / "t", "  a\n \n\n  b\t\n\tc\n \n");
  text_reader in(dir / "t");
  std::vector<std::string> lines;
  while (!in.at_end()) {
    lines.emplace_back(in.read_line());
    in.skip_line_ends(true);
  }
  // The first line keeps its spaces because nothing is skipped before it; later ones lose leading
  // spaces but not tabs.
  EXPECT_EQ(lines, (std::vector<std::string>{"  a", "b\t", "\tc"}));

  // Long runs of spaces and line feeds, one across a block boundary.
  std::string runs = "x\n" + std::string(37, ' ') + "\n \n" + std::string(20, ' ') + "y\n";
  // runs holds 64 bytes before this, and 2^20 - 4 after it: of the 70 spaces that follow, 4 fall
  // before the boundary and 66 after.
  runs += std::string((1 << 20) - runs.size() - 5, 'z') + "\n";
  runs += std::string(70, ' ') + "\t w\n";
  write_file(dir / "t", runs);
  text_reader again(dir / "t");
  lines.clear();
  while (!again.at_end()) {
    lines.emplace_back(again.read_line());
    again.skip_line_ends(true);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "x");
  EXPECT_EQ(lines[1], "y");
  EXPECT_EQ(lines[3], "\t w");
}

}  // namespace
}  // namespace neocand
