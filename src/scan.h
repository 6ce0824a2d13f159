// The scan of the text for candidate neologisms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report_lines.h"
#include "word_rules.h"
#include "word_tables.h"

namespace neocand {

// Candidate occurrences in the text, and distinct candidates by folded form.
extern std::int64_t nroneo;
extern std::int64_t nrodif;

// Cuts one line (without its line feed) into tokens and hands each
// candidate occurrence to `sink.add(occurrence)`: a token whose folded form
// no dictionary holds and that the exclusion filter keeps. Counts them in
// nroneo and nrodif.
template <class Sink>
void scan_line(std::string_view line, Sink& sink) {
  const char* bytes = line.data();
  std::size_t n = line.size();
  // The folded token is built while the token is read.
  if (tmp_word.size() < n) tmp_word.resize(n);
  char* folded = tmp_word.data();
  int plain = -1;  // whether the line needs no escaping, once known
  std::size_t i = 0;
  auto fold = [](char c) { return word_fold_table[static_cast<unsigned char>(c)]; };
  while (i < n) {
    while (i < n && fold(bytes[i]) == '\0') ++i;
    if (i == n) break;
    std::size_t start = i;
    std::size_t len = 0;
    for (char f; i < n && (f = fold(bytes[i])) != '\0'; ++i) folded[len++] = f;
    // The line feed after the line ends its last token.
    std::string_view folded_token(folded, len);
    if (consult(folded_token, hash_word(folded_token))) continue;
    std::string_view token(bytes + start, len);
    if (contem_pronome_outros(token)) continue;
    ++nroneo;
    if (is_newword(folded_token)) ++nrodif;
    if (plain < 0) plain = is_plain_line(line);
    sink.add(occurrence{token, folded_token, line, start, i, plain == 1});
  }
}

// Scans the text file line by line and writes both reports beside it.
// Prints a progress dot every 100 lines. After each line every following
// line feed and space is skipped, so blank lines are neither scanned nor
// counted and the next line's leading spaces are dropped.
void read_texts(const std::string& filename);

}  // namespace neocand
