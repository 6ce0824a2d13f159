#include "kinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "encoding.h"
#include "language_res.h"
#include "run_parallel.h"
#include "word_hash.h"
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
  bool digit = false;
  bool letter = false;
  for (char c : e.candidate) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '-' && c != '\xAA' && c != '\xB0') {
      letter = true;
    }
  }
  if (digit && letter) return true;
  return e.count > 0 && 2 * e.code_like >= e.count;
}

bool is_fragment(const kind_evidence& e) {
  std::string_view c = e.candidate;
  if (c.size() == 1) return true;
  bool letters = !c.empty();
  for (char ch : c) letters = letters && ch != '-' && (ch < '0' || ch > '9');
  if (!letters) return false;
  // Twice at least: one occurrence cannot tell an abbreviation from the
  // last word of a sentence (vlog., blog.).
  if (e.count >= 2 && c.size() <= 4 && 10 * e.before_period >= 9 * e.count) return true;
  for (std::size_t k = 0; k + 2 < c.size(); ++k) {
    if (c[k] == c[k + 1] && c[k] == c[k + 2]) return true;
  }
  return e.count > 0 && c.size() <= 3 && 2 * e.at_apostrophe >= e.count;
}

bool is_loan(const kind_evidence& e) {
  return e.portuguese_neighbours > 0 && e.portuguese_neighbours >= e.foreign_neighbours;
}

bool is_name(const kind_evidence& e) {
  if (e.count == 0) return false;
  return (10 * e.capitalized >= 9 * e.count && e.capitalized_inside > 0) ||
         2 * e.in_capitals >= e.count;
}

namespace {

// The word without its hyphens and with each letter on its base letter.
std::string plain_letters(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c != '-') out += base_letter(c);
  }
  return out;
}

}  // namespace

bool is_typo(const kind_evidence& e) {
  if (e.respelled) return true;
  if (e.near.empty()) return false;
  if (plain_letters(e.near) == plain_letters(e.candidate)) return true;
  // Two neighbours swapped.
  std::string_view a = e.candidate;
  std::string_view b = e.near;
  if (a.size() != b.size()) return false;
  std::size_t k = 0;
  while (k < a.size() && a[k] == b[k]) ++k;
  return k + 1 < a.size() && a[k] == b[k + 1] && a[k + 1] == b[k] &&
         a.substr(k + 2) == b.substr(k + 2);
}

std::vector<std::string> variant_forms(std::string_view candidate) {
  // No entry of the word lists is this long, and the forms of a longer
  // candidate would take the square of its length.
  constexpr std::size_t longest_variant = 64;
  if (candidate.size() > longest_variant) return {};
  struct rewrite {
    std::string_view from, to;
  };
  static constexpr rewrite rewrites[] = {
      {"cc", "c"},
      {"c\xE7", "\xE7"},
      {"ct", "t"},
      {"pc", "c"},
      {"p\xE7", "\xE7"},
      {"pt", "t"},
      {"\xFC", "u"},
      {"\xE9i", "ei"},
      {"\xF3i", "oi"},
      {"\xF4o", "oo"},
      {"\xEA"
       "em",
       "eem"},
  };
  // The bytes a rewrite starts with: most places start none, and are
  // passed over at the cost of a lookup (measured: the forms of the
  // benchmark's candidates took 11.5 million instructions with the table
  // tried at every place, 0.5% of the run with --summary).
  static const std::array<bool, 256> starts = [] {
    std::array<bool, 256> t{};
    for (const rewrite& r : rewrites) t[static_cast<unsigned char>(r.from[0])] = true;
    return t;
  }();
  std::vector<std::string> forms;
  std::string form;
  for (std::size_t k = 0; k < candidate.size(); ++k) {
    if (!starts[static_cast<unsigned char>(candidate[k])]) continue;
    for (const rewrite& r : rewrites) {
      if (candidate.substr(k, r.from.size()) != r.from) continue;
      form.assign(candidate.substr(0, k)).append(r.to).append(candidate.substr(k + r.from.size()));
      // A run of one letter gives the same form at each place.
      if (forms.empty() || forms.back() != form) forms.push_back(form);
    }
  }
  // Every rewrite, from the left, none overlapping another.
  if (forms.empty()) return forms;
  std::string all;
  for (std::size_t k = 0; k < candidate.size();) {
    const rewrite* at = nullptr;
    for (const rewrite& r : rewrites) {
      if (candidate.substr(k, r.from.size()) == r.from) {
        at = &r;
        break;
      }
    }
    if (at == nullptr) {
      all += candidate[k++];
    } else {
      all.append(at->to);
      k += at->from.size();
    }
  }
  if (std::find(forms.begin(), forms.end(), all) == forms.end()) {
    forms.push_back(std::move(all));
  }
  return forms;
}

