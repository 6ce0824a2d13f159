#include "corpus_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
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
    write_review_page(view_, target_.name);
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

review_data review_data_of(const std::string& name, const corpus_view& view) {
  review_data data;
  data.corpus = name;
  std::map<std::string, std::size_t> text_index;
  for (const corpus_family& f : view.families.families) {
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

void write_review_page(const corpus_view& view, const std::string& name) {
  std::string page = review_page(review_data_of(name, view));
  replace_file(name + ".review.html", name + ".review.htmltmp", page);
}

corpus_run_recording::corpus_run_recording(corpus_target target, const input_identities& inputs,
                                           shared_formations& formations)
    : target_(std::move(target)),
      names_(check_corpus_names(target_.name, inputs)),
      formations_(formations),
      db_(std::make_unique<record>(target_.database)) {}

corpus_run_recording::~corpus_run_recording() = default;

text_facts corpus_run_recording::facts_of(const std::string& text_path) const {
  text_facts facts = facts_of_text(text_path, target_.source, target_.date);
  facts.compounds = target_.compounds;
  return facts;
}

void corpus_run_recording::add(text_facts facts, const text_summary& summary) {
  facts.bytes = summary.bytes;
  std::lock_guard<std::mutex> hold(lock_);
  db_->add_text(facts, summary);
  if (is_after_today(facts.date)) ++dated_after_today_;
}

void corpus_run_recording::finish() {
  std::lock_guard<std::mutex> hold(lock_);
  note_dated_after_today(dated_after_today_);
  db_->while_locked([&] {
    corpus_view view = view_of(*db_, formations_);
    replace_file(target_.name + ".summary.tsv", target_.name + ".summary.tsvtmp",
                 render_corpus_summary(view.candidates, view.families));
    write_review_page(view, target_.name);
  });
}

}  // namespace neocand
