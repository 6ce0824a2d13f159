// The run of one text: its reports' lock and names, its scan, the writing
// of its reports and summary, and putting them in place. A run of one text
// and each text of a corpus run go through it alike, so that a text's
// reports are the same either way.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hunspell_check.h"
#include "input_identities.h"
#include "name_identities.h"
#include "report_files.h"
#include "scan.h"
#include "summary.h"
#include "text_summary.h"

namespace neocand {

struct text_run_settings {
  bool summary = false;  // TEXT.summary.tsv too
  // False with --record-only: nothing is written beside the text, no
  // report and no lock (report_keeping::none); the scan runs for the
  // counts and the summary handed to with_summary.
  bool keep_reports = true;
  unsigned threads = 1;  // for the scan, the sort and the writing
  bool dots = true;      // progress dots on the scan's console line
  // --compounds: the scan's exclusion filter (scan_settings).
  bool compounds = false;
  // What the lines of the reports may take in memory before they go in
  // sorted runs; 0 for the run's default.
  std::size_t budget = 0;
  // When given, the text's summary is made, with or without its file, and
  // handed to it beside the writing of the reports (for the corpus
  // record). What it throws fails the run once the reports are written,
  // before they are put in place.
  std::function<void(const text_summary&)> with_summary{};
  // The hunspell dictionaries of the run; none when empty.
  hunspell_check* hunspell = nullptr;
  // What the kinds need of the run's word lists, when made once for all
  // the texts of a corpus run; made for the text when null.
  const kind_lists* kinds = nullptr;
  // The candidates' formations, shared by the run's texts; asked of the
  // word lists alone when null.
  shared_formations* formations = nullptr;
  // With --corpus, the corpus's files: neither the text nor one of its
  // reports may be one of them.
  const name_identities* corpus_names = nullptr;
};

class text_run {
 public:
  // Checks the names of the text's reports (against the corpus's names
  // too) and takes its lock (see report_files); `inputs` are the run's
  // other inputs (the dictionaries). Ends the run when they cannot be had.
  // Without its reports kept, only the text is checked against the
  // corpus's names.
  text_run(const std::string& text, const input_identities& inputs,
           const text_run_settings& settings);

  // Scans the text, writes its reports and puts them in place (when they
  // are kept).
  text_counts run();

 private:
  std::string text_;
  text_run_settings settings_;
  report_files reports_;
};

}  // namespace neocand