bool is_variant(const kind_evidence& e) {
  if (e.near.empty()) return false;
  for (const std::string& form : variant_forms(e.candidate)) {
    if (form == e.near) return true;
  }
  return false;
}

std::string_view kind_of(const kind_evidence& e) {
  if (is_number(e.candidate)) return "number";
  if (is_code(e)) return "code";
  if (is_fragment(e)) return "fragment";
  if (e.foreign && !is_loan(e)) return "foreign";
  // A name or an acronym before a loan: KDE, FAQ and NFS in Portuguese
  // sentences are no loans.
  if (is_name(e)) return "name";
  if (e.foreign) return "loan";
  if (e.inflection) return "inflection";
  if (is_variant(e)) return "variant";
  if (is_typo(e)) return "typo";
  return {};
}

void add_evidence(kind_evidence& sum, const kind_evidence& text) {
  sum.count += text.count;
  sum.capitalized += text.capitalized;
  sum.capitalized_inside += text.capitalized_inside;
  sum.code_like += text.code_like;
  sum.in_capitals += text.in_capitals;
  sum.foreign = sum.foreign || text.foreign;
  sum.respelled = sum.respelled || text.respelled;
  sum.before_period += text.before_period;
  sum.at_apostrophe += text.at_apostrophe;
  sum.portuguese_neighbours += text.portuguese_neighbours;
  sum.foreign_neighbours += text.foreign_neighbours;
}

namespace {

// Letter triples: each folded word character numbered from 1 to 63, and 0
// for a word's ends (and any other byte).
constexpr std::array<unsigned char, 256> make_triple_letters() {
  std::array<unsigned char, 256> t{};
  unsigned char next = 1;
  for (int c = 0; c < 256; ++c) {
    if (letter_table[c] && fold_table[c] == static_cast<char>(c)) t[c] = next++;
  }
  return t;
}

constexpr std::array<unsigned char, 256> triple_letters = make_triple_letters();
constexpr std::size_t triples = std::size_t{1} << 18;

// Fewer words than this in either list tell too little of its spelling.
constexpr std::size_t spelling_words = 1000;

// Calls fn(triple) for each letter triple of the word with its ends: of
// "casa", ^ca, cas, asa and sa$.
template <class Fn>
void for_each_triple(std::string_view word, Fn&& fn) {
  std::uint32_t t = 0;
  for (std::size_t k = 0; k < word.size(); ++k) {
    t = ((t << 6) | triple_letters[static_cast<unsigned char>(word[k])]) & (triples - 1);
    if (k > 0) fn(t);
  }
  fn((t << 6) & (triples - 1));
}

}  // namespace

