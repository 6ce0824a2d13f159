// The scan of the text for candidate neologisms.
#pragma once

#include <cstddef>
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
  // Folding maps word bytes to word bytes, so the folded line holds each
  // token's folded form at the token's own place.
  if (tmp_word.size() < n) tmp_word.resize(n);
  char* folded = tmp_word.data();
  int plain = -1;  // whether the line needs no escaping, once known
  auto candidate = [&](std::size_t start, std::size_t end) {
    std::string_view folded_token(folded + start, end - start);
    if (consult(folded_token, hash_word(folded_token))) return;
    std::string_view token(bytes + start, end - start);
    if (contem_pronome_outros(token)) return;
    ++nroneo;
    if (is_newword(folded_token)) ++nrodif;
    if (plain < 0) plain = is_plain_line(line);
    sink.add(occurrence{token, folded_token, line, start, end, plain == 1});
  };
  // 64 bytes at a time: a mask of the word bytes, from which the places
  // where tokens start and end follow without a branch per byte.
  std::size_t start = 0;
  std::uint64_t in_word = 0;  // 1 when the previous byte was a word byte
  for (std::size_t base = 0; base < n; base += 64) {
    std::size_t count = n - base < 64 ? n - base : 64;
    std::uint64_t mask = fold_and_mark(bytes + base, folded + base, count);
    std::uint64_t before = (mask << 1) | in_word;
    std::uint64_t edges = (mask & ~before) | (~mask & before);
    if (count < 64) edges &= (std::uint64_t{1} << count) - 1;
    while (edges != 0) {
      std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(edges));
      if (mask >> (at - base) & 1) {
        start = at;
      } else {
        candidate(start, at);
      }
      edges &= edges - 1;
    }
    in_word = count == 64 ? mask >> 63 : mask >> (count - 1) & 1;
  }
  // The line feed after the line ends its last token.
  if (in_word) candidate(start, n);
}

// Scans the text file line by line and writes both reports beside it.
// Prints a progress dot every 100 lines. After each line every following
// line feed and space is skipped, so blank lines are neither scanned nor
// counted and the next line's leading spaces are dropped.
void read_texts(const std::string& filename);

}  // namespace neocand
