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

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
// its record, of its first `limit` families, written as the reports are:
// old or new, never partial.
void write_review_page(const corpus_view& view, const std::string& name, std::size_t limit);

// The review page's data of the corpus `name`: a row for each of the first
// `limit` families, in the order of the view (by spread), each context
// pointing at its text (only the texts of those contexts are listed), and
// the count of the families after them.
review_data review_data_of(const std::string& name, const corpus_view& view, std::size_t limit);

// A corpus's names, and what its texts are recorded under: NAME, its
// record NAME.db, the source and date given (empty: each text's defaults,
// see facts_of_text), and whether they are scanned with --compounds; and
// the most families its review page holds (--review-limit).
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
  std::size_t review_limit = default_review_limit;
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
// --corpus): the texts whose reports are in place are recorded in
// batches, several to a transaction, each text in a SAVEPOINT of its own,
// and the corpus summary and the review page are made once, at the end.
//
// A batch is committed once it holds batch_texts texts or has been open
// for batch_time, whichever comes first (a thread of its own keeps the
// time), and at the end of the texts. Between two batches the write lock
// is let go for a while (batch_gap), so that other runs recording into
// the same record take their turn. A text's console line waits for the
// commit of its batch, so that a line that says a text was found is that
// of a text recorded, as when each text had its own transaction: when the
// batch's commit fails, or a failure ends its whole transaction (a full
// disk), each of its texts fails with that failure.
//
// On an interrupt the open batch is committed, its texts settled, before
// the run ends by the signal: the record then holds every text whose
// rows were complete. A kill loses the open batch only.
class corpus_run_recording {
 public:
  // What became of texts added: committed when `failure` is null, failed
  // with it otherwise. Called with the recording's lock held, on the
  // thread that committed them; it must not add texts.
  using settle_fn =
      std::function<void(const std::vector<std::size_t>& keys, std::exception_ptr failure)>;

  // Checks the corpus's names of `target` (check_corpus_names, the run's
  // `inputs` being its lists), then opens NAME.db, or ends the run.
  corpus_run_recording(corpus_target target, const input_identities& inputs,
                       shared_formations& formations);
  ~corpus_run_recording();
  corpus_run_recording(const corpus_run_recording&) = delete;
  corpus_run_recording& operator=(const corpus_run_recording&) = delete;

  // Where the texts' fates go; set before the first add.
  void on_settled(settle_fn settle);

  // The facts of the text at `text_path` (and whether it is scanned with
  // --compounds), before its work; ends that text's run when they cannot
  // be had. On any thread.
  text_facts facts_of(const std::string& text_path) const;

  // Adds one text whose reports are in place, of those `facts` and the
  // bytes its scan read, under `key`, to the open batch (begun when there
  // is none), and commits the batch when it is full or old enough. Texts
  // read side by side wait for each other. Throws, for that text alone,
  // when its rows cannot be written; its key is settled otherwise.
  void add(std::size_t key, text_facts facts, const text_summary& summary);

  // Commits the open batch, if any.
  void flush();

  // Rewrites NAME.summary.tsv and NAME.review.html from the whole record,
  // and its table of families, after a note on standard error of the
  // texts recorded that are dated after today (UTC), if any. No text is
  // added after it.
  void finish();

  const std::string& database() const { return target_.database; }
  const name_identities& names() const { return names_; }

 private:
  struct pending_text {
    std::size_t key;
    bool dated_after_today;
  };
  // With lock_ held: commits the open batch and settles its texts.
  void commit_locked();
  // Settles the texts of the batch as failed by `failure`.
  void fail_batch_locked(std::exception_ptr failure);
  // The thread that commits a batch open for batch_time.
  void keep_time();
  // What an interrupt does: the open batch committed.
  void interrupted();

  corpus_target target_;
  name_identities names_;
  shared_formations& formations_;
  // Held while the record is written; an interrupt takes it and keeps it.
  // Recursive, for an interrupt taken on a thread that holds it (where no
  // thread waits for them).
  std::recursive_timed_mutex lock_;
  std::unique_ptr<record> db_;
  settle_fn settle_;
  std::vector<pending_text> batch_;
  std::chrono::steady_clock::time_point batch_begun_{};
  bool finished_ = false;
  std::size_t dated_after_today_ = 0;
  std::mutex timer_lock_;
  std::condition_variable timer_wake_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace neocand
