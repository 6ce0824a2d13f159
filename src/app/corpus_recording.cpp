#include "corpus_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "console.h"
#include "corpus_summary.h"
#include "fatal.h"
#include "files.h"
#include "interrupts.h"
#include "test_points.h"
#include "word_tables.h"

namespace neocand {

namespace {

// What tells one file from another at a name; empty when there is none.
std::string identity_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// Whether a text's date lies after today's in UTC: accepted, and noted,
// since a mistyped --date or a clock set wrong makes such dates.
bool is_after_today(const std::string& date) {
  return date > utc_now().substr(0, 10);
}

void note_dated_after_today(std::size_t texts) {
  if (texts > 0) {
    warn("neocand: " + std::to_string(texts) + " texts are dated after today (UTC)\n");
  }
}

}  // namespace

std::vector<std::string> corpus_file_names(const std::string& name) {
  return {name + ".db",          name + ".db-journal",    name + ".db-wal",
          name + ".db-shm",      name + ".summary.tsv",   name + ".summary.tsvtmp",
          name + ".review.html", name + ".review.htmltmp"};
}

name_identities check_corpus_names(const std::string& name, const input_identities& inputs) {
  name_identities names;
  std::string first_missing;
  for (const std::string& n : corpus_file_names(name)) {
    // NAME.db and the two final names are replaced or opened as files;
    // SQLite's other files and the temporaries are made new.
    bool replaced = n == name + ".db" || n == name + ".summary.tsv" || n == name + ".review.html";
    struct stat st {};
    if (::lstat(n.c_str(), &st) != 0) {
      if (errno != ENOENT) fatal_file("create", n, errno);
      std::string dir = std::filesystem::path(n).parent_path().string();
      if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) fatal_file("create", n, errno);
      if (first_missing.empty()) first_missing = n;
    } else {
      if (inputs.holds(st)) fatal_file_because("create", n, "is one of the inputs");
      if (S_ISDIR(st.st_mode)) fatal_file("create", n, EISDIR);
      if (replaced && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        fatal_file_because("create", n, "not a regular file");
      }
    }
    names.add(n);
  }
  // The temporaries at least are made in the corpus's directory.
  std::string dir = std::filesystem::path(first_missing).parent_path().string();
  if (!first_missing.empty() &&
      ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    fatal_file("create", first_missing, errno);
  }
  return names;
}

corpus_recording::corpus_recording(corpus_target target, const input_identities& inputs,
                                   shared_formations& formations)
    : target_(std::move(target)),
      names_(check_corpus_names(target_.name, inputs)),
      formations_(formations) {}

corpus_recording::~corpus_recording() {
  // A run that ends before the summary is in place leaves no temporary.
  if (written_) remove_tracked(temporary_path());
}

void corpus_recording::begin(const std::string& text_path) {
  facts_ = facts_of_text(text_path, target_.source, target_.date);
  facts_.compounds = target_.compounds;
  begun_ = true;
}

void corpus_recording::prepare(const std::string& text_path, const text_summary& summary) noexcept {
  try {
    if (!begun_) begin(text_path);
    text_facts facts = facts_;
    facts.bytes = summary.bytes;
    db_ = std::make_unique<record>(target_.database);
    db_->begin_text(facts, summary);
    // Read holding the write lock: no other connection commits until the
    // text is committed.
    version_ = db_->data_version();
  } catch (...) {
    failed_ = std::current_exception();
    return;
  }
  // The summary's file is written now too, beside the reports: after them,
  // every write waits while the system writes back their pages (measured:
  // 80 to 170 ms for the benchmark corpus's 0.9 MB summary, and as much
  // for the commit when the log had to take the text's rows then).
  try {
    // With the contexts, for the page made after the commit.
    view_ = view_of(*db_, formations_);
    write_temporary(summary_path(), temporary_path(),
                    render_corpus_summary(view_.candidates, view_.families));
    written_ = true;
    identity_ = identity_of(temporary_path());
  } catch (...) {
    summary_failed_ = std::current_exception();
  }
}

