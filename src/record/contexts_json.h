// The contexts of an attestation as the record keeps them: a JSON array
// of [line_number, before, form, after], the first occurrences of a
// candidate in a text, each line cut around its occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The first `kept` of `contexts`, of a text in `encoding`, as the JSON
// array the record keeps, appended to `out`.
void append_contexts_json(std::string& out, const std::vector<summary_context>& contexts,
                          std::size_t kept, text_encoding encoding);

// One context as the record keeps it.
struct stored_context {
  std::uint64_t line_number = 0;
  std::string before, form, after;
};

// Reads a JSON array of contexts: as append_contexts_json writes it, and
// any JSON of the same shape as SQLite's json functions read it (blanks,
// every escape, surrogate pairs, a line number written as a string);
// false, with `out` unspecified, on anything else.
bool parse_contexts(std::string_view json, std::vector<stored_context>& out);

}  // namespace neocand
