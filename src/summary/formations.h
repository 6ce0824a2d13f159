// How a candidate was formed, from words the lists know: its `formation`,
// written TYPE:PARTS, or empty when no rule holds. The type is the first
// of these that holds:
//
//   prefix      a productive prefix, then a known base of three letters
//               or more, a hyphen between them or not, and a doubled rr or
//               ss after a prefix ending in a vowel undone:
//               retrorreferências  prefix:retro+referências
//               pré-filtragem      prefix:pré+filtragem
//   suffix      a known base of three letters or more, its ending rebuilt
//               where the suffix takes it away, then a productive suffix:
//               modularizável      suffix:modular+izável
//               compactação        suffix:compactar+ção
//   compound    hyphenated parts, all held by the word lists and of two
//               letters or more, or two such parts of four letters or more
//               joined:
//               pega-tudo          compound:pega+tudo
//               novalinha          compound:nova+linha
//   adaptation  a word of a --foreign list of three letters or more, its
//               ending rebuilt as for a suffix or a doubled consonant of it
//               written once, then a Portuguese ending:
//               resetar            adaptation:reset+ar
//               scanear            adaptation:scan+ear
//               deletar            adaptation:delete+ar
//               buferização        adaptation:buffer+ização
//
// PARTS are the base as the lists hold it and the affix as the word holds
// it, joined by '+' (a compound's parts in their order). A base holds no
// hyphen (hunspell accepts any two of its words joined by one), and a
// candidate that holds a digit, or of more than 64 characters, has no
// formation.
//
// Known: held by the word lists, or accepted by a hunspell dictionary
// where one is given. A compound's parts must be held by the lists:
// pt_BR accepts pieces of words (lhas, amba, nômicas) that split words by
// chance (sanda+lhas, focas+amba, atro+nômicas), and numbers (16-bit).
// Prefixes and suffixes are tried longest first, a suffix's base endings
// in the order of its rule. Words are folded, in Latin-1.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hunspell_words.h"
#include "word_set.h"

namespace neocand {

// The words a formation is made of: the word lists, the --foreign lists
// and the hunspell dictionaries, which are asked on the calling thread and
// their answers kept. For one thread.
class formation_words {
 public:
  // All must outlive it.
  formation_words(const word_set& dictionary, const word_set& foreign,
                  std::vector<hunspell_words*> hunspell = {});

  // Held by the word lists or accepted by a hunspell dictionary.
  bool known(std::string_view word);
  // Held by the word lists.
  bool listed(std::string_view word) const { return dictionary_.contains(word) != 0; }
  // Held by the --foreign lists.
  bool foreign(std::string_view word) const { return foreign_.contains(word) != 0; }

 private:
  const word_set& dictionary_;
  const word_set& foreign_;
  std::vector<hunspell_words*> hunspell_;
  std::unordered_map<std::string, bool> accepted_;  // hunspell's answers
};

// The formation of a candidate (folded Latin-1), or empty.
std::string formation_of(std::string_view candidate, formation_words& words);

// The formations of the candidates of a run's texts, which may be
// summarized side by side: one text at a time asks the hunspell
// dictionaries, whose answers are kept for the texts after it.
class shared_formations {
 public:
  // `hunspell`, when given, gives the dictionaries (waiting for them to
  // load: see hunspell_words_loading) on the first call; the lists and the
  // dictionaries must outlive it.
  shared_formations(const word_set& dictionary, const word_set& foreign,
                    std::function<std::vector<hunspell_words*>()> hunspell = {});

  // The formation of each candidate (folded Latin-1), in their order. Any
  // thread may call it.
  std::vector<std::string> formations_of(std::span<const std::string_view> candidates);

 private:
  const word_set& dictionary_;
  const word_set& foreign_;
  std::function<std::vector<hunspell_words*>()> hunspell_;
  std::mutex lock_;
  std::optional<formation_words> words_;  // made on the first call
};

}  // namespace neocand
