// Word families: the candidates that are inflections of one another, and
// the lemma each family is named by (its head).
//
// Readings. Small tables of endings map a form to the lemmas it could be
// an inflected form of:
//   plural   -s, -es: (emojis, motores); -ões, -ães -> -ão (criptominerações);
//            -is -> -l, -il (animais, fuzis); -éis -> -el, -óis -> -ol,
//            -eis -> -il (papéis, faróis, fáceis)
//   gender   -a -> -o, -ora -> -or (resetada, criptomineradora); after a
//            plural too (criptomineradoras)
//   verbs    the regular forms of -ar, -er and -ir verbs -> the infinitive:
//            the gerund, the four participles, and the present, preterite,
//            imperfect, future and conditional indicative and the present
//            subjunctive, every person (resetando, resetou, venderiam)
// A rule applies only where the form keeps at least three characters
// before the ending (ips, dou and ve read as nothing). A telling reading is
// one through a plural, a gender or a verb ending that nouns and
// adjectives do not have: every verb ending but -a, -as, -e, -es, -o, -am,
// -em, -i, -is, -ais, -eis, -ia and -ias (meme, emojis, ideologia).
//
// Confirmed readings. A reading counts only when its lemma is held by a
// word list, or is reached by two candidates or more, one of them through
// a telling reading (a candidate reaches itself, tellingly): resetou and
// resetei make resetar, inodo, inode, inodes and inodos no verb inodar.
// A reading is not taken where it would join two entries of the word
// lists, from a form or singular they hold to a lemma they hold
// (melhoras, with melhora and melhor listed, reads as melhora).
//
// The head. Every candidate is its own lemma too; among its own and its
// confirmed readings, it takes the lemma that is first by
//   1. held by a word list and reached tellingly (emojis, emoji listed:
//      emoji);
//   2. reached by more candidates (deleta and deletam, deletar listed:
//      deletar);
//   3. a verb reached through an ending only verbs have (resetado and
//      resetada: resetar);
//   4. a candidate itself (ciberconversa and ciberconversas: ciberconversa,
//      not a masculine ciberconverso; free alone stays free with frear
//      listed);
//   5. held by a word list;
//   6. first in byte order.
// This order is one for all candidates, so a family's members agree on it;
// a candidate whose lemma is a candidate that has a head of its own joins
// that head's family (cibermestrandos -> cibermestrando -> cibermestrar).

// Cost: linear in the candidates (a few readings each, hashed), with one
// lookup in the word lists for each distinct lemma.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "word_set.h"

namespace neocand {

struct word_families {
  // The families' heads (folded Latin-1), each once, in the order of their
  // first members.
  std::vector<std::string> heads;
  // For each head, whether a word list holds it: its members are then
  // inflected forms the lists lack (the kind inflection).
  std::vector<bool> head_listed;
  // For each candidate, in the order given, the index of its family.
  std::vector<std::size_t> family;
};

// The families of distinct candidates (folded Latin-1, as summary_entry
// holds them), read against the word lists (folded Latin-1).
word_families find_families(std::span<const std::string_view> candidates, const word_set& lists);

// One reading of a form.
struct lemma_reading {
  std::string lemma;
  // The singular a gender ending was read from, after a plural one;
  // empty when the lemma was read from the form itself.
  std::string via;
  bool verb = false;
  // Read through a verb ending that nouns and adjectives do not have.
  bool verb_only = false;
};

// Every reading of the tables for `form`, each lemma once (the first way
// it is reached), in the order of the tables: plurals, genders, verbs.
std::vector<lemma_reading> read_lemmas(std::string_view form);

}  // namespace neocand
