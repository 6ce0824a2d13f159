#include "families.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

#include "word_hash.h"

namespace neocand {

namespace {

// The tables are in folded Latin-1, its letters written as octal escapes,
// which end after three digits where a hex one would take in the next
// letter: \341 á, \343 ã, \351 é, \355 í, \363 ó, \365 õ.

// An ending of a form and what replaces it in the lemma.
struct ending_rule {
  std::string_view ending;
  std::string_view lemma_ending;
};

// The plural -ãos -> -ão is the plain -s.
constexpr ending_rule plurals[] = {
    {"s", ""},            // emojis
    {"es", ""},           // motores
    {"\365es", "\343o"},  // -ões: criptominerações
    {"\343es", "\343o"},  // -ães: capitães
    {"is", "l"},          // animais
    {"is", "il"},         // fuzis
    {"\351is", "el"},     // -éis: papéis
    {"\363is", "ol"},     // -óis: faróis
    {"eis", "il"},        // fáceis
};

constexpr ending_rule genders[] = {
    {"a", "o"},
    {"ora", "or"},
};

// The regular endings of the three conjugations (-ar, -er, -ir), each
// tense from the first person singular to the third plural.
struct tense {
  std::string_view ar, er, ir;
};

constexpr tense tenses[] = {
    {"ando", "endo", "indo"},                                           // gerund
    {"ado ada ados adas", "ido ida idos idas", "ido ida idos idas"},    // participles
    {"o as a amos ais am", "o es e emos eis em", "o es e imos is em"},  // present
    {"ei aste ou amos astes aram", "i este eu emos estes eram", "i iste iu imos istes iram"},
    {"ava avas ava \341vamos \341veis avam", "ia ias ia \355amos \355eis iam",
     "ia ias ia \355amos \355eis iam"},  // imperfect
    {"arei ar\341s ar\341 aremos areis ar\343o", "erei er\341s er\341 eremos ereis er\343o",
     "irei ir\341s ir\341 iremos ireis ir\343o"},  // future
    {"aria arias aria ar\355amos ar\355eis ariam", "eria erias eria er\355amos er\355eis eriam",
     "iria irias iria ir\355amos ir\355eis iriam"},                      // conditional
    {"e es e emos eis em", "a as a amos ais am", "a as a amos ais am"},  // subjunctive
};

// The verb endings that nouns and adjectives end in too (meme, emojis,
// animais, ideologia): a reading through one of them tells less.
constexpr std::string_view noun_endings = "a as e es o am em i is ais eis ia ias";

// Calls fn(word) for each word of a list separated by single spaces.
template <class Fn>
void for_each_word(std::string_view list, Fn&& fn) {
  for (std::size_t from = 0; from < list.size();) {
    std::size_t to = std::min(list.find(' ', from), list.size());
    fn(list.substr(from, to - from));
    from = to + 1;
  }
}

struct verb_ending {
  std::string_view ending;
  std::string_view infinitive;  // "ar", "er" or "ir"
  bool verb_only;               // not one of noun_endings
};

// The tenses' endings, each once for each conjugation, in their order,
// by their last byte: a form is tried only against the endings of its own
// last letter, a fifth of them.
using verb_endings_by_last = std::array<std::vector<verb_ending>, 256>;

const verb_endings_by_last& verb_endings() {
  static const verb_endings_by_last endings = [] {
    verb_endings_by_last out;
    auto add = [&](std::string_view list, std::string_view infinitive) {
      for_each_word(list, [&](std::string_view ending) {
        std::vector<verb_ending>& same_last = out[static_cast<unsigned char>(ending.back())];
        for (const verb_ending& e : same_last) {
          if (e.ending == ending && e.infinitive == infinitive) return;
        }
        bool shared = false;
        for_each_word(noun_endings, [&](std::string_view n) { shared |= n == ending; });
        same_last.push_back({ending, infinitive, !shared});
      });
    };
    for (std::string_view infinitive : {"ar", "er", "ir"}) {
      for (const tense& t : tenses) {
        add(infinitive == "ar" ? t.ar : infinitive == "er" ? t.er : t.ir, infinitive);
      }
    }
    return out;
  }();
  return endings;
}

// What a form keeps before an ending for a rule to apply to it.
constexpr std::size_t shortest_stem = 3;

// The part of `form` before `ending`, when the form ends in it after a stem
// long enough; else an empty view with a null data pointer.
std::string_view stem_before(std::string_view form, std::string_view ending) {
  if (form.size() < shortest_stem + ending.size()) return {};
  std::size_t stem = form.size() - ending.size();
  // Without a call to memcmp: a tenth of the time on made-up words.
  if (!equal_bytes(form.data() + stem, ending.data(), ending.size())) return {};
  return form.substr(0, stem);
}

// Calls fn(lemma, via, verb, verb_only) for every reading of `form`, in the
// order of the tables, a lemma possibly more than once.
template <class Fn>
void for_each_reading(std::string_view form, Fn&& fn) {
  std::string singular;
  std::string lemma;
  auto genders_of = [&](std::string_view word, std::string_view via) {
    for (const ending_rule& g : genders) {
      std::string_view stem = stem_before(word, g.ending);
      if (stem.data() == nullptr) continue;
      lemma.assign(stem).append(g.lemma_ending);
      fn(std::string_view(lemma), via, false, false);
    }
  };
  for (const ending_rule& p : plurals) {
    std::string_view stem = stem_before(form, p.ending);
    if (stem.data() == nullptr) continue;
    singular.assign(stem).append(p.lemma_ending);
    fn(std::string_view(singular), std::string_view(), false, false);
    genders_of(singular, singular);
  }
  genders_of(form, {});
  if (form.empty()) return;
  for (const verb_ending& v : verb_endings()[static_cast<unsigned char>(form.back())]) {
    std::string_view stem = stem_before(form, v.ending);
    if (stem.data() == nullptr) continue;
    lemma.assign(stem).append(v.infinitive);
    fn(std::string_view(lemma), std::string_view(), true, v.verb_only);
  }
}

constexpr std::size_t none = ~std::size_t{0};

// The lemmas met, each once: their bytes in one string, found by hashing.
// A slot holds a lemma's index plus one in its low 40 bits and the top 24
// bits of its hash above them, so that a probe reads a lemma only when
// those match: most lemmas are met once, and a probe that reads none is
// one cache miss instead of three.
class lemma_table {
 public:
  struct lemma {
    std::size_t offset;
    std::size_t size;
    std::uint64_t hash;
    std::size_t support = 0;         // the candidates that read as it
    std::size_t last_reader = none;  // the last of them, so each counts once
    std::size_t candidate = none;    // the candidate it is, if any
    bool verb_only = false;          // reached through a verb-only ending
    bool telling = false;            // that, a plural or gender ending, or a candidate itself
    bool listed = false;
  };

