// A corpus's word families (see families.h): its candidates grouped by the
// head of their family, found among all of them, each family summed over
// its members, as NAME.summary.tsv, the review page and the record's
// table `families` have them. Strings in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formations.h"
#include "record.h"
#include "word_set.h"

namespace neocand {

struct corpus_family {
  std::string family;  // the head, folded
  // Its candidates, as indices into the corpus's candidates: the head
  // first when it is one of them, then the others in byte order.
  std::vector<std::size_t> members;
  // The member whose kind, near entry and formation are the family's: the
  // head where it is a candidate, else the most frequent member (ties in
  // byte order).
  std::size_t shown = 0;
  bool head_listed = false;  // a word list holds the head
  // Over its members: their occurrences and capitalized ones, and the
  // distinct texts and sources they are in.
  std::uint64_t count = 0;
  std::uint64_t capitalized = 0;
  std::uint64_t texts = 0;
  std::uint64_t sources = 0;
  // The forms of all its members, the most frequent first (ties in byte
  // order).
  std::vector<std::string> forms;
  std::string near;
  std::string kind;
  std::string formation;
  // The earliest and latest dates of its members, and its earliest
  // attestation (by date, then path, then line): the text, and the number
  // and the line of the first occurrence there.
  std::string first_date;
  std::string last_date;
  std::string first_path;
  std::uint64_t first_line_number = 0;
  std::string first_line;
};

struct corpus_families {
  // By spread: the most sources first, then the most texts, then the most
  // occurrences, ties by family in byte order; so a word used in many
  // sources and texts comes before a burst in one.
  std::vector<corpus_family> families;
  // For each candidate, its formation (TYPE:PARTS, or empty) and the
  // index of its family in `families`.
  std::vector<std::string> formations;
  std::vector<std::size_t> family_of;
};

// Groups the corpus's candidates (as record::candidates reads them, with
// their texts and sources) into families against the word lists (folded
// Latin-1), asking `formations` for each candidate's formation. Each
// candidate's kind is made again with the inflection rule (kinds.h), as
// its family's head tells.
corpus_families group_families(std::vector<corpus_candidate>& candidates, const word_set& lists,
                               shared_formations& formations);

}  // namespace neocand
