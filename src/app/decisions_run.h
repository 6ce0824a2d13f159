// A run of neocand --corpus NAME --decisions FILE: the decisions of a
// decisions.tsv recorded in NAME.db, then NAME.summary.tsv and
// NAME.review.html made again from the whole record, as a corpus run of
// no text makes them.
//
// All or nothing: a file with a line that cannot be read is refused whole,
// each such line named on standard error, and nothing is recorded. The
// decisions go into the record within the write lock that recording runs
// take, in one transaction with the reading of the candidates for the
// summary and the page, which are in place before it commits.
#pragma once

#include <cstddef>

#include "options.h"

namespace neocand {

struct decisions_totals {
  std::size_t recorded = 0;  // new to the record
  std::size_t already = 0;   // there before, or twice in the file
};

// The console line "recording decisions NAME.db" and its work: the file
// read and checked, the corpus's names looked at, the run's word lists
// loaded (a dot every 10000 lines, on that line), the decisions recorded
// and the summary and the page written. Ends the run (fatal_error) on a
// failure: "can not read file FILE" after the file's bad lines, each as
// "neocand: FILE:LINE: why".
decisions_totals record_decisions(const options& o);

}  // namespace neocand