void corpus_recording::finish() {
  if (failed_) std::rethrow_exception(failed_);
  db_->commit_text();
  note_dated_after_today(is_after_today(facts_.date) ? 1 : 0);
  if (summary_failed_) std::rethrow_exception(summary_failed_);
  db_->while_locked([&] {
    // Another run that recorded a text between the commit and the lock
    // wrote its own summary under the temporary name, and may have put it
    // in place already; this one is then made again, to be the latest.
    if (db_->data_version() != version_ || identity_of(temporary_path()) != identity_) {
      view_ = view_of(*db_, formations_);
      write_temporary(summary_path(), temporary_path(),
                      render_corpus_summary(view_.candidates, view_.families));
    }
    written_ = false;
    test_point("corpus-summary-written");
    put_in_place(summary_path(), temporary_path());
    write_review_page(view_, target_.name, target_.review_limit);
  });
  db_.reset();
}

corpus_view view_of(record& db, shared_formations& formations) {
  corpus_view view;
  view.candidates = db.candidates(true);
  view.families = group_families(view.candidates, dictionary(), formations);
  db.replace_families(view.candidates, view.families);
  view.decisions = db.latest_decisions();
  return view;
}

review_data review_data_of(const std::string& name, const corpus_view& view, std::size_t limit) {
  review_data data;
  data.corpus = name;
  const std::vector<corpus_family>& families = view.families.families;
  const std::size_t shown = std::min(limit, families.size());
  data.left_out = families.size() - shown;
  data.candidates.reserve(shown);
  std::map<std::string, std::size_t> text_index;
  for (std::size_t k = 0; k < shown; ++k) {
    const corpus_family& f = families[k];
    review_candidate r;
    r.candidate = f.family;
    for (std::size_t m : f.members) r.members.push_back(view.candidates[m].candidate);
    r.formation = f.formation;
    r.count = f.count;
    r.texts = f.texts;
    r.sources = f.sources;
    r.first_date = f.first_date;
    r.last_date = f.last_date;
    r.forms = f.forms;
    r.kind = f.kind;
    r.near = f.near;
    // The members' contexts, from different texts first, earlier texts
    // first, as each member's are, up to the most a candidate has.
    std::vector<const corpus_context*> contexts;
    for (std::size_t m : f.members) {
      for (const corpus_context& x : view.candidates[m].contexts) contexts.push_back(&x);
    }
    if (f.members.size() > 1) {
      std::vector<std::size_t> rank;  // the context's place among its member's
      for (std::size_t m : f.members) {
        for (std::size_t k = 0; k < view.candidates[m].contexts.size(); ++k) rank.push_back(k);
      }
      std::vector<std::size_t> order(contexts.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rank[a] != rank[b]) return rank[a] < rank[b];
        if (contexts[a]->date != contexts[b]->date) return contexts[a]->date < contexts[b]->date;
        return contexts[a]->path < contexts[b]->path;
      });
      std::vector<const corpus_context*> sorted;
      for (std::size_t k = 0; k < order.size() && k < corpus_max_contexts; ++k) {
        sorted.push_back(contexts[order[k]]);
      }
      contexts = std::move(sorted);
    }
    for (const corpus_context* x : contexts) {
      auto [at, added] = text_index.emplace(x->path, data.texts.size());
      if (added) data.texts.push_back(review_text{x->path, x->source, x->date});
      r.contexts.push_back(
          review_context{at->second, x->line_number, x->before, x->form, x->after});
    }
    data.candidates.push_back(std::move(r));
  }
  // Each decision goes to the family whose head or member is its subject
  // (a head names its own family, whatever another lists), and a family
  // keeps each reviewer's latest, by reviewer.
  if (!view.decisions.empty()) {
    std::map<std::string_view, std::size_t> family_of;
    for (std::size_t k = 0; k < data.candidates.size(); ++k) {
      for (const std::string& m : data.candidates[k].members) family_of.emplace(m, k);
    }
    for (std::size_t k = 0; k < data.candidates.size(); ++k) {
      family_of[data.candidates[k].candidate] = k;
    }
    std::map<std::pair<std::size_t, std::string_view>, const decision*> latest;
    for (const decision& d : view.decisions) {
      auto f = family_of.find(d.subject);
      if (f == family_of.end()) continue;
      const decision*& kept = latest[{f->second, d.reviewer}];
      if (!kept || d.decided_at > kept->decided_at ||
          (d.decided_at == kept->decided_at && d.decision < kept->decision)) {
        kept = &d;
      }
    }
    for (const auto& [key, d] : latest) {
      data.candidates[key.first].decisions.push_back(
          review_decision{d->reviewer, d->decision, d->note, d->decided_at});
    }
  }
  return data;
}

