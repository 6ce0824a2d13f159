#include "word_rules.h"

#include <algorithm>

namespace neocand {

std::string tmp_word;

std::string_view lowercase(std::string_view word) {
  tmp_word.resize(word.size());
  std::transform(word.begin(), word.end(), tmp_word.begin(), minuscula);
  return tmp_word;
}

namespace {

// Case-sensitive, anywhere in the token. "-os", "-lhes" and "-las" are
// covered by "-o", "-lhe" and "-la" but are kept for the record.
constexpr std::string_view pronoun_patterns[] = {
    "-me",  "-se",  "-te",   "-o",   "-a",   "-lhe", "-nos", "-vos", "-os",
    "-as",  "-lhes", "-los", "-lo",  "-no",  "-las", "-nas", "-la",  "-na",
};

constexpr std::string_view marker_patterns[] = {
    "N\xDAMERO",  // NÚMERO
    "SITE",
    "E-MAIL",
};

}  // namespace

int contem_pronome_outros(std::string_view word) {
  if (word.find('-') != std::string_view::npos) {
    for (std::string_view pattern : pronoun_patterns) {
      if (word.find(pattern) != std::string_view::npos) return 1;
    }
  }
  for (std::string_view pattern : marker_patterns) {
    if (word.find(pattern) != std::string_view::npos) return 1;
  }
  return !word.empty() && word.back() == '-' ? 1 : 0;
}

}  // namespace neocand
