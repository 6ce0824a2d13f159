// One occurrence of a candidate in its line: what the scan finds, and
// what the reports and the summary are made of.
#pragma once

#include <cstddef>
#include <string_view>

namespace neocand {

// The token as written, its folded form, its line (without the line
// feed), where it starts and the index of the byte that ended it (the
// line's length when the line feed did). `line_is_plain` may be set when
// the line holds none of '&', '<' and '>'.
struct occurrence {
  std::string_view token;
  std::string_view folded;
  std::string_view line;
  std::size_t start;
  std::size_t end;
  bool line_is_plain = false;
};

}  // namespace neocand
