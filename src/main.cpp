// neocand: lists the words of a Portuguese text that no dictionary holds,
// each occurrence with its line, in TEXT.new and TEXT.html.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console.h"
#include "corpus.h"
#include "decisions_run.h"
#include "fatal.h"
#include "hunspell_check.h"
#include "interrupts.h"
#include "options.h"
#include "record_merge.h"
#include "resource_limits.h"
#include "run.h"
#include "scan.h"
#include "test_points.h"
#include "timings.h"
#include "word_tables.h"

namespace {

using namespace neocand;

// The run's word lists. The hunspell dictionaries load on threads of their
// own, beside the word lists and the scan.
void load_dictionaries(const options& o, hunspell_check& hunspell) {
  for (const std::string& h : o.hunspell) hunspell.load(h);
  for (const std::string& d : o.dictionaries) read_dictionary(d);
  for (const std::string& f : o.foreign) read_foreign_list(f);
  say("\n");
  phase_done("load");
  report_value("dictionary_entries", dictionary().size());
  report_value("dictionary_table_bytes", dictionary().memory_bytes());
  test_point("loaded");
}

// The last line: the occurrences and the distinct candidates, after the
// texts and their failures for a corpus.
void say_counts(const options& o, const run_totals& totals) {
  if (o.has_text_list) {
    say(std::to_string(totals.texts) + (totals.texts == 1 ? " text, " : " texts, ") +
        std::to_string(totals.failed) + " failed; ");
  }
  std::printf("%" PRId64 " new words found; ", nroneo);
  std::printf("%" PRId64 " different new words found\n", nrodif);
}

// The run, of one text or of a corpus. Returns the exit status.
int run(const options& o) {
  if (o.has_text_list) check_open_files_limit(o.hunspell.size(), !o.corpus.empty());
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  hunspell_check hunspell;
  texts_run texts(o, hunspell);
  load_dictionaries(o, hunspell);
  texts.loaded();

  say("looking for new words");
  run_totals totals = texts.scan();
  texts.record();

  say("finalizing variables\n");
  finalize_variables();
  phase_done("finalize");
  say("done!\n\n");
  say_counts(o, totals);
  return totals.failed > 0 ? 1 : 0;
}

// A run of --decisions: no text, its one phase the recording.
int run_decisions(const options& o) {
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");
  decisions_totals totals = record_decisions(o);
  say("finalizing variables\n");
  finalize_variables();
  phase_done("finalize");
  say("done!\n\n");
  say(std::to_string(totals.recorded) + " decisions recorded (" + std::to_string(totals.already) +
      " already there)\n");
  return 0;
}

// Says why the run failed: its message on standard output, the reason on
// standard error, all memory released first when it ran out.
void say_failure(std::exception_ptr caught) {
  try {
    failure f = failure_of(caught);
    if (f.out_of_memory) finalize_variables();
    say(f.message);
    warn(f.reason);
  } catch (...) {
    finalize_variables();
    say("ERROR: out of memory\n");
    warn("neocand: out of memory\n");
  }
}

int finish(int status) {
  // The console is part of the result: a summary that could not be written
  // fails the run, whose reports are in place all the same.
  int error = finish_console();
  if (error != 0) {
    char buffer[256];
    std::fputs(reason_line("standard output", strerror_r(error, buffer, sizeof buffer)).c_str(),
               stderr);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  fit_to_limits();
  handle_interrupts();
  options o = parse_options(argc, argv);
  if (!o.no_such_option.empty()) {
    warn(o.no_such_option);
    return finish(1);
  }
  if (o.help) {
    say(help_text);
    return finish(0);
  }
  if (o.version) {
    say(version_text());
    return finish(0);
  }
  if (o.merge_records) {
    // Its console is the merge's lines alone, as a caller reads them.
    if (!o.usage_error.empty()) {
      warn(o.usage_error);
      return finish(1);
    }
    return finish(merge_records(o.records.front(), {o.records.begin() + 1, o.records.end()}));
  }
  if ((!o.has_text && !o.has_text_list && !o.has_decisions) || !o.usage_error.empty()) {
    say(usage_line);
    warn(o.usage_error);
    return finish(1);
  }
  int status;
  try {
    status = o.has_decisions ? run_decisions(o) : run(o);
  } catch (...) {
    say_failure(std::current_exception());
    status = 1;
  }
  return finish(status);
}
