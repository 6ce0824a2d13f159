#include "corpus_recording.h"

#include <utility>

#include "corpus_summary.h"

namespace neocand {

corpus_recording::corpus_recording(std::string name, std::string source, std::string date)
    : name_(std::move(name)),
      database_(name_ + ".db"),
      source_(std::move(source)),
      date_(std::move(date)) {}

corpus_recording::~corpus_recording() = default;

void corpus_recording::prepare(const std::string& text_path, const text_summary& summary) noexcept {
  try {
    text_facts facts = facts_of_text(text_path, source_, date_);
    db_ = std::make_unique<record>(database_);
    db_->begin_text(facts, summary);
    summary_ = render_corpus_summary(db_->candidates(false));
    // Read holding the write lock: no other connection commits until the
    // text is committed.
    version_ = db_->data_version();
  } catch (...) {
    failed_ = std::current_exception();
  }
}

void corpus_recording::finish() {
  if (failed_) std::rethrow_exception(failed_);
  db_->commit_text();
  db_->while_locked([&] {
    // Another run that recorded a text between the commit and the lock may
    // have put its summary in place already; this one is then made again,
    // to be the latest.
    if (db_->data_version() != version_) summary_ = render_corpus_summary(db_->candidates(false));
    replace_file(name_ + ".summary.tsv", name_ + ".summary.tsvtmp", summary_);
  });
  db_.reset();
}

}  // namespace neocand
