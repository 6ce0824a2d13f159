// A run of neocand on one text or on a corpus of many, from the loading
// of the dictionaries to the recording: the phases main sequences.
//
// One text and a corpus go the same way. One text's reports' names are
// looked at and its lock taken before the dictionaries load, and it is
// scanned on every core with progress dots; a corpus's list is read then,
// and its texts are run after the loading, each as a run of its own, one
// console line each. With --corpus the texts are recorded.
#pragma once

#include <cstddef>
#include <memory>

#include "options.h"

namespace neocand {

class hunspell_check;

struct run_totals {
  std::size_t texts = 0;
  std::size_t failed = 0;
};

class texts_run {
 public:
  // Before the dictionaries load: one text's names looked at and its lock
  // taken, or the corpus's list read; the record opened. Ends the run
  // when any of them cannot be had. `hunspell` holds the run's hunspell
  // dictionaries, loaded afterwards.
  texts_run(const options& o, hunspell_check& hunspell);
  ~texts_run();
  texts_run(const texts_run&) = delete;
  texts_run& operator=(const texts_run&) = delete;

  // Once the dictionaries are loaded: the notes of texts listed twice.
  void loaded();
  // Scans the texts, on the console line "looking for new words", and
  // writes their reports.
  run_totals scan();
  // With --corpus, the "recording NAME.db" phase; nothing otherwise.
  void record();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace neocand