kind_lists::kind_lists(const word_set& dictionary, const word_set& foreign, unsigned threads)
    : dictionary_(dictionary), foreign_(foreign) {
  threads = std::max(threads, 1u);
  bool spelling = foreign.size() >= spelling_words && dictionary.size() >= spelling_words;
  // Only the entries with diacritics are taken without them: a candidate
  // that differs from an entry without any is found in the dictionaries
  // themselves, without its own (a quarter of Debian's lists' entries have
  // diacritics: 126,119 of 473,543).
  bases_.reserve(dictionary.size(), threads);
  // Each thread counts the triples of its share of both lists.
  std::vector<std::vector<std::uint32_t>> counts(threads);
  constexpr std::size_t native = 0;
  constexpr std::size_t alien = triples;
  run_parallel(threads, [&](unsigned t) {
    word_set::inserter bases(bases_);
    std::string base;
    std::vector<std::uint32_t>& count = counts[t];
    if (spelling) count.assign(2 * triples, 0);
    dictionary.for_each_in(t, threads, [&](std::string_view word) {
      if (has_high_byte(word.data(), word.size())) {
        base.assign(word);
        for (char& c : base) c = base_letter(c);
        bases.insert(base, hash_word(base));
      }
      if (spelling) for_each_triple(word, [&](std::uint32_t k) { ++count[native + k]; });
    });
    if (!spelling) return;
    foreign.for_each_in(t, threads, [&](std::string_view word) {
      for_each_triple(word, [&](std::uint32_t k) { ++count[alien + k]; });
    });
  });
  if (!spelling) return;
  std::uint64_t n_total = 0;
  std::uint64_t f_total = 0;
  std::uint64_t seen = 0;
  for (std::size_t k = 0; k < triples; ++k) {
    for (unsigned t = 1; t < threads; ++t) {
      counts[0][native + k] += counts[t][native + k];
      counts[0][alien + k] += counts[t][alien + k];
    }
    n_total += counts[0][native + k];
    f_total += counts[0][alien + k];
    seen += counts[0][native + k] + counts[0][alien + k] > 0;
  }
  // Add-one smoothing over the triples seen; a triple neither list has
  // gets the odds of a count of 0 in each.
  double n_all = std::log(static_cast<double>(n_total + seen));
  double f_all = std::log(static_cast<double>(f_total + seen));
  float unseen = static_cast<float>(n_all - f_all);
  odds_.assign(triples, unseen);
  for (std::size_t k = 0; k < triples; ++k) {
    std::uint32_t n = counts[0][native + k];
    std::uint32_t f = counts[0][alien + k];
    if (n + f == 0) continue;
    odds_[k] = static_cast<float>(std::log(f + 1.0) - f_all - std::log(n + 1.0) + n_all);
  }
}

bool kind_lists::spelled_foreign(std::string_view part) const {
  double odds = 0;
  for_each_triple(part, [&](std::uint32_t k) { odds += odds_[k]; });
  return odds > 0;
}

bool kind_lists::made_in_portuguese(std::string_view part) const {
  // Plurals included; in folded Latin-1.
  static constexpr std::string_view endings[] = {"ar",
                                                 "ado",
                                                 "ados",
                                                 "ada",
                                                 "adas",
                                                 "ando",
                                                 "ou",
                                                 "ei",
                                                 "\xE7\xE3o",
                                                 "\xE7\xF5"
                                                 "es",
                                                 "agem",
                                                 "agens",
                                                 "eiro",
                                                 "eiros",
                                                 "eira",
                                                 "eiras",
                                                 "ista",
                                                 "istas",
                                                 "ismo",
                                                 "ismos",
                                                 "\xE1vel",
                                                 "\xE1veis",
                                                 "\xEDvel",
                                                 "\xEDveis",
                                                 "mente"};
  for (std::string_view e : endings) {
    if (part.size() > e.size() && part.substr(part.size() - e.size()) == e) return true;
  }
  for (std::size_t k = 1; k + 5 <= part.size(); ++k) {
    std::string_view tail = part.substr(k);
    if (dictionary_.contains(tail) && !spelled_foreign(tail)) return true;
  }
  return false;
}

bool kind_lists::foreign(std::string_view candidate) const {
  if (foreign_.contains(candidate)) return true;
  if (odds_.empty() || respelled(candidate)) return false;
  std::size_t parts = 0;
  std::size_t foreign_parts = 0;
  for (std::size_t from = 0; from <= candidate.size();) {
    std::size_t to = std::min(candidate.find('-', from), candidate.size());
    std::string_view part = candidate.substr(from, to - from);
    if (!part.empty()) {
      ++parts;
      foreign_parts +=
          foreign_.contains(part) || (spelled_foreign(part) && !made_in_portuguese(part));
    }
    from = to + 1;
  }
  return 2 * foreign_parts > parts;
}

