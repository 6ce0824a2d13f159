/*
 * Sorts a candidate into a kind from its letters and from counts of how its occurrences look. The
 * two functions at the end judge a single occurrence in its line, for those counts; kind_of() then
 * tries the rules in a fixed order and the first match wins.
 */
#include "kinds.h"

#include "language_res.h"
#include "word_rules.h"

namespace neocand {

bool is_number(std::string_view candidate) {
  if (candidate.empty()) return false;
  for (char c : candidate) {
    bool digit = c >= '0' && c <= '9';
    if (!digit && c != '-' && c != '\xAA' && c != '\xB0') return false;
  }
  return true;
}

bool is_code(const kind_evidence& e) {
  if (!e.candidate.empty() && e.candidate[0] == '-') return true;
  // Half is enough: 3 of 5 occurrences pass (6 >= 5), 2 of 5 do not (4 < 5). Without the test on
  // count, a candidate never counted would pass as 0 >= 0.
  return e.count > 0 && 2 * e.code_like >= e.count;
}

bool is_name(const kind_evidence& e) {
  // In whole numbers, 9 capitalized of 10 pass (90 >= 90) and 8 of 10 do not (80 < 90). Capitals
  // seen only at the start of sentences prove nothing, hence the last condition.
  return e.count > 0 && 10 * e.capitalized >= 9 * e.count && e.capitalized_inside > 0;
}

bool is_typo(std::string_view candidate, std::string_view near) {
  // Latin-1 has one byte a letter, so words of equal length can be compared position by position.
  if (near.empty() || near.size() != candidate.size()) return false;
  for (std::size_t k = 0; k < near.size(); ++k) {
    if (base_letter(near[k]) != base_letter(candidate[k])) return false;
  }
  return true;
}

std::string_view kind_of(const kind_evidence& e) {
  // Comes before the code rule, which would otherwise take "-5" for its leading hyphen.
  if (is_number(e.candidate)) return "number";
  if (is_code(e)) return "code";
  if (e.foreign) return "foreign";
  if (is_name(e)) return "name";
  if (is_typo(e.candidate, e.near)) return "typo";
  return {};
}

namespace {

bool is_code_mark(char c) {
  return c == '/' || c == '\\' || c == '_' || c == '@' || c == '=';
}

// Whether a word character ends just before `at` of the line.
bool word_before(std::string_view line, std::size_t at, text_encoding encoding) {
  if (at == 0) return false;
  unsigned char c = static_cast<unsigned char>(line[at - 1]);
  if (encoding == text_encoding::latin1 || c < 0x80) return is_letter(static_cast<char>(c)) != 0;
  if (at < 2 || (c & 0xC0) != 0x80) return false;
  unsigned char lead = static_cast<unsigned char>(line[at - 2]);
  // Only the lead bytes C2 and C3 encode U+0080 to U+00FF, the upper half of Latin-1. For C3 A9,
  // (3 << 6) | 0x29 gives E9, "é".
  if (lead != 0xC2 && lead != 0xC3) return false;
  return is_letter(static_cast<char>(((lead & 0x03) << 6) | (c & 0x3F))) != 0;
}

// Whether a word character starts at `at` of the line.
bool word_at(std::string_view line, std::size_t at, text_encoding encoding) {
  if (at >= line.size()) return false;
  unsigned char c = static_cast<unsigned char>(line[at]);
  if (encoding == text_encoding::latin1 || c < 0x80) return is_letter(static_cast<char>(c)) != 0;
  // The same decoding read forwards; a sequence cut off by the end of the line is no word
  // character.
  if ((c != 0xC2 && c != 0xC3) || at + 1 >= line.size()) return false;
  unsigned char d = static_cast<unsigned char>(line[at + 1]);
  if ((d & 0xC0) != 0x80) return false;
  return is_letter(static_cast<char>(((c & 0x03) << 6) | (d & 0x3F))) != 0;
}

}  // namespace

bool is_code_like(std::string_view line, std::size_t start, std::size_t end,
                  text_encoding encoding) {
  if (start > 0) {
    char c = line[start - 1];
    if (is_code_mark(c)) return true;
    if ((c == '.' || c == ':') && word_before(line, start - 1, encoding)) return true;
  }
  if (end < line.size()) {
    char c = line[end];
    if (is_code_mark(c)) return true;
    if ((c == '.' || c == ':') && word_at(line, end + 1, encoding)) return true;
  }
  return false;
}

bool starts_sentence(std::string_view line, std::size_t start) {
  std::size_t k = start;
  while (k > 0 && (line[k - 1] == ' ' || line[k - 1] == '\t')) --k;
  // Only this line is seen, so its first word counts as a sentence start even when the sentence
  // began on the line before.
  if (k == 0) return true;
  char c = line[k - 1];
  return c == '.' || c == '!' || c == '?' || c == ':';
}

}  // namespace neocand
