#include "run.h"

#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "corpus.h"
#include "corpus_recording.h"
#include "fatal.h"
#include "formations.h"
#include "hunspell_check.h"
#include "hunspell_words.h"
#include "input_identities.h"
#include "kinds.h"
#include "run_parallel.h"
#include "text_list.h"
#include "text_run.h"
#include "timings.h"
#include "word_tables.h"

namespace neocand {

namespace {

// The files the run reads besides its texts.
input_identities inputs_of(const options& o) {
  input_identities inputs(o.dictionaries);
  for (const std::string& f : o.foreign) inputs.add(f);
  if (o.has_text_list && o.text_list != "-") inputs.add(o.text_list);
  return inputs;
}

// The corpus of --corpus and the options that go with it.
corpus_target target_of(const options& o) {
  corpus_target target(o.corpus, o.source, o.date, o.compounds);
  target.review_limit = o.review_limit;
  return target;
}

}  // namespace

struct texts_run::state {
  state(const options& run_options, hunspell_check& dictionaries)
      : o(run_options),
        hunspell(dictionaries),
        formations(dictionary(), foreign_words(), [this]() -> std::vector<hunspell_words*> {
          if (!formation_hunspell) return {};
          return formation_hunspell->get();
        }) {}
  const options& o;
  hunspell_check& hunspell;
  // The hunspell dictionaries that formations ask, when a summary is
  // made: loaded after the scan of one text, before those of a corpus
  // with --summary (see hunspell_words_loading).
  std::unique_ptr<hunspell_words_loading> formation_hunspell;
  shared_formations formations;
  // One text: its run, made before the dictionaries load, and its
  // recording.
  std::optional<corpus_recording> one_recording;
  std::optional<text_run> text;
  // A corpus: its texts, those listed twice, and its recording.
  std::vector<std::string> texts;
  std::vector<repeated_text> repeated;
  std::optional<corpus_run_recording> many_recording;

  const std::string& database() const {
    return one_recording ? one_recording->database() : many_recording->database();
  }
};

texts_run::texts_run(const options& o, hunspell_check& hunspell)
    : state_(std::make_unique<state>(o, hunspell)) {
  state& s = *state_;
  if (o.has_text_list) {
    std::vector<std::string> listed = read_text_list(o.text_list, o.text_list_separator);
    s.texts = distinct_texts(listed, s.repeated);
    if (!o.corpus.empty()) {
      s.many_recording.emplace(target_of(o), inputs_of(o), s.formations);
    }
    return;
  }
  text_run_settings settings{.summary = o.summary,
                             .keep_reports = !o.record_only,
                             .threads = usable_cores(),
                             .dots = true,
                             .compounds = o.compounds,
                             .hunspell = &hunspell,
                             .formations = &s.formations};
  if (!o.corpus.empty()) {
    input_identities inputs = inputs_of(o);
    inputs.add(o.text);
    s.one_recording.emplace(target_of(o), inputs, s.formations);
    settings.corpus_names = &s.one_recording->names();
    settings.with_summary = [&s](const text_summary& made) {
      s.one_recording->prepare(s.o.text, made);
    };
    s.one_recording->begin(o.text);
  }
  s.text.emplace(o.text, inputs_of(o), settings);
}

texts_run::~texts_run() = default;

void texts_run::loaded() {
  state& s = *state_;
  // The hunspell dictionaries that formations ask, once hunspell_check
  // has checked their files.
  if (!s.o.hunspell.empty() && (s.o.summary || !s.o.corpus.empty())) {
    s.formation_hunspell = std::make_unique<hunspell_words_loading>(s.hunspell.checked_files());
  }
  for (const repeated_text& r : state_->repeated) {
    warn(reason_line(r.path, "the same text as " + r.first + ", read once"));
  }
}

run_totals texts_run::scan() {
  state& s = *state_;
  const options& o = s.o;
  if (s.text) {
    s.text->run();
    say("\n");
    return {1, 0};
  }
  say("\n");
  // What the kinds need of the word lists is made once for all the texts,
  // not for each (measured with Debian's lists: 48 ms of work a text; 253
  // small texts with --summary took 1.14 s, and 0.20 s so).
  std::optional<kind_lists> kinds;
  if (o.summary || s.many_recording) {
    kinds.emplace(dictionary(), foreign_words(), usable_cores());
  }
  // Each text's summary asks them: loaded before any text is scanned
  // (0.3 s for pt_BR), as an instance must not be made while another
  // answers.
  if (o.summary && s.formation_hunspell) s.formation_hunspell->get();
  text_run_settings settings{
      .summary = o.summary,
      .keep_reports = !o.record_only,
      .threads = 1,
      .dots = false,
      .compounds = o.compounds,
      .hunspell = &s.hunspell,
      .kinds = kinds ? &*kinds : nullptr,
      .formations = &s.formations,
      .corpus_names = s.many_recording ? &s.many_recording->names() : nullptr};
  corpus_totals totals =
      run_corpus(s.texts, inputs_of(o), settings, s.many_recording ? &*s.many_recording : nullptr);
  return {totals.texts, totals.failed};
}

void texts_run::record() {
  state& s = *state_;
  if (!s.one_recording && !s.many_recording) return;
  say("recording " + s.database());
  set_activity(s.database(), s.one_recording ? "recording the text" : "recording the corpus");
  if (s.one_recording) {
    s.one_recording->finish();
  } else {
    s.many_recording->finish();
  }
  say("\n");
  phase_done("record");
}

}  // namespace neocand
