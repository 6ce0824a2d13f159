// neocand: lists the words of a Portuguese text that no dictionary holds,
// each occurrence with its line, in TEXT.new and TEXT.html.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "console.h"
#include "corpus.h"
#include "corpus_recording.h"
#include "fatal.h"
#include "hunspell_check.h"
#include "interrupts.h"
#include "kinds.h"
#include "options.h"
#include "resource_limits.h"
#include "run_parallel.h"
#include "scan.h"
#include "test_points.h"
#include "text_list.h"
#include "text_run.h"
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

// The files the run reads besides its texts.
input_identities inputs_of(const options& o) {
  input_identities inputs(o.dictionaries);
  for (const std::string& f : o.foreign) inputs.add(f);
  if (o.has_text_list && o.text_list != "-") inputs.add(o.text_list);
  return inputs;
}

void finish_run() {
  say("finalizing variables\n");
  finalize_variables();
  phase_done("finalize");
  say("done!\n\n");
}

void say_counts() {
  std::printf("%" PRId64 " new words found; ", nroneo);
  std::printf("%" PRId64 " different new words found\n", nrodif);
}

// One text: its reports' names are looked at and its lock taken before
// the dictionaries load.
void run_text(const options& o) {
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  std::optional<corpus_recording> recording;
  if (!o.corpus.empty()) recording.emplace(o.corpus, o.source, o.date);
  hunspell_check hunspell;
  text_run_settings settings{o.summary, usable_cores(), true, 0, {}, &hunspell};
  if (recording) {
    settings.with_summary = [&](const text_summary& s) { recording->prepare(o.text, s); };
  }
  text_run text(o.text, inputs_of(o), settings);
  load_dictionaries(o, hunspell);

  say("looking for new words");
  text.run();
  say("\n");

  if (recording) {
    say("recording " + recording->database());
    set_activity(recording->database(), "recording the text");
    recording->finish();
    say("\n");
    phase_done("record");
  }

  finish_run();
  say_counts();
}

// A corpus: the dictionaries load once, then each text is run as if on
// its own. Returns the exit status.
int run_many_texts(const options& o) {
  check_open_files_limit(o.hunspell.size(), !o.corpus.empty());
  say("initializing variables\n");
  initialize_variables();
  phase_done("start");

  say("loading dictionary");
  std::vector<std::string> listed = read_text_list(o.text_list, o.text_list_separator);
  std::vector<repeated_text> repeated;
  std::vector<std::string> texts = distinct_texts(listed, repeated);
  std::optional<corpus_run_recording> recording;
  if (!o.corpus.empty()) recording.emplace(o.corpus, o.source, o.date);
  hunspell_check hunspell;
  load_dictionaries(o, hunspell);
  for (const repeated_text& r : repeated) {
    warn(reason_line(r.path, "the same text as " + r.first + ", read once"));
  }

  // What the kinds need of the word lists is made once for all the texts,
  // not for each (measured with Debian's lists: 48 ms of work a text; 253
  // small texts with --summary took 1.14 s, and 0.20 s so).
  std::optional<kind_lists> kinds;
  if (o.summary || recording) kinds.emplace(dictionary(), foreign_words(), usable_cores());

  say("looking for new words\n");
  corpus_totals totals = run_corpus(
      texts, inputs_of(o), {o.summary, 1, false, 0, {}, &hunspell, kinds ? &*kinds : nullptr},
      recording ? &*recording : nullptr);

  if (recording) {
    say("recording " + recording->database());
    set_activity(recording->database(), "recording the corpus");
    recording->finish();
    say("\n");
    phase_done("record");
  }

  finish_run();
  say(std::to_string(totals.texts) + (totals.texts == 1 ? " text, " : " texts, ") +
      std::to_string(totals.failed) + " failed; ");
  say_counts();
  return totals.failed > 0 ? 1 : 0;
}

// The reason for running out of memory, or a fixed one when even that
// cannot be made.
std::string memory_reason() {
  try {
    return out_of_memory_reason();
  } catch (...) {
    return "neocand: out of memory\n";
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
  if (o.help) {
    say(help_text);
    return finish(0);
  }
  if (o.version) {
    say(version_text());
    return finish(0);
  }
  if ((!o.has_text && !o.has_text_list) || !o.usage_error.empty()) {
    say(usage_line);
    warn(o.usage_error);
    return finish(1);
  }
  int status = 0;
  try {
    if (o.has_text_list) {
      status = run_many_texts(o);
    } else {
      run_text(o);
    }
  } catch (const fatal_error& e) {
    say(e.what());
    warn(e.reason());
    status = 1;
  } catch (const startup_out_of_memory&) {
    finalize_variables();
    say("ERROR: out of memory!\n");
    warn("neocand: out of memory at start-up\n");
    status = 1;
  } catch (const std::bad_alloc&) {
    finalize_variables();
    say("ERROR: out of memory\n");
    warn(memory_reason());
    status = 1;
  } catch (const std::length_error&) {
    finalize_variables();
    say("ERROR: out of memory\n");
    warn(memory_reason());
    status = 1;
  }
  return finish(status);
}
