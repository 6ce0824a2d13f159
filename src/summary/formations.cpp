#include "formations.h"

#include <algorithm>
#include <utility>

namespace neocand {

namespace {

// An affix and what it takes of the base before it.
struct affix_rule {
  std::string_view affix;  // as the word ends
  // The endings tried on what is left of the word to make the base, in
  // order ("" leaves it as it is): "ção" takes "r" (compacta + r).
  std::vector<std::string_view> base_endings;
};

// The shortest base, part or foreign word that counts: "re" + "ver" is a
// formation, "re" + "al" is not.
constexpr std::size_t shortest_base = 3;
// The shortest part of a hyphenated compound ("pé-de-moleque"), and of
// a joined one: with three letters, half of the joined ones found among
// the candidates of the focalinux guides were chance splits of English
// words and names (ser+ver, mas+ter, sim+bolos), and hunspell accepts many
// three-letter pieces (noa, uto, emu).
constexpr std::size_t shortest_part = 2;
constexpr std::size_t shortest_joined_part = 4;
constexpr std::size_t longest_word = 64;

template <class T, class Key>
std::vector<T> longest_first(std::vector<T> v, Key key) {
  std::stable_sort(v.begin(), v.end(),
                   [&](const T& a, const T& b) { return key(a).size() > key(b).size(); });
  return v;
}

std::string_view affix_of(const affix_rule& r) {
  return r.affix;
}

// The tables, in folded Latin-1, each sorted longest first on its first
// use (inside the run, where running out of memory has its message).
const std::vector<std::string_view>& prefixes() {
  static const auto v = longest_first(
      std::vector<std::string_view>{
          "ante",   "anti",  "arqui",  "auto",  "bio",    "ciber", "contra", "cripto",
          "des",    "eco",   "entre",  "extra", "geo",    "hiper", "infra",  "inter",
          "intra",  "macro", "mega",   "meta",  "micro",  "mini",  "mono",   "multi",
          "nano",   "neo",   "poli",   "pos",   "p\xF3s", "pre",   "pr\xE9", "pro",
          "pr\xF3", "proto", "pseudo", "re",    "retro",  "semi",  "sobre",  "sub",
          "super",  "supra", "tele",   "trans", "ultra",  "vice",
      },
      [](std::string_view p) { return p; });
  return v;
}

const std::vector<affix_rule>& suffixes() {
  // What -izar and its kin, -ismo, -ista, -eiro and -ada take: a noun or
  // an adjective, whole (modular) or without its last vowel (ativo:
  // ativismo).
  const std::vector<std::string_view> nominal = {"", "a", "o", "e"};
  static const auto v = longest_first(
      std::vector<affix_rule>{
          {"iza\xE7\xE3o", nominal},
          {"iza\xE7\xF5"
           "es",
           nominal},
          {"iz\xE1vel", nominal},
          {"iz\xE1veis", nominal},
          {"izar", nominal},
          {"abilidade", {"\xE1vel"}},  // portável: portabilidade
          {"abilidades", {"\xE1vel"}},
          {"ibilidade", {"\xEDvel"}},
          {"ibilidades", {"\xEDvel"}},
          {"idade", {"", "o", "e"}},  // modular: modularidade; ativo: atividade
          {"idades", {"", "o", "e"}},
          {"\xE7\xE3o", {"r"}},  // compactar: compactação; definir: definição
          {"\xE7\xF5"
           "es",
           {"r"}},
          {"imento", {"er"}},  // conhecer: conhecimento
          {"imentos", {"er"}},
          {"mento", {"r"}},  // gerenciar: gerenciamento
          {"mentos", {"r"}},
          {"agem", {"ar", "a", "o", ""}},  // filtrar: filtragem
          {"agens", {"ar", "a", "o", ""}},
          {"\xE1vel", {"ar"}},  // configurar: configurável
          {"\xE1veis", {"ar"}},
          {"\xEDvel", {"er", "ir"}},  // expandir: expandível
          {"\xEDveis", {"er", "ir"}},
          {"ismo", nominal},
          {"ismos", nominal},
          {"ista", nominal},
          {"istas", nominal},
          {"eiro", nominal},
          {"eiros", nominal},
          {"eira", nominal},
          {"eiras", nominal},
          {"ada", nominal},  // cabeça: cabeçada
          {"adas", nominal},
          {"mente", {""}},
      },
      affix_of);
  return v;
}

const std::vector<affix_rule>& adaptations() {
  // A foreign word whole (reset: resetar) or without a final e (delete:
  // deletar).
  const std::vector<std::string_view> loaned = {"", "e"};
  static const auto v = longest_first(
      std::vector<affix_rule>{
          {"ar", loaned},  {"ear", {""}},    {"izar", loaned},    {"ando", loaned},
          {"ado", loaned}, {"ada", loaned},  {"ados", loaned},    {"adas", loaned},
          {"eando", {""}}, {"eado", {""}},   {"eada", {""}},      {"eados", {""}},
          {"eadas", {""}}, {"agem", loaned}, {"\xE1vel", loaned}, {"eiro", {""}},
          {"eira", {""}},  {"ista", {""}},   {"ismo", {""}},      {"iza\xE7\xE3o", loaned},
      },
      affix_of);
  return v;
}

bool ends_with(std::string_view word, std::string_view end) {
  return word.size() >= end.size() && word.substr(word.size() - end.size()) == end;
}

bool is_vowel(char c) {
  return std::string_view("aeiou\xE1\xE9\xED\xF3\xFA\xE2\xEA\xF4\xE3\xF5").find(c) !=
         std::string_view::npos;
}

std::string by_prefix(std::string_view candidate, formation_words& words) {
  for (std::string_view p : prefixes()) {
    if (candidate.size() <= p.size() || candidate.substr(0, p.size()) != p) continue;
    std::string_view base = candidate.substr(p.size());
    if (base[0] == '-') {
      base.remove_prefix(1);
    } else if (is_vowel(p.back()) && base.size() >= 2 && (base[0] == 'r' || base[0] == 's') &&
               base[1] == base[0]) {
      base.remove_prefix(1);  // retro + rreferência: retro + referência
    }
    if (base.size() >= shortest_base && base.find('-') == std::string_view::npos &&
        words.known(base)) {
      return "prefix:" + std::string(p) + "+" + std::string(base);
    }
  }
  return {};
}

// The first rule of `rules` whose affix ends the candidate and whose base,
// made of what is left with one of the rule's endings, a word `held`
// gives (as the lists hold it; empty for none).
template <class Held>
std::string by_ending(std::string_view candidate, const std::vector<affix_rule>& rules,
                      std::string_view type, Held held) {
  std::string base;
  for (const affix_rule& r : rules) {
    if (candidate.size() <= r.affix.size() || !ends_with(candidate, r.affix)) continue;
    std::string_view left = candidate.substr(0, candidate.size() - r.affix.size());
    if (left.find('-') != std::string_view::npos) continue;
    for (std::string_view ending : r.base_endings) {
      base.assign(left).append(ending);
      if (base.size() < shortest_base) continue;
      std::string word = held(base);
      if (!word.empty()) return std::string(type) + ":" + word + "+" + std::string(r.affix);
    }
  }
  return {};
}

// The foreign word a base is: itself, or with one of its consonants
// doubled, as Portuguese writes loans with one (bufer for buffer).
std::string foreign_word(std::string_view base, const formation_words& words) {
  if (words.foreign(base)) return std::string(base);
  std::string doubled;
  for (std::size_t k = 0; k < base.size(); ++k) {
    if (base[k] < 'a' || base[k] > 'z' || is_vowel(base[k])) continue;
    doubled.assign(base.substr(0, k + 1)).append(base.substr(k));
    if (words.foreign(doubled)) return doubled;
  }
  return {};
}

std::string by_compound(std::string_view candidate, formation_words& words) {
  if (candidate.find('-') != std::string_view::npos) {
    std::string parts;
    for (std::size_t from = 0; from <= candidate.size();) {
      std::size_t to = std::min(candidate.find('-', from), candidate.size());
      std::string_view part = candidate.substr(from, to - from);
      if (part.size() < shortest_part || !words.listed(part)) return {};
      parts.append(parts.empty() ? "" : "+").append(part);
      from = to + 1;
    }
    return "compound:" + parts;
  }
  // Joined: the longest known first part whose rest is known too.
  for (std::size_t k =
           candidate.size() < shortest_joined_part ? 0 : candidate.size() - shortest_joined_part;
       k >= shortest_joined_part; --k) {
    std::string_view first = candidate.substr(0, k);
    std::string_view second = candidate.substr(k);
    if (words.listed(first) && words.listed(second)) {
      return "compound:" + std::string(first) + "+" + std::string(second);
    }
  }
  return {};
}

}  // namespace

formation_words::formation_words(const word_set& dictionary, const word_set& foreign,
                                 std::vector<hunspell_words*> hunspell)
    : dictionary_(dictionary), foreign_(foreign), hunspell_(std::move(hunspell)) {}

bool formation_words::known(std::string_view word) {
  if (dictionary_.contains(word)) return true;
  if (hunspell_.empty()) return false;
  auto [at, added] = accepted_.try_emplace(std::string(word), false);
  if (added) {
    for (hunspell_words* h : hunspell_) {
      if (h->accepts(word)) {
        at->second = true;
        break;
      }
    }
  }
  return at->second;
}

std::string formation_of(std::string_view candidate, formation_words& words) {
  // Digits make no word (and hunspell accepts numbers: 16-bit). Nor does
  // a token longer than any word (the longest Portuguese one has 46
  // letters), whose joined parts alone would take time in the square of
  // its length.
  if (candidate.size() > longest_word) return {};
  if (candidate.find_first_of("0123456789") != std::string_view::npos) return {};
  std::string f = by_prefix(candidate, words);
  if (f.empty()) {
    f = by_ending(candidate, suffixes(), "suffix", [&words](std::string_view base) {
      return words.known(base) ? std::string(base) : std::string();
    });
  }
  if (f.empty()) f = by_compound(candidate, words);
  if (f.empty()) {
    f = by_ending(candidate, adaptations(), "adaptation",
                  [&words](std::string_view base) { return foreign_word(base, words); });
  }
  return f;
}

shared_formations::shared_formations(const word_set& dictionary, const word_set& foreign,
                                     std::function<std::vector<hunspell_words*>()> hunspell)
    : dictionary_(dictionary), foreign_(foreign), hunspell_(std::move(hunspell)) {}

std::vector<std::string> shared_formations::formations_of(
    std::span<const std::string_view> candidates) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!words_) {
    std::vector<hunspell_words*> hunspell;
    if (hunspell_) hunspell = hunspell_();
    words_.emplace(dictionary_, foreign_, std::move(hunspell));
  }
  std::vector<std::string> out;
  out.reserve(candidates.size());
  for (std::string_view c : candidates) out.push_back(formation_of(c, *words_));
  return out;
}

}  // namespace neocand
