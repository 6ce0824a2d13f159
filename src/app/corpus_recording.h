// The recording of one text in a corpus (--corpus NAME): its rows in
// NAME.db and the rewrite of NAME.summary.tsv.
//
// Most of the work is done beside the writing of the text's reports: as
// soon as its summary is made, prepare() writes the text's rows in a
// transaction that it leaves open and writes the corpus summary, which
// reads them, under a temporary name. Once the reports are in place (at
// once with --record-only, which writes none),
// finish() commits the transaction and renames the corpus summary into
// place, made again first only when another run recorded a text
// meanwhile. So a kill at any moment leaves the record
// without the text or with all of it, and never with a text whose reports
// are incomplete; the write lock is held from prepare() to finish().
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corpus_families.h"
#include "formations.h"
#include "input_identities.h"
#include "name_identities.h"
#include "record.h"
#include "review_page.h"
#include "text_summary.h"

namespace neocand {

// Every name the recording of the corpus NAME makes or replaces: NAME.db
// and SQLite's files beside it, NAME.summary.tsv, NAME.review.html and
// their temporaries.
std::vector<std::string> corpus_file_names(const std::string& name);

// Looks at each of those names before the work, so that a refusal leaves
// nothing (no empty NAME.db): ends the run with "can not create file"
// and the reason when one cannot serve (too long, in a directory that is
// missing or cannot be written, a directory in its place or a FIFO or
// device where a file is replaced, or one of `inputs`). What SQLite's
// files may be is the record's to check.
name_identities check_corpus_names(const std::string& name, const input_identities& inputs);

// What a corpus's summary and review page are made of: the candidates its
// record holds, with their contexts, grouped into word families.
struct corpus_view {
  std::vector<corpus_candidate> candidates;
  corpus_families families;
  // The latest decision of each reviewer on each subject.
  std::vector<decision> decisions;
};

// The view of the whole record (its decisions too), the families found against the run's word
// lists and their formations asked of `formations`; the record's table
// `families` is made again from it, in the transaction the caller holds.
corpus_view view_of(record& db, shared_formations& formations);

// The review page of the corpus NAME (NAME.review.html) from the view of
// its record, written as the reports are: old or new, never partial.
void write_review_page(const corpus_view& view, const std::string& name);

// The review page's data of the corpus `name`: a row for each family, in
// the order of the view (by spread), each context pointing at its text.
review_data review_data_of(const std::string& name, const corpus_view& view);

// A corpus's names, and what its texts are recorded under: NAME, its
// record NAME.db, the source and date given (empty: each text's defaults,
// see facts_of_text), and whether they are scanned with --compounds.
struct corpus_target {
  corpus_target(std::string corpus, std::string source_label, std::string date_given,
                bool with_compounds)
      : name(std::move(corpus)),
        database(name + ".db"),
        source(std::move(source_label)),
        date(std::move(date_given)),
        compounds(with_compounds) {}
  std::string name;
  std::string database;
  std::string source;
  std::string date;
  bool compounds;
};

class corpus_recording {
 public:
  // For the corpus of `target`, a text recorded as it says; `inputs` are
  // the run's, the text among them. Checks the corpus's names
  // (check_corpus_names).
  corpus_recording(corpus_target target, const input_identities& inputs,
                   shared_formations& formations);
  ~corpus_recording();

  // Before the work, the facts of the text at `text_path` (its path, its
  // source and date); ends the run when they cannot be had.
  void begin(const std::string& text_path);

  // On any thread, beside the writing of the reports of the text at
  // `text_path`. Throws nothing: a failure is kept for finish().
  void prepare(const std::string& text_path, const text_summary& summary) noexcept;

  // Once the reports are in place, on the thread that ends the run's
  // failures: the failure of prepare() if any, else the commit and the
  // corpus summary, each of which can fail the run (fatal_error). A text
  // dated after today (UTC) is recorded with a note on standard error.
  void finish();

  const std::string& database() const { return target_.database; }
  // The corpus's names, which no report of the text may take.
  const name_identities& names() const { return names_; }

 private:
  corpus_target target_;
  name_identities names_;
  std::string summary_path() const { return target_.name + ".summary.tsv"; }
  std::string temporary_path() const { return target_.name + ".summary.tsvtmp"; }

  shared_formations& formations_;
  text_facts facts_;
  bool begun_ = false;
  std::unique_ptr<record> db_;
  corpus_view view_;  // read in prepare(), for the page
  std::uint64_t version_ = 0;
  std::exception_ptr failed_;          // the recording's, before the commit
  std::exception_ptr summary_failed_;  // the summary's, after it
  bool written_ = false;               // the temporary summary is to be renamed
  std::string identity_;               // and the file it was written as
};

// The recording of the texts of a corpus run (--files-from with
// --corpus): each text is recorded in a transaction of its own once its
// reports are in place, and the corpus summary and the review page are
// made once, at the end.
class corpus_run_recording {
 public:
  // Checks the corpus's names of `target` (check_corpus_names, the run's
  // `inputs` being its lists), then opens NAME.db, or ends the run.
  corpus_run_recording(corpus_target target, const input_identities& inputs,
                       shared_formations& formations);
  ~corpus_run_recording();

  // The facts of the text at `text_path` (and whether it is scanned with
  // --compounds), before its work; ends that text's run when they cannot
  // be had. On any thread.
  text_facts facts_of(const std::string& text_path) const;

  // Records one text whose reports are in place, of those `facts` and the
  // bytes its scan read. Texts read side by side wait for each other. Ends
  // that text's run on a failure.
  void add(text_facts facts, const text_summary& summary);

  // Rewrites NAME.summary.tsv and NAME.review.html from the whole record,
  // and its table of families, after a note on standard error of the texts recorded that are dated
  // after today (UTC), if any.
  void finish();

  const std::string& database() const { return target_.database; }
  const name_identities& names() const { return names_; }

 private:
  corpus_target target_;
  name_identities names_;
  shared_formations& formations_;
  std::mutex lock_;
  std::unique_ptr<record> db_;
  std::size_t dated_after_today_ = 0;
};

}  // namespace neocand