  explicit lemma_table(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, 0);
    lemmas_.reserve(expected);
  }

  // The index of `word`, added when it is new.
  std::size_t find_or_add(std::string_view word) { return find_or_add(word, hash_word(word)); }
  // The same, for a word whose hash_word is known.
  std::size_t find_or_add(std::string_view word, std::uint64_t hash) {
    std::uint64_t tag = hash & ~index_mask;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      std::uint64_t slot = slots_[i];
      if (slot == 0) {
        std::size_t k = lemmas_.size();
        lemmas_.push_back({bytes_.size(), word.size(), hash});
        bytes_.append(word);
        slots_[i] = tag | (k + 1);
        if (2 * lemmas_.size() > slots_.size()) grow();
        return k;
      }
      if ((slot & ~index_mask) != tag) continue;
      std::size_t k = (slot & index_mask) - 1;
      if (lemmas_[k].hash == hash && same_word(word_of(k), word)) return k;
    }
  }

  // Asks for the slot a lookup of this hash reads first.
  void prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  // Asks for the lemma k.
  void prefetch_lemma(std::size_t k) const { __builtin_prefetch(&lemmas_[k]); }

  std::string_view word_of(std::size_t k) const {
    return std::string_view(bytes_).substr(lemmas_[k].offset, lemmas_[k].size);
  }
  lemma& operator[](std::size_t k) { return lemmas_[k]; }
  const lemma& operator[](std::size_t k) const { return lemmas_[k]; }
  std::size_t size() const { return lemmas_.size(); }

 private:
  static constexpr std::uint64_t index_mask = (std::uint64_t{1} << 40) - 1;

  void grow() {
    std::vector<std::uint64_t> slots(2 * slots_.size(), 0);
    std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < lemmas_.size(); ++k) {
      std::size_t i = lemmas_[k].hash & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = (lemmas_[k].hash & ~index_mask) | (k + 1);
    }
    slots_.swap(slots);
  }

  std::string bytes_;
  std::vector<lemma> lemmas_;
  std::vector<std::uint64_t> slots_;
};

// One confirmed-or-not reading of a candidate, as indices of lemmas.
struct reading {
  std::size_t lemma;
  std::size_t via;  // none when read from the candidate itself
};

}  // namespace

std::vector<lemma_reading> read_lemmas(std::string_view form) {
  std::vector<lemma_reading> out;
  for_each_reading(form,
                   [&](std::string_view lemma, std::string_view via, bool verb, bool verb_only) {
                     for (const lemma_reading& r : out) {
                       if (r.lemma == lemma) return;
                     }
                     out.push_back({std::string(lemma), std::string(via), verb, verb_only});
                   });
  return out;
}

