#include "text_run.h"

#include <algorithm>
#include <functional>

#include "fatal.h"
#include "input_file.h"
#include "timings.h"
#include "word_tables.h"

namespace neocand {

namespace {

input_identities with_text(input_identities inputs, const std::string& text) {
  inputs.add(text);
  return inputs;
}

// The text, once it and the names of its reports, when they are written,
// are known to be none of the corpus's: a report would replace the
// corpus's page or summary, or the corpus's files the text.
const std::string& apart_from_corpus(const std::string& text, const name_identities* corpus,
                                     bool reports) {
  if (corpus == nullptr) return text;
  if (corpus->holds(text)) fatal_file_because("create", text, "is one of the inputs");
  if (!reports) return text;
  report_set_names names = names_for(text);
  for (const report_name* r : {&names.list, &names.table, &names.summary}) {
    for (const std::string* n : {&r->final, &r->temporary}) {
      if (corpus->holds(*n)) fatal_file_because("create", *n, "is one of the corpus's files");
    }
  }
  for (const std::string& n : names.leftovers) {
    if (corpus->holds(n)) fatal_file_because("create", n, "is one of the corpus's files");
  }
  return text;
}

}  // namespace

text_run::text_run(const std::string& text, const input_identities& inputs,
                   const text_run_settings& settings)
    : text_(apart_from_corpus(text, settings.corpus_names, settings.keep_reports)),
      settings_(settings),
      reports_(text, with_text(inputs, text), settings.summary,
               settings.budget != 0 ? settings.budget : default_report_budget(),
               settings.keep_reports ? report_keeping::written : report_keeping::none) {}

text_counts text_run::run() {
  set_activity(text_, "scanning the text");
  input_file in(text_);
  // The tally runs for the summary's file, for the record, or both.
  summary_builder summary;
  summary.use_kinds(settings_.kinds);
  summary.use_formations(settings_.formations);
  bool tally = settings_.summary || static_cast<bool>(settings_.with_summary);
  // What the kinds need of the word lists is made beside the scan.
  if (tally) summary.prepare_kinds(dictionary(), foreign_words());
  hunspell_check* hunspell =
      settings_.hunspell != nullptr && !settings_.hunspell->empty() ? settings_.hunspell : nullptr;
  text_counts found =
      read_texts(in, reports_, tally ? &summary : nullptr, hunspell,
                 scan_settings{settings_.threads, settings_.dots, settings_.compounds});
  // The summary is made beside the writing of the reports, on a quarter of
  // the threads (on all of them when no report is kept); it reads the
  // lines of the first occurrences back from the text.
  set_activity(text_, settings_.keep_reports ? "sorting the reports" : "summarizing the text");
  std::function<std::string()> make_summary;
  if (tally) {
    unsigned threads =
        settings_.keep_reports ? std::max(1u, settings_.threads / 4) : settings_.threads;
    make_summary = [this, &summary, &in, threads] {
      const text_summary& made = summary.summarize(
          dictionary(), foreign_words(), threads,
          [&in](std::uint64_t offset, char* out, std::size_t n) { in.read_at(offset, out, n); });
      if (settings_.with_summary) settings_.with_summary(made);
      return settings_.summary ? summary_tsv(made) : std::string();
    };
  }
  reports_.write(settings_.threads, make_summary);
  phase_done("write");
  reports_.commit();
  return found;
}

}  // namespace neocand
