#include "context_cut.h"

#include <algorithm>

#include "text_out.h"

namespace neocand {

namespace {

// Where the line of an occurrence is cut: before is [from, start), the
// form [start, end), after [end, to).
struct cut_bounds {
  std::size_t from, start, end, to;
};
cut_bounds bounds_of(std::string_view line, std::size_t start, std::size_t end,
                     text_encoding encoding) {
  end = std::min(end, line.size());
  start = std::min(start, end);
  std::size_t from = start;
  std::size_t to = end;
  if (encoding == text_encoding::utf8) {
    auto continuation = [&line](std::size_t k) {
      return (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80;
    };
    // Back over context_side_chars lead bytes, and on over as many
    // characters, each to its end.
    for (std::size_t chars = 0; from > 0 && chars < context_side_chars; ++chars) {
      do --from;
      while (from > 0 && continuation(from));
    }
    for (std::size_t chars = 0; to < line.size() && chars < context_side_chars; ++chars) {
      do ++to;
      while (to < line.size() && continuation(to));
    }
  } else {
    from = start > context_side_chars ? start - context_side_chars : 0;
    to = std::min(line.size(), end + context_side_chars);
  }
  return {from, start, end, to};
}

}  // namespace

std::string first_line_window(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  cut_bounds b = bounds_of(line, c.start, c.end, encoding);
  auto blank = [&line](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
  // A side cut inside a word starts after the next blank or ends before
  // the last one instead, unless the side holds no blank (one long word is
  // cut where it is).
  if (b.from > 0 && !blank(b.from - 1) && !blank(b.from)) {
    std::size_t k = b.from;
    while (k < b.start && !blank(k)) ++k;
    if (k < b.start) b.from = k + 1;
  }
  if (b.to > 0 && b.to < line.size() && !blank(b.to - 1) && !blank(b.to)) {
    std::size_t k = b.to;
    while (k > b.end && !blank(k - 1)) --k;
    if (k > b.end) b.to = k - 1;
  }
  std::string out;
  if (b.from > 0) out += "\xE2\x80\xA6";
  append_in_utf8(out, line.substr(b.from, b.to - b.from), encoding);
  if (b.to < line.size()) out += "\xE2\x80\xA6";
  for (char& ch : out) {
    if (ch == '\t' || ch == '\r') ch = ' ';
  }
  return out;
}

context_cut cut_context(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  cut_bounds b = bounds_of(line, c.start, c.end, encoding);
  context_cut cut;
  cut.before = to_utf8(line.substr(b.from, b.start - b.from), encoding);
  cut.form = to_utf8(line.substr(b.start, b.end - b.start), encoding);
  cut.after = to_utf8(line.substr(b.end, b.to - b.end), encoding);
  return cut;
}

}  // namespace neocand