bool kind_lists::respelled(std::string_view candidate) const {
  std::string word(candidate);
  for (char& c : word) c = base_letter(c);
  if (bases_.contains(word) || dictionary_.contains(word)) return true;
  if (candidate.find('-') != std::string_view::npos) {
    word.clear();
    for (char c : candidate) {
      if (c != '-') word += c;
    }
    if (dictionary_.contains(word)) return true;
  }
  // One spelling of the s sound for another.
  static constexpr std::string_view s_sounds[] = {"ss", "s", "\xE7", "z", "x"};
  for (std::size_t k = 0; k < candidate.size();) {
    std::size_t size = 0;
    for (std::string_view g : s_sounds) {
      if (candidate.substr(k, g.size()) == g) {
        size = g.size();
        break;
      }
    }
    if (size == 0) {
      ++k;
      continue;
    }
    for (std::string_view g : s_sounds) {
      if (g == candidate.substr(k, size)) continue;
      word.assign(candidate.substr(0, k)).append(g).append(candidate.substr(k + size));
      if (dictionary_.contains(word)) return true;
    }
    k += size;
  }
  return false;
}

std::string kind_lists::variant(std::string_view candidate) const {
  for (std::string& form : variant_forms(candidate)) {
    if (dictionary_.contains(form)) return std::move(form);
  }
  return {};
}

namespace {

// The word character that ends just before `at` of the line, in folded
// Latin-1, and how many bytes it takes; 0 bytes when there is none.
std::size_t letter_before(std::string_view line, std::size_t at, text_encoding encoding,
                          char& letter) {
  if (at == 0) return 0;
  unsigned char c = static_cast<unsigned char>(line[at - 1]);
  if (encoding == text_encoding::latin1 || c < 0x80) {
    letter = fold_table[c];
    return is_letter(static_cast<char>(c)) ? 1 : 0;
  }
  if (at < 2 || (c & 0xC0) != 0x80) return 0;
  unsigned char lead = static_cast<unsigned char>(line[at - 2]);
  if (lead != 0xC2 && lead != 0xC3) return 0;
  char latin1 = latin1_of_pair(lead, c);
  letter = fold_table[static_cast<unsigned char>(latin1)];
  return is_letter(latin1) ? 2 : 0;
}

// The same of the word character that starts at `at`.
std::size_t letter_at(std::string_view line, std::size_t at, text_encoding encoding, char& letter) {
  if (at >= line.size()) return 0;
  unsigned char c = static_cast<unsigned char>(line[at]);
  if (encoding == text_encoding::latin1 || c < 0x80) {
    letter = fold_table[c];
    return is_letter(static_cast<char>(c)) ? 1 : 0;
  }
  if ((c != 0xC2 && c != 0xC3) || at + 1 >= line.size()) return 0;
  unsigned char d = static_cast<unsigned char>(line[at + 1]);
  if ((d & 0xC0) != 0x80) return 0;
  char latin1 = latin1_of_pair(c, d);
  letter = fold_table[static_cast<unsigned char>(latin1)];
  return is_letter(latin1) ? 2 : 0;
}

// Up to this many words on each side of an occurrence.
constexpr int neighbours_each_side = 3;

// No word of the lists is longer; a longer run of word characters is
// counted as no word, unread.
constexpr std::size_t longest_neighbour = 64;

}  // namespace

void kind_lists::count_neighbours(std::string_view line, std::size_t start, std::size_t end,
                                  text_encoding encoding, std::uint64_t& portuguese,
                                  std::uint64_t& foreign) const {
  // A line read again without its NUL bytes may be shorter.
  start = std::min(start, line.size());
  end = std::min(end, line.size());
  std::string word;
  auto count = [&] {
    if (word.empty() || word.size() > longest_neighbour) return;
    // A word both hold tells nothing: the commonest English words (the,
    // of, for, is, file) are entries of the Portuguese lists too, and made
    // the English lines of a mixed corpus look Portuguese (member: 59% of
    // its neighbours, system 56%, public 58%).
    bool in_dictionary = dictionary_.contains(word) != 0;
    bool in_foreign = foreign_.contains(word) != 0;
    if (in_dictionary && !in_foreign) {
      ++portuguese;
    } else if (in_foreign && !in_dictionary) {
      ++foreign;
    }
  };
  char letter = 0;
  // Before it, the words read backwards.
  std::size_t at = start;
  for (int n = 0; n < neighbours_each_side && at > 0;) {
    std::size_t size = letter_before(line, at, encoding, letter);
    if (size == 0) {
      --at;
      continue;
    }
    word.clear();
    while (size > 0) {
      if (word.size() <= longest_neighbour) word += letter;
      at -= size;
      size = letter_before(line, at, encoding, letter);
    }
    std::reverse(word.begin(), word.end());
    count();
    ++n;
  }
  at = end;
  for (int n = 0; n < neighbours_each_side && at < line.size();) {
    std::size_t size = letter_at(line, at, encoding, letter);
    if (size == 0) {
      ++at;
      continue;
    }
    word.clear();
    while (size > 0) {
      if (word.size() <= longest_neighbour) word += letter;
      at += size;
      size = letter_at(line, at, encoding, letter);
    }
    count();
    ++n;
  }
}