word_families find_families(std::span<const std::string_view> candidates, const word_set& lists) {
  std::size_t n = candidates.size();
  // About four and a half lemmas a candidate on made-up words, itself
  // included.
  lemma_table lemmas(5 * n);
  std::vector<std::size_t> self(n);
  std::vector<reading> readings;
  readings.reserve(4 * n);
  std::vector<std::size_t> first_reading(n + 1);
  // The candidates go in batches: the lemmas of a whole batch are made
  // first and their slots prefetched, so that the lookups' waits for
  // memory overlap (one in each lookup otherwise, as most lemmas are new:
  // 400 ms instead of 300 on 300,000 made-up candidates).
  struct pending {
    std::size_t candidate;
    std::size_t offset, size;  // in `bytes`
    std::uint64_t hash;
    std::size_t via;  // the item of the singular read through, or none
    bool itself;      // the candidate itself
    bool verb_only;
    bool telling;
  };
  constexpr std::size_t batch = 32;
  std::string bytes;
  std::vector<pending> items;
  std::vector<std::size_t> item_lemma;
  for (std::size_t from = 0; from < n; from += batch) {
    std::size_t to = std::min(n, from + batch);
    bytes.clear();
    items.clear();
    auto push = [&](std::size_t c, std::string_view word, std::size_t via, bool itself, bool verb,
                    bool verb_only) {
      std::uint64_t hash = hash_word(word);
      lemmas.prefetch(hash);
      items.push_back(
          {c, bytes.size(), word.size(), hash, via, itself, verb_only, !verb || verb_only});
      bytes.append(word);
    };
    for (std::size_t c = from; c < to; ++c) {
      push(c, candidates[c], none, true, false, false);
      std::size_t singular = none;
      for_each_reading(candidates[c], [&](std::string_view lemma, std::string_view via, bool verb,
                                          bool verb_only) {
        // A chain's singular is the plural reading just before it.
        if (via.empty()) singular = items.size();
        push(c, lemma, via.empty() ? none : singular, false, verb, verb_only);
      });
    }
    item_lemma.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const pending& p = items[i];
      std::size_t c = p.candidate;
      std::size_t k = lemmas.find_or_add(std::string_view(bytes).substr(p.offset, p.size), p.hash);
      item_lemma[i] = k;
      if (p.itself) {
        self[c] = k;
        lemmas[k].telling = true;
        if (lemmas[k].candidate == none) lemmas[k].candidate = c;
        lemmas[k].last_reader = c;
        ++lemmas[k].support;
        first_reading[c] = readings.size();
        continue;
      }
      lemmas[k].verb_only |= p.verb_only;
      lemmas[k].telling |= p.telling;
      // The same lemma reached another way, or the candidate itself.
      if (lemmas[k].last_reader == c) continue;
      lemmas[k].last_reader = c;
      ++lemmas[k].support;
      readings.push_back({k, p.via == none ? none : item_lemma[p.via]});
    }
  }
  first_reading[n] = readings.size();

  // One lookup a lemma, each prefetched a few lemmas ahead so that their
  // waits for memory overlap (as are the lemmas read below).
  constexpr std::size_t ahead = 8;
  for (std::size_t k = 0; k < lemmas.size(); ++k) {
    if (k + ahead < lemmas.size()) lists.prefetch(lemmas[k + ahead].hash);
    lemmas[k].listed = lists.contains(lemmas.word_of(k), lemmas[k].hash) != 0;
  }

  // The order of the header's list, the same for every candidate.
  auto rank = [&](std::size_t k) {
    const lemma_table::lemma& l = lemmas[k];
    return std::make_tuple(l.listed && l.telling, l.support, l.verb_only, l.candidate != none,
                           l.listed);
  };
  auto better = [&](std::size_t a, std::size_t b) {
    auto ra = rank(a);
    auto rb = rank(b);
    if (ra != rb) return ra > rb;
    return lemmas.word_of(a) < lemmas.word_of(b);
  };

  std::vector<std::size_t> pick(n);
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = self[c];
    for (std::size_t r = first_reading[c]; r < first_reading[c + 1]; ++r) {
      if (r + ahead < readings.size()) lemmas.prefetch_lemma(readings[r + ahead].lemma);
      const reading& g = readings[r];
      const lemma_table::lemma& l = lemmas[g.lemma];
      if (!l.listed && (l.support < 2 || !l.telling)) continue;
      // Never from a word the lists hold to another. (A chain's first step,
      // from the candidate to its singular, needs no check of its own: a
      // listed candidate is outranked only by a listed lemma, whose step
      // from the singular is checked.)
      std::size_t from = g.via == none ? self[c] : g.via;
      if (lemmas[from].listed && l.listed) continue;
      if (better(g.lemma, best)) best = g.lemma;
    }
    pick[c] = best;
  }

  // A candidate whose lemma is a candidate with a head of its own goes on to
  // that head. Each step goes to a lemma strictly first in the order, which
  // is total, so the walk ends.
  word_families out;
  out.family.resize(n);
  std::vector<std::size_t> family_of(lemmas.size(), none);
  for (std::size_t c = 0; c < n; ++c) {
    if (c + ahead < n) lemmas.prefetch_lemma(pick[c + ahead]);
    std::size_t head = pick[c];
    while (lemmas[head].candidate != none && pick[lemmas[head].candidate] != head) {
      head = pick[lemmas[head].candidate];
    }
    if (family_of[head] == none) {
      family_of[head] = out.heads.size();
      out.heads.emplace_back(lemmas.word_of(head));
      out.head_listed.push_back(lemmas[head].listed);
    }
    out.family[c] = family_of[head];
  }
  return out;
}

}  // namespace neocand
