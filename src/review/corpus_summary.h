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

// Replaces the file at `path` with `bytes`: they are written to the new
// file `temporary` (created with O_EXCL, so never an existing file or a
// link; a leftover of that name is removed first) and renamed over `path`
// only when complete. Two callers must not share `temporary` at once.
void replace_file(const std::string& path, const std::string& temporary, std::string_view bytes);

// replace_file in two steps: the new file written whole under `temporary`,
// then renamed over `path`. In between, the caller keeps others from
// writing `temporary`.
void write_temporary(const std::string& path, const std::string& temporary, std::string_view bytes);
void put_in_place(const std::string& path, const std::string& temporary);

}  // namespace neocand