namespace {

bool is_code_mark(char c) {
  return c == '/' || c == '\\' || c == '_' || c == '@' || c == '=' || c == '`';
}

// Whether a word character ends just before `at` of the line.
bool word_before(std::string_view line, std::size_t at, text_encoding encoding) {
  if (at == 0) return false;
  unsigned char c = static_cast<unsigned char>(line[at - 1]);
  if (encoding == text_encoding::latin1 || c < 0x80) return is_letter(static_cast<char>(c)) != 0;
  if (at < 2 || (c & 0xC0) != 0x80) return false;
  unsigned char lead = static_cast<unsigned char>(line[at - 2]);
  if (lead != 0xC2 && lead != 0xC3) return false;
  return is_letter(latin1_of_pair(lead, c)) != 0;
}

// Whether a word character starts at `at` of the line.
bool word_at(std::string_view line, std::size_t at, text_encoding encoding) {
  if (at >= line.size()) return false;
  unsigned char c = static_cast<unsigned char>(line[at]);
  if (encoding == text_encoding::latin1 || c < 0x80) return is_letter(static_cast<char>(c)) != 0;
  if ((c != 0xC2 && c != 0xC3) || at + 1 >= line.size()) return false;
  unsigned char d = static_cast<unsigned char>(line[at + 1]);
  if ((d & 0xC0) != 0x80) return false;
  return is_letter(latin1_of_pair(c, d)) != 0;
}

}  // namespace

namespace {

// Whether line[at] opens a manual page's section: "(" a digit, letters or
// digits, ")": chmod(1), abort(3), mount(8), SSL_read(3ssl).
bool manual_section(std::string_view line, std::size_t at) {
  std::size_t k = at + 1;
  if (k >= line.size() || line[k] < '0' || line[k] > '9') return false;
  while (k < line.size() && k < at + 8 &&
         ((line[k] >= '0' && line[k] <= '9') || (line[k] >= 'a' && line[k] <= 'z'))) {
    ++k;
  }
  return k < line.size() && line[k] == ')';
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
    if (c == '(' && manual_section(line, end)) return true;
  }
  return false;
}

bool before_period(std::string_view line, std::size_t end) {
  return end < line.size() && line[end] == '.';
}

bool at_apostrophe(std::string_view line, std::size_t start, std::size_t end,
                   text_encoding encoding) {
  if (start > 0 && line[start - 1] == '\'') return true;
  if (end < line.size() && line[end] == '\'') return true;
  if (encoding != text_encoding::utf8) return false;
  // U+2019, E2 80 99.
  constexpr std::string_view right_quote = "\xE2\x80\x99";
  return (start >= 3 && line.substr(start - 3, 3) == right_quote) ||
         line.substr(std::min(end, line.size()), 3) == right_quote;
}

bool starts_sentence(std::string_view line, std::size_t start) {
  std::size_t k = start;
  while (k > 0 && (line[k - 1] == ' ' || line[k - 1] == '\t')) --k;
  if (k == 0) return true;
  char c = line[k - 1];
  return c == '.' || c == '!' || c == '?' || c == ':';
}

bool in_capitals(std::string_view written, text_encoding encoding) {
  std::size_t letters = 0;
  for (std::size_t k = 0; k < written.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(written[k]);
    if (encoding == text_encoding::utf8 && c >= 0x80 && k + 1 < written.size()) {
      c = static_cast<unsigned char>(latin1_of_pair(c, static_cast<unsigned char>(written[++k])));
    }
    char latin1 = static_cast<char>(c);
    if (!is_letter(latin1) || (c >= '0' && c <= '9') || c == '-' || c == 0xAA || c == 0xB0) {
      continue;
    }
    if (!is_capital(latin1)) return false;
    ++letters;
  }
  return letters >= 2;
}

}  // namespace neocand
