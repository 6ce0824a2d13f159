// A file read as the threads read it (cut into chunks at line feeds, each
// chunk cut into lines) gives the lines a plain reading of the rules gives,
// wherever the cuts fall.
#include "chunk_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "input_file.h"
#include "test_util.h"
#include "text_layout.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

// The rules read plainly, one byte after another: CR LF is LF, lines end
// at LF, NULs are dropped, and after each line the line feeds (and in a
// text the spaces) are skipped. Each line comes after its number in the
// file, as an editor numbers lines: "3:text".
std::vector<std::string> model_lines(const std::string& bytes, blank_skip skip) {
  std::string text;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') continue;
    text += bytes[k];
  }
  bool spaces = skip == blank_skip::line_feeds_and_spaces;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (bool first = true; pos < text.size(); first = false) {
    if (!first) {
      while (pos < text.size() && (text[pos] == '\n' || (spaces && text[pos] == ' '))) ++pos;
      if (pos == text.size()) break;
    }
    std::size_t lf = text.find('\n', pos);
    std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    std::string kept;
    for (char c : line) {
      if (c != '\0') kept += c;
    }
    std::size_t number = 1 + std::count(text.begin(), text.begin() + pos, '\n');
    lines.push_back(std::to_string(number) + ":" + kept);
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return lines;
}

std::vector<std::string> chunked_lines(const std::string& path, blank_skip skip, std::size_t block,
                                       unsigned threads = 1) {
  input_file in(path, input_kind::stream_too);
  text_layout layout = survey(in, threads, line_feeds::counted, block);
  chunk_reader reader(in, layout);
  std::vector<std::string> lines;
  std::string buffer;
  std::string scratch;
  chunk_reader::piece piece;
  std::uint64_t expect_begin = layout.start;
  std::uint64_t first_line = 1;  // of the chunk
  while (reader.next(buffer, piece)) {
    const chunk& c = layout.chunks[piece.index];
    EXPECT_EQ(c.begin, expect_begin) << "chunks are contiguous";
    expect_begin = c.end;
    if (c.end < in.size()) {
      EXPECT_EQ(piece.bytes.back(), '\n') << "a chunk ends at a line feed";
    }
    std::uint64_t feeds = 0;
    std::uint64_t n = for_each_line(
        piece.bytes, piece.at_start, skip, scratch,
        [&](std::string_view line, const line_place& place) {
          lines.push_back(std::to_string(first_line + place.line_feeds) + ":" + std::string(line));
          // The line is its bytes less their NULs.
          std::string bytes(piece.bytes.substr(place.offset, place.size));
          bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
          EXPECT_EQ(bytes, line);
        },
        &feeds);
    EXPECT_LE(n, piece.bytes.size() + 1);
    EXPECT_EQ(feeds,
              static_cast<std::uint64_t>(std::count(piece.bytes.begin(), piece.bytes.end(), '\n')));
    first_line += feeds;
  }
  EXPECT_EQ(expect_begin, std::max<std::uint64_t>(in.size(), layout.start));
  EXPECT_EQ(first_line, 1 + layout.line_feeds);
  return lines;
}

TEST(ChunkLines, AgreeWithThePlainReadingOfTheRules) {
  std::vector<std::string> texts = {
      "",
      "\n",
      "\n\n",
      "a\nb",
      "  a\n \n\n  b\t\n\tc\n \n",
      "a\r\nb\r\n",
      "a\rb\r\r\n\r",
      std::string("a\r\0\nb", 5),
      std::string("\0a\0b\0\n\0\n", 8),
      std::string("x\n\0\n y\n \0 z\n", 13),
      "\x1A\xFF\n\xFF",
      "x\n\r\n\r\n  \r\n y",
      "\r\n\r\nfirst",
      "   \n   x",
      std::string(40, ' ') + "\n" + std::string(37, ' ') + "w\n",
  };
  // And random texts of the bytes that matter.
  std::uint32_t state = 2024;
  for (int k = 0; k < 300; ++k) {
    std::string t;
    for (int len = k % 90; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      t += " \n\r\0ab\t"[(state >> 16) % 7];
    }
    texts.push_back(t);
  }
  temp_dir dir;
  for (const std::string& t : texts) {
    write_file(dir / "t", t);
    for (blank_skip skip : {blank_skip::line_feeds, blank_skip::line_feeds_and_spaces}) {
      std::vector<std::string> want = model_lines(t, skip);
      for (std::size_t block : {4, 5, 7, 16, 64, 1 << 20}) {
        ASSERT_EQ(chunked_lines(dir / "t", skip, block, block % 2 + 1), want)
            << "block " << block << ", text of " << t.size() << " bytes: " << t;
      }
    }
  }
}

TEST(ChunkLines, LongLinesAndALargeFile) {
  temp_dir dir;
  std::string t = "x\n" + std::string(3 << 20, 'q') + "\n\n  r\n";
  for (int k = 0; k < 100000; ++k) t += "  linha " + std::to_string(k) + "\r\n";
  write_file(dir / "t", t);
  std::vector<std::string> lines =
      chunked_lines(dir / "t", blank_skip::line_feeds_and_spaces, std::size_t{1} << 16, 4);
  ASSERT_EQ(lines.size(), 100003u);
  EXPECT_EQ(lines[1], "2:" + std::string(3 << 20, 'q'));
  EXPECT_EQ(lines[2], "4:r");
  EXPECT_EQ(lines[100002], "100004:linha 99999");
}

TEST(InputFile, PipesAndEmptyFiles) {
  temp_dir dir;
  write_file(dir / "empty", "");
  EXPECT_EQ(input_file(dir / "empty").size(), 0u);
  // A pipe is read through a copy, and reads like the file (as a list may
  // be; a text may not).
  ASSERT_EQ(neocand_test::run_in(dir, "mkfifo fifo && (printf 'a\\nb\\n' > fifo &)").status, 0);
  EXPECT_EQ(chunked_lines(dir / "fifo", blank_skip::line_feeds, 4),
            (std::vector<std::string>{"1:a", "2:b"}));
}

}  // namespace
}  // namespace neocand
