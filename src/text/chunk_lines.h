// The lines of a chunk of a text or a word list, as the rules of reading
// give them.
//
// A carriage return immediately followed by a line feed reads as the line
// feed alone; every other byte, a lone carriage return, 0x1A and 0xFF
// included, is data. NUL bytes are dropped from a line. After every line,
// the line feeds that follow are skipped, and in a text the spaces too: so
// blank lines are never lines, and a text's lines after the first lose
// their leading spaces. The first line of a file is read from its first
// byte, even when it is empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace neocand {

enum class blank_skip {
  line_feeds,             // word lists: empty lines are skipped
  line_feeds_and_spaces,  // texts: so are lines of spaces and leading spaces
};

namespace detail {

// The first byte at or after p that is not skipped between lines; adds the
// line feeds skipped to `line_feeds`.
inline const char* skip_blanks(const char* p, const char* end, blank_skip skip,
                               std::uint64_t& line_feeds) {
  bool spaces = skip == blank_skip::line_feeds_and_spaces;
  while (p < end) {
    char c = *p;
    if (c == '\n') {
      ++line_feeds;
      ++p;
    } else if (spaces && c == ' ') {
      ++p;
    } else if (c == '\r' && end - p >= 2 && p[1] == '\n') {
      ++line_feeds;
      p += 2;
    } else {
      break;
    }
  }
  return p;
}

}  // namespace detail

// Where a line stands in its chunk: the line feeds before it (blank lines
// count, so the line's number in the file follows), and its bytes, from
// which it is made by dropping NUL bytes.
struct line_place {
  std::uint64_t line_feeds;
  std::size_t offset;
  std::size_t size;
};

// Calls fn(line) for each line of `chunk`, in order, and returns how many
// there were. The chunk starts the file (`at_start`) or starts just after a
// line feed, and ends just after one or at the end of the file. A line is
// given without its line end and without NUL bytes; it lies in the chunk
// or, when bytes had to be dropped, in `scratch`, and stays valid until
// the next line. A callback that takes two arguments gets its line_place
// too; `line_feeds`, when given, gets the number of line feeds in the
// chunk.
template <class Fn>
std::uint64_t for_each_line(std::string_view chunk, bool at_start, blank_skip skip,
                            std::string& scratch, Fn&& fn, std::uint64_t* line_feeds = nullptr) {
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  bool has_nul = std::memchr(p, '\0', chunk.size()) != nullptr;
  std::uint64_t lines = 0;
  std::uint64_t feeds = 0;
  if (!at_start) p = detail::skip_blanks(p, end, skip, feeds);
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf != nullptr ? lf : end;
    if (lf != nullptr && stop > p && stop[-1] == '\r') --stop;
    std::string_view line(p, static_cast<std::size_t>(stop - p));
    if (has_nul && std::memchr(line.data(), '\0', line.size()) != nullptr) {
      scratch.clear();
      for (char c : line) {
        if (c != '\0') scratch.push_back(c);
      }
      line = scratch;
    }
    if constexpr (std::is_invocable_v<Fn&, std::string_view, const line_place&>) {
      fn(line, line_place{feeds, static_cast<std::size_t>(p - chunk.data()),
                          static_cast<std::size_t>(stop - p)});
    } else {
      fn(line);
    }
    ++lines;
    if (lf == nullptr) break;
    ++feeds;
    p = detail::skip_blanks(lf + 1, end, skip, feeds);
  }
  if (line_feeds != nullptr) *line_feeds = feeds;
  return lines;
}

}  // namespace neocand
