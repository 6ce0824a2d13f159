// What the summary learns of one text: one entry per distinct candidate,
// before it is written out as TEXT.summary.tsv or recorded in a corpus's
// database. Strings are in the text's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoding.h"

namespace neocand {

// The most occurrences of one candidate kept with their lines.
inline constexpr std::size_t max_contexts = 10;

// One occurrence with its line.
struct summary_context {
  std::uint64_t line_number = 0;  // 1-based line of the file, blank lines counted
  // The whole line, without its line end (shared by the candidates that
  // occur on it).
  std::shared_ptr<const std::string> line;
  std::size_t start = 0;  // the occurrence is line->substr(start, end - start)
  std::size_t end = 0;
};

struct summary_entry {
  std::string candidate;  // the folded form
  std::uint64_t count = 0;
  // The distinct written forms, the most frequent first (ties in byte
  // order), with their counts.
  std::vector<std::string> forms;
  std::vector<std::uint64_t> form_counts;
  // Occurrences that start with a capital, accented capitals included.
  std::uint64_t capitalized = 0;
  // Of those, the ones not at the start of a sentence (not first in the
  // line, and not right after '.', '!', '?' or ':' and spaces).
  std::uint64_t capitalized_inside = 0;
  // Occurrences that touch '/', '\', '_', '@', '=' or '`', or are joined
  // to a word character by '.' or ':'.
  std::uint64_t code_like = 0;
  // Occurrences written in capitals, two letters or more.
  std::uint64_t in_capitals = 0;
  // The present form of a variant (kind_lists::variant), else a
  // dictionary entry one edit away, or empty.
  std::string near;
  // Whether it is foreign: a --foreign list holds it, or it is spelled
  // like the words of those lists (see kind_lists::foreign).
  bool foreign = false;
  // Whether the dictionaries hold it with other diacritics or without its
  // hyphens.
  bool respelled = false;
  // Occurrences right before a period, and right before or after an
  // apostrophe (see kinds.h).
  std::uint64_t before_period = 0;
  std::uint64_t at_apostrophe = 0;
  // Of a foreign candidate, the words around its contexts that are
  // Portuguese, and foreign (see kinds.h); 0 for any other.
  std::uint64_t portuguese_neighbours = 0;
  std::uint64_t foreign_neighbours = 0;
  // Its kind (kinds.h), or empty.
  std::string kind;
  // The head of its family among the text's candidates (see families.h),
  // and how it was formed, TYPE:PARTS or empty (see formations.h).
  std::string family;
  std::string formation;
  // The first occurrences in the order of the text, at most max_contexts;
  // the first is the first occurrence.
  std::vector<summary_context> contexts;
};

struct text_summary {
  text_encoding encoding = text_encoding::latin1;
  // The text's lines as the line numbers count them (blank lines too), and
  // its bytes, as the scan read them (a text that grows meanwhile has more).
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
  // The most frequent first, ties by candidate in byte order.
  std::vector<summary_entry> entries;
};

}  // namespace neocand
