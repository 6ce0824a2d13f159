/*
 * Refuses a bad run before the record is opened: the corpus's names are checked first, then the
 * decisions file, and only then are the word lists loaded. After that, one callback run under the
 * record's lock adds the decisions, builds a view of the record and writes the summary and the
 * page from that same view.
 */
#include "decisions_run.h"

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "corpus_recording.h"
#include "corpus_summary.h"
#include "decisions.h"
#include "fatal.h"
#include "files.h"
#include "formations.h"
#include "hunspell_check.h"
#include "hunspell_words.h"
#include "input_identities.h"
#include "record.h"
#include "text_list.h"
#include "timings.h"
#include "word_tables.h"

namespace neocand {

decisions_totals record_decisions(const options& o) {
  const std::string database = o.corpus + ".db";
  say("recording decisions " + database);
  set_activity(database, "recording decisions");
  // The files the run reads: none of them may be one the corpus writes.
  input_identities inputs(o.dictionaries);
  for (const std::string& f : o.foreign) inputs.add(f);
  if (o.decisions != "-") inputs.add(o.decisions);
  check_corpus_names(o.corpus, inputs);

  const std::string name = o.decisions == "-" ? "standard input" : o.decisions;
  decisions_read read = read_decisions(read_list_bytes(o.decisions));
  // Each bad line gets its own warning first, because the call after the loop ends the run; a
  // single one gives "1 line cannot be read".
  if (!read.errors.empty()) {
    for (const std::string& e : read.errors) warn("neocand: " + name + ":" + e + "\n");
    fatal_file_because("read", name,
                       std::to_string(read.errors.size()) +
                           (read.errors.size() == 1 ? " line" : " lines") +
                           " cannot be read; nothing is recorded");
  }

  // The word lists, for the families and kinds of the summary and page.
  hunspell_check hunspell;
  for (const std::string& h : o.hunspell) hunspell.load(h);
  for (const std::string& d : o.dictionaries) read_dictionary(d);
  for (const std::string& f : o.foreign) read_foreign_list(f);
  std::unique_ptr<hunspell_words_loading> formation_hunspell;
  if (!o.hunspell.empty()) {
    // checked_files() is asked here, after the loads above have gone through the --hunspell
    // dictionaries.
    formation_hunspell = std::make_unique<hunspell_words_loading>(hunspell.checked_files());
  }
  // The callback holds formation_hunspell by reference, so that pointer has to be declared before
  // formations and outlive it.
  shared_formations formations(dictionary(), foreign_words(),
                               [&]() -> std::vector<hunspell_words*> {
                                 if (!formation_hunspell) return {};
                                 return formation_hunspell->get();
                               });

  record db(database);
  decisions_totals totals;
  db.while_locked([&] {
    // Added before view_of(), which reads the record's decisions too; in the other order the page
    // would lack the new ones.
    totals.recorded = db.add_decisions(read.decisions);
    totals.already = read.decisions.size() - totals.recorded;
    corpus_view view = view_of(db, formations);
    replace_file(o.corpus + ".summary.tsv", o.corpus + ".summary.tsvtmp",
                 render_corpus_summary(view.candidates, view.families));
    write_review_page(view, o.corpus, o.review_limit);
  });
  say("\n");
  phase_done("record");
  return totals;
}

}  // namespace neocand
