// The line of an occurrence cut around it, as the record keeps it: in the
// contexts of a candidate, and as its first line.
#pragma once

#include <cstddef>
#include <string>

#include "encoding.h"
#include "text_summary.h"

namespace neocand {

// The most characters kept on each side of an occurrence in a context.
inline constexpr std::size_t context_side_chars = 80;

// The line of an occurrence cut around it, each side to at most
// context_side_chars characters at a character boundary, in UTF-8.
struct context_cut {
  std::string before;
  std::string form;
  std::string after;
};
context_cut cut_context(const summary_context& c, text_encoding encoding);

// The line of an occurrence as the record keeps it for the corpus's
// first_line: at most context_side_chars characters on each side of the
// occurrence, each side cut back to a word boundary (a space or tab) when
// one lies within it, and a cut marked with "…"; tabs and carriage
// returns turned into spaces, in UTF-8. A line of a few hundred
// characters would otherwise be kept whole for each candidate on it.
std::string first_line_window(const summary_context& c, text_encoding encoding);

}  // namespace neocand
