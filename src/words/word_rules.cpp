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

// True when `part`, a whole part between hyphens, is one of the eighteen
// clitic pronouns.
bool is_pronoun(std::string_view part) {
  static constexpr std::string_view pronouns[] = {"me",  "se",  "te",  "o",   "a",    "lhe",
                                                  "nos", "vos", "os",  "as",  "lhes", "los",
                                                  "lo",  "no",  "las", "nas", "la",   "na"};
  for (std::string_view p : pronouns) {
    if (part == p) return true;
  }
  return false;
}

// True when `part` is an ending of the future or the conditional that
// follows the pronouns of a verb form (dar-te-ei, fá-lo-ia), in Latin-1
// or in UTF-8.
bool is_future_ending(std::string_view part) {
  // í before a letter that is also a hex digit is written in octal: \355
  // (Latin-1) and \303\255 (UTF-8).
  static constexpr std::string_view endings[] = {
      "ei",       "\xE1s",        "\xC3\xA1s", "\xE1",       "\xC3\xA1", "emos",
      "eis",      "\xE3o",        "\xC3\xA3o", "ia",         "ias",      "iam",
      "\355amos", "\303\255amos", "\355eis",   "\303\255eis"};
  for (std::string_view e : endings) {
    if (part == e) return true;
  }
  return false;
}

// True when the markers NÚMERO and SITE, in capitals, stand anywhere in
// `word`; most tokens have neither.
bool has_marker_word(std::string_view word) {
  if (word.find("SITE") != std::string_view::npos) return true;
  if (word.find("MERO") != std::string_view::npos) {
    if (word.find("N\xDAMERO") != std::string_view::npos) return true;
    if (word.find("N\xC3\x9AMERO") != std::string_view::npos) return true;
  }
  return false;
}

bool has_e_mail(std::string_view word) {
  for (std::size_t k = word.find("-MAIL"); k != std::string_view::npos;
       k = word.find("-MAIL", k + 1)) {
    if (k > 0 && word[k - 1] == 'E') return true;
  }
  return false;
}

// True when `word` ends in one or more hyphenated pronouns, with an
// optional future or conditional ending after them, and does not start
// with a hyphen.
bool ends_in_pronouns(std::string_view word) {
  std::size_t end = word.size();
  std::size_t hyphen = word.rfind('-');
  if (hyphen == std::string_view::npos) return false;
  if (is_future_ending(word.substr(hyphen + 1))) {
    end = hyphen;
    if (end == 0) return false;
    hyphen = word.rfind('-', end - 1);
  }
  bool pronouns = false;
  while (hyphen != std::string_view::npos && hyphen > 0 &&
         is_pronoun(word.substr(hyphen + 1, end - hyphen - 1))) {
    pronouns = true;
    end = hyphen;
    hyphen = word.rfind('-', end - 1);
  }
  // Whatever stands before the pronouns is taken for the verb; a token
  // that starts with a hyphen (-o, -x-lo: options) has none.
  return pronouns && word[0] != '-';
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

int excluded_keeping_compounds(std::string_view word) {
  if (word.empty()) return 0;
  if (word.back() == '-') return 1;
  if (word.find('-') != std::string_view::npos && (ends_in_pronouns(word) || has_e_mail(word))) {
    return 1;
  }
  return has_marker_word(word) ? 1 : 0;
}

}  // namespace neocand
