// The kind of a candidate: what a reviewer can set aside at a glance.
//
//   number      made only of digits, hyphens, ª and °
//   code        starts with a hyphen, holds both letters and digits, or at
//               least half of its occurrences touch '/', '\', '_', '@', '='
//               or '`', or are joined to a word character by '.' or ':'
//               (pieces of paths, files, addresses, options and commands)
//   fragment    a single letter; an abbreviation: at most four letters,
//               right before a period in at least 90% of its occurrences
//               (sra., sáb.); a letter three times or more in a row (ahhh,
//               kkkk); or at most three letters right before or after an
//               apostrophe, ' or ’, in at least half of its occurrences
//               (isn and t of isn't, ve of you've; not sant of Sant'Anna)
//   foreign     foreign (see kind_lists::foreign: held by a --foreign list,
//               or spelled like their words and not made in Portuguese),
//               and fewer than half of the words around it that the word
//               lists or the foreign lists hold are Portuguese, or none of
//               them is held (quotations, English or French lines: des)
//   name        capitalized in at least 90% of its occurrences, at least
//               one of them not at the start of a sentence, or written in
//               capitals in at least half of them (acronyms)
//   loan        foreign, at least half of those words Portuguese, and no
//               name (KDE, FAQ in Portuguese sentences are names)
//               (bullying in "casos de bullying nas escolas")
//   inflection  an inflected form of a word the lists hold (set from the
//               word families)
//   variant     a spelling from before the 1990 agreement whose present
//               form the dictionaries hold, which is its near entry
//               (variant_forms: acção, ação; idéia, ideia)
//   typo        the dictionaries hold it with other diacritics, without its
//               hyphens or with another spelling of an s sound, or its near
//               entry differs from it only in diacritics and hyphens or by
//               two neighbouring letters swapped
//
// The words around an occurrence are up to three on each side of it in its
// line; a word only the dictionaries hold counts as Portuguese, one only
// the --foreign lists hold as foreign, any other (held by both, as the,
// of and file are, or by neither) not at all. To keep the
// summary's cost, they are counted only around the occurrences whose lines
// the summary keeps (the first max_contexts of a text, text_summary.h),
// and only for the candidates that are foreign.
//
// The first that holds is its kind; none, and it has no kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "word_set.h"

namespace neocand {

// What the rules look at, of a candidate in one text or summed over the
// texts of a corpus (add_evidence): both are given their kind by kind_of.
// Words are folded, in Latin-1.
struct kind_evidence {
  std::string_view candidate;
  std::uint64_t count = 0;
  std::uint64_t capitalized = 0;
  std::uint64_t capitalized_inside = 0;  // not at the start of a sentence
  std::uint64_t code_like = 0;
  bool foreign = false;             // see kind_lists::foreign
  std::string_view near;            // empty when there is none
  std::uint64_t in_capitals = 0;    // written in capitals, two letters or more
  bool respelled = false;           // see kind_lists::respelled
  std::uint64_t before_period = 0;  // right before a '.'
  std::uint64_t at_apostrophe = 0;  // right before or after an apostrophe
  // The words around its counted occurrences that are Portuguese, and
  // foreign (see above).
  std::uint64_t portuguese_neighbours = 0;
  std::uint64_t foreign_neighbours = 0;
  // The head of its family is held by a word list (word_families::
  // head_listed): an inflected form the lists lack; the sum's own, as the
  // candidate is.
  bool inflection = false;
};

// "number", "code", "fragment", "foreign", "loan", "name", "inflection",
// "variant", "typo", or empty.
std::string_view kind_of(const kind_evidence& e);

// Adds one text's evidence of a candidate to its sum over texts: the
// counts add up, and foreign and respelled hold when they hold in any of
// them. Both say what the word lists of the run that recorded the text
// hold of it, and the lists of the runs of one corpus may differ: a run
// whose lists lack the word that the candidate is a respelling of (or the
// foreign word it is) says nothing against one whose lists hold it. The
// candidate, the near entry and inflection are the sum's own.
void add_evidence(kind_evidence& sum, const kind_evidence& text);

// The rules, in their order.
bool is_number(std::string_view candidate);
bool is_code(const kind_evidence& e);
bool is_fragment(const kind_evidence& e);
// Of a foreign candidate: whether the words around it say it is used in
// Portuguese.
bool is_loan(const kind_evidence& e);
bool is_name(const kind_evidence& e);
bool is_variant(const kind_evidence& e);
bool is_typo(const kind_evidence& e);

// The spellings after the 1990 agreement that a spelling from before it
// may stand for, each made by one rewrite at one place, then the one with
// every rewrite made everywhere (when it differs): the c or p of cc, cç,
// ct, pc, pç and pt dropped (acção, ação; óptimo, ótimo), the diaeresis
// dropped (conseqüência, consequência), and the accents of éi, ói, ôo and
// êem (idéia, ideia; vôo, voo; vêem, veem). Folded Latin-1; none for a
// candidate of more than 64 letters.
std::vector<std::string> variant_forms(std::string_view candidate);

// What the rules need of the word lists, made once for the candidates of
// a run.
class kind_lists {
 public:
  // From the dictionaries and the foreign lists' words (folded Latin-1), on
  // up to `threads` threads. Both must outlive it, unchanged.
  kind_lists(const word_set& dictionary, const word_set& foreign, unsigned threads);

