// A corpus run: many texts in one run, the word lists loaded once.
//
// Each text is run as a run of its own would run it (text_run), so that
// its reports are byte for byte that run's, with the same lock and the same
// guarantees (with --record-only it is scanned and recorded, no report
// written and no lock taken). A large text takes every core; small ones
// go side by side, one a core, so that thousands of small texts keep every
// core busy. Each text gets one console line, in the order given: its
// counts, or the message of its failure (with the reason on standard
// error). A text that fails leaves the others to go on. When standard
// error is a terminal, a status line there shows how far the run is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "corpus_recording.h"
#include "input_identities.h"
#include "text_run.h"

namespace neocand {

struct corpus_totals {
  std::size_t texts = 0;
  std::size_t failed = 0;
};

// Ends the run, before anything is read, when the limit on open files
// (ulimit -n) leaves no room for even one text at a time with
// `dictionaries` hunspell dictionaries, recording or not: "neocand: the
// limit on open files (N) is too low for a run; it needs at least M".
void check_open_files_limit(std::size_t dictionaries, bool recording);

// Runs every text of `texts` with the dictionaries loaded, `inputs` being
// the run's other inputs, as `settings` say (the summary, the hunspell
// dictionaries; the threads, the memory and the dots are the corpus's to
// choose), and records each in `recording` once its reports are in place,
// when given. Small texts go side by side, one a core, as many as the
// limits on open files and on the address space leave room for.
corpus_totals run_corpus(const std::vector<std::string>& texts, const input_identities& inputs,
                         const text_run_settings& settings, corpus_run_recording* recording);

}  // namespace neocand
