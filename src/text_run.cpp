#include "text_run.h"

#include <algorithm>
#include <functional>

#include "fatal.h"
#include "timings.h"
#include "word_tables.h"

namespace neocand {

namespace {

input_identities with_text(input_identities inputs, const std::string& text) {
  inputs.add(text);
  return inputs;
}

}  // namespace

text_run::text_run(const std::string& text, const input_identities& inputs,
                   const text_run_settings& settings)
    : text_(text),
      settings_(settings),
      reports_(text, with_text(inputs, text), settings.summary,
               settings.budget != 0 ? settings.budget : default_report_budget()) {}

text_counts text_run::run() {
  // The tally runs for the summary's file, for the record, or both.
  summary_builder summary;
  bool tally = settings_.summary || static_cast<bool>(settings_.with_summary);
  text_counts found = read_texts(text_, reports_, tally ? &summary : nullptr,
                                 scan_settings{settings_.threads, settings_.dots});
  // The summary is made beside the writing of the reports, on a quarter of
  // the threads.
  set_activity(text_, "sorting the reports");
  std::function<std::string()> make_summary;
  if (tally) {
    unsigned threads = std::max(1u, settings_.threads / 4);
    make_summary = [this, &summary, threads] {
      text_summary made = summary.summarize(dictionary(), threads);
      if (settings_.with_summary) settings_.with_summary(made);
      return settings_.summary ? render_summary(made) : std::string();
    };
  }
  reports_.write(settings_.threads, make_summary);
  phase_done("write");
  reports_.commit();
  return found;
}

}  // namespace neocand