void write_review_page(const corpus_view& view, const std::string& name, std::size_t limit) {
  std::string page = review_page(review_data_of(name, view, limit));
  replace_file(name + ".review.html", name + ".review.htmltmp", page);
}

namespace {

// A batch is committed once it holds this many texts or has been open this
// long. Measured on 253 texts of 200 lines recorded one a transaction,
// the commits, each writing the pages of the index by candidate that the
// text touched, took most of the recording; so batched, the texts share
// them. On 50,000 texts of 30 lines, batches of 2048 texts rather than
// 256 took the commits and the copies of the log from 13.4 s to 8.7 s;
// the half second bounds them first on most corpora.
constexpr std::size_t batch_texts = 2048;
constexpr auto batch_time = std::chrono::milliseconds(500);
// How often the thread that keeps the time looks at the batch.
constexpr auto timer_tick = batch_time / 5;

// How long the write lock is let go after a batch: a fiftieth of the time
// it was held, from 1 to 10 ms, long enough for a run that waits for it
// (which tries again every millisecond or two) to take it, and short
// enough to cost this run at most 2 %.
std::chrono::steady_clock::duration gap_after(std::chrono::steady_clock::duration held) {
  return std::clamp<std::chrono::steady_clock::duration>(held / 50, std::chrono::milliseconds(1),
                                                         std::chrono::milliseconds(10));
}

// How long an interrupt waits for a text being written into the record
// before the run ends without committing the batch (a kill's outcome).
constexpr auto interrupt_wait = std::chrono::seconds(10);

}  // namespace

corpus_run_recording::corpus_run_recording(corpus_target target, const input_identities& inputs,
                                           shared_formations& formations)
    : target_(std::move(target)),
      names_(check_corpus_names(target_.name, inputs)),
      formations_(formations),
      db_(std::make_unique<record>(target_.database)) {
  // Room for a whole batch, so that a text added is always settled.
  batch_.reserve(batch_texts);
  on_interrupt([this] { interrupted(); });
  // Without the thread, a batch is committed by the time only when a text
  // is added.
  try {
    if (!test_fault("threads")) timer_ = std::thread([this] { keep_time(); });
  } catch (const std::system_error&) {
  }
}

