// The summary of a whole corpus (NAME.summary.tsv): one line per word
// family of its record (see corpus_families.h), by spread (the most sources
// first, then the most texts, then the most occurrences, ties by family in
// byte order), in UTF-8:
//
//   count  family  members  forms  capitalized  near  first_line  kind
//   formation  texts  sources  first_date  last_date  first_text
//
// members are the family's candidates separated by spaces, the head first
// when it is one; the counts, texts, sources, dates and forms are over all
// of them, the near entry, kind and formation those of the head where it
// is a candidate, else of the most frequent member. first_text is
// path:line of the family's earliest attestation (by date, then path),
// whose line first_line is, each invalid UTF-8 sequence of the path
// written as U+FFFD. Fields are quoted as in a text's summary (tsv_field):
// a path may hold tabs, line ends and quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corpus_families.h"
#include "record.h"

namespace neocand {

// The summary's text, header first.
std::string render_corpus_summary(const std::vector<corpus_candidate>& candidates,
                                  const corpus_families& families);

}  // namespace neocand