  // Whether the candidate is foreign: the foreign lists hold it, or, when
  // the dictionaries do not hold it respelled, most of its parts between
  // hyphens (the whole word when it has none) are held by them or spelled
  // more like their words than like the dictionaries' words and not made
  // in Portuguese. Spelled like them: the letter triples of the part, its
  // two ends included, are more frequent among the foreign words, all
  // taken together (their odds, add-one smoothed); which tells only when
  // the foreign words and the dictionaries' words number a thousand or
  // more each. Made in Portuguese: ending in a suffix of Portuguese
  // verbs and derivatives (-ar, -ado, -ando, -ção, -agem, -eiro, -ista,
  // -ismo, -ável, -mente, ...: blogar, linkado) or in a dictionary word of
  // five letters or more that is not spelled like them (ciberconversa).
  bool foreign(std::string_view candidate) const;
  // Whether the dictionaries hold the candidate with other diacritics
  // (usuario for usuário, comunicacao for comunicação), without its
  // hyphens (sub-diretórios for subdiretórios), or with one spelling of
  // the s sound for another among s, ss, ç, z and x (analizar for
  // analisar, excessão for exceção).
  bool respelled(std::string_view candidate) const;
  // The first of variant_forms(candidate) that the dictionaries hold, or
  // empty.
  std::string variant(std::string_view candidate) const;
  // Adds to `portuguese` and `foreign` the words around the occurrence
  // line[start, end) (see above), in `encoding`.
  void count_neighbours(std::string_view line, std::size_t start, std::size_t end,
                        text_encoding encoding, std::uint64_t& portuguese,
                        std::uint64_t& foreign) const;

 private:
  bool spelled_foreign(std::string_view part) const;
  bool made_in_portuguese(std::string_view part) const;

  const word_set& dictionary_;
  const word_set& foreign_;
  word_set bases_;  // the dictionaries' entries with diacritics, without them
  // For each letter triple, the log of its odds among the foreign words
  // against the dictionaries' words; empty without foreign words.
  std::vector<float> odds_;
};

// What one occurrence tells, for the counts of kind_evidence. The
// occurrence is line[start, end), in `encoding`.
//
// Code-like: the character just before it or just after it is '/', '\',
// '_', '@', '=' or '`', or is '.' or ':' with a word character on its
// other side, or it is followed by a manual page's section: each word of
// /etc/inetd.conf, www.debian.org, root@host, eth0:1 or `ls' is, and
// chmod of chmod(1).
bool is_code_like(std::string_view line, std::size_t start, std::size_t end,
                  text_encoding encoding);
// At the start of a sentence: nothing but spaces and tabs before it in
// the line, or '.', '!', '?' or ':' and then only spaces and tabs.
bool starts_sentence(std::string_view line, std::size_t start);
// Whether a written form is in capitals: two letters or more, none small.
bool in_capitals(std::string_view written, text_encoding encoding);
// Right before a period: the character just after it is '.'.
bool before_period(std::string_view line, std::size_t end);
// At an apostrophe: the character just before it or just after it is '
// or, in UTF-8, ’ (U+2019).
bool at_apostrophe(std::string_view line, std::size_t start, std::size_t end,
                   text_encoding encoding);

}  // namespace neocand