corpus_run_recording::~corpus_run_recording() {
  on_interrupt({});
  {
    std::lock_guard<std::mutex> hold(timer_lock_);
    stopping_ = true;
  }
  timer_wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

void corpus_run_recording::on_settled(settle_fn settle) {
  std::lock_guard<std::recursive_timed_mutex> hold(lock_);
  settle_ = std::move(settle);
}

text_facts corpus_run_recording::facts_of(const std::string& text_path) const {
  text_facts facts = facts_of_text(text_path, target_.source, target_.date);
  facts.compounds = target_.compounds;
  return facts;
}

void corpus_run_recording::add(std::size_t key, text_facts facts, const text_summary& summary) {
  facts.bytes = summary.bytes;
  bool after_today = is_after_today(facts.date);
  // Made before the lock, beside the other texts' writing.
  text_rows rows = rows_of_text(facts, summary, true);
  std::lock_guard<std::recursive_timed_mutex> hold(lock_);
  if (!db_->batch_open()) {
    db_->begin_batch();
    batch_begun_ = std::chrono::steady_clock::now();
  }
  try {
    db_->add_to_batch(rows);
  } catch (...) {
    // The failure ended the whole transaction: the batch's other texts
    // are lost with it.
    if (!db_->batch_open()) fail_batch_locked(std::current_exception());
    throw;
  }
  batch_.push_back(pending_text{key, after_today});
  if (batch_.size() >= batch_texts ||
      std::chrono::steady_clock::now() - batch_begun_ >= batch_time) {
    commit_locked();
    std::this_thread::sleep_for(gap_after(std::chrono::steady_clock::now() - batch_begun_));
  }
}

void corpus_run_recording::commit_locked() {
  std::exception_ptr failure;
  try {
    db_->commit_batch();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    fail_batch_locked(failure);
    return;
  }
  try {
    std::vector<std::size_t> keys;
    keys.reserve(batch_.size());
    for (const pending_text& t : batch_) {
      keys.push_back(t.key);
      if (t.dated_after_today) ++dated_after_today_;
    }
    batch_.clear();
    if (settle_) settle_(keys, nullptr);
  } catch (...) {
    // Only the console lines are lost: the texts are recorded.
  }
  batch_.clear();
}

void corpus_run_recording::fail_batch_locked(std::exception_ptr failure) {
  try {
    std::vector<std::size_t> keys;
    keys.reserve(batch_.size());
    for (const pending_text& t : batch_) keys.push_back(t.key);
    batch_.clear();
    if (settle_ && !keys.empty()) settle_(keys, failure);
  } catch (...) {
  }
  batch_.clear();
}

void corpus_run_recording::keep_time() {
  std::unique_lock<std::mutex> wait(timer_lock_);
  while (!stopping_) {
    timer_wake_.wait_for(wait, timer_tick);
    if (stopping_) return;
    wait.unlock();
    {
      std::lock_guard<std::recursive_timed_mutex> hold(lock_);
      if (!finished_ && db_->batch_open() &&
          std::chrono::steady_clock::now() - batch_begun_ >= batch_time) {
        commit_locked();
        std::this_thread::sleep_for(gap_after(std::chrono::steady_clock::now() - batch_begun_));
      }
    }
    wait.lock();
  }
}

void corpus_run_recording::interrupted() {
  // Kept to the end: nothing is recorded after the interrupt. Until a
  // time of the system's clock, which locks with pthread_mutex_timedlock:
  // ThreadSanitizer does not see a lock taken by the steady clock's
  // (try_lock_for), and reported the batch's state as raced.
  if (!lock_.try_lock_until(std::chrono::system_clock::now() + interrupt_wait)) return;
  if (!finished_ && db_->batch_open()) commit_locked();
  finished_ = true;
}

void corpus_run_recording::flush() {
  std::lock_guard<std::recursive_timed_mutex> hold(lock_);
  if (!finished_ && db_->batch_open()) commit_locked();
}

void corpus_run_recording::finish() {
  {
    std::lock_guard<std::recursive_timed_mutex> hold(lock_);
    if (!finished_ && db_->batch_open()) commit_locked();
    finished_ = true;
  }
  // Not under the lock: an interrupt meanwhile finds nothing to commit,
  // and does not wait for the summary and the page.
  note_dated_after_today(dated_after_today_);
  // The batches' log into the database first, so that the summary's
  // transaction starts it anew, small.
  db_->copy_log();
  db_->while_locked([&] {
    corpus_view view = view_of(*db_, formations_);
    replace_file(target_.name + ".summary.tsv", target_.name + ".summary.tsvtmp",
                 render_corpus_summary(view.candidates, view.families));
    write_review_page(view, target_.name, target_.review_limit);
  });
}

}  // namespace neocand
