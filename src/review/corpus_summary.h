// The summary of a whole corpus (NAME.summary.tsv): one line per candidate
// of its record, with the columns of a text's summary and then where and
// when it was seen, the most frequent first (ties by candidate in byte
// order), in UTF-8:
//
//   count  candidate  forms  capitalized  near  first_line  kind
//   texts  sources  first_date  last_date  first_text
//
// first_text is path:line of its earliest attestation (by date, then
// path), whose line first_line is, each invalid UTF-8 sequence of the path
// written as U+FFFD. Fields are quoted as in a text's summary (tsv_field):
// a path may hold tabs, line ends and quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record.h"

namespace neocand {

// The summary's text, header first.
std::string render_corpus_summary(const std::vector<corpus_candidate>& candidates);

}  // namespace neocand
