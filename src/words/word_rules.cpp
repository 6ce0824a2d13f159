#include "word_rules.h"

#include <string>

namespace neocand {

namespace {

std::string tmp_word;

// True when `rest`, the bytes after a hyphen, starts with a clitic pronoun:
// me se te o a lhe nos vos os as lhes los lo no las nas la na. The longer
// forms start with shorter ones (los with lo, lhes with lhe, ...), so these
// tests cover all eighteen.
bool starts_with_pronoun(std::string_view rest) {
  if (rest.empty()) return false;
  char second = rest.size() > 1 ? rest[1] : '\0';
  switch (rest[0]) {
    case 'o':
    case 'a':
      return true;
    case 'm':
    case 's':
    case 't':
      return second == 'e';
    case 'l':
      return second == 'o' || second == 'a' || rest.substr(0, 3) == "lhe";
    case 'n':
      return second == 'o' || second == 'a';
    case 'v':
      return rest.substr(0, 3) == "vos";
    default:
      return false;
  }
}

}  // namespace

void reserve_tmp_word() {
  tmp_word.reserve(500);
}

void release_tmp_word() {
  std::string().swap(tmp_word);
}

int contem_pronome_outros(std::string_view word) {
  if (word.empty()) return 0;
  if (word.back() == '-') return 1;
  // One walk over the hyphens instead of 21 substring searches.
  for (std::size_t k = word.find('-'); k != std::string_view::npos; k = word.find('-', k + 1)) {
    if (starts_with_pronoun(word.substr(k + 1))) return 1;
    if (k > 0 && word[k - 1] == 'E' && word.substr(k + 1, 4) == "MAIL") return 1;  // E-MAIL
  }
  // The markers NÚMERO and SITE, in capitals; most tokens have neither.
  if (word.find("SITE") != std::string_view::npos) return 1;
  if (word.find("MERO") != std::string_view::npos) {
    if (word.find("N\xDAMERO") != std::string_view::npos) return 1;
    if (word.find("N\xC3\x9AMERO") != std::string_view::npos) return 1;
  }
  return 0;
}

}  // namespace neocand
