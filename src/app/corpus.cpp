#include "corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "console.h"
#include "fatal.h"
#include "resource_limits.h"
#include "run_parallel.h"
#include "text_run.h"

namespace neocand {

namespace {

// A text smaller than this is read on one thread, beside others: on all of
// them it would be cut into chunks too small to pay for the threads.
constexpr std::uint64_t small_text_bytes = std::uint64_t{1} << 20;
// How many small texts, or how many of their bytes, go side by side before
// the next large one is looked at.
constexpr std::size_t batch_texts = 4096;
constexpr std::uint64_t batch_bytes = std::uint64_t{256} << 20;
// The status line is drawn at most this often.
constexpr auto status_interval = std::chrono::milliseconds(100);

std::uint64_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
             ? static_cast<std::uint64_t>(st.st_size)
             : 0;
}

// What one text's run came to, and its console line.
struct outcome {
  bool done = false;
  bool failed = false;
  std::string line;    // for standard output
  std::string reason;  // for standard error
};

std::string counts_line(const std::string& text, const text_counts& c) {
  return text + ": " + std::to_string(c.occurrences) + " new words found; " +
         std::to_string(c.distinct) + " different new words found\n";
}

// "12/300 texts, 35.2 MB/s, 0:07 left"
std::string status_of(std::size_t done, std::size_t texts, std::uint64_t bytes_done,
                      std::uint64_t bytes, double seconds) {
  char line[160];
  double rate = seconds > 0 ? static_cast<double>(bytes_done) / seconds : 0;
  long left = rate > 0 ? static_cast<long>(static_cast<double>(bytes - bytes_done) / rate) : 0;
  std::snprintf(line, sizeof line, "%zu/%zu texts, %.1f MB/s, %ld:%02ld left", done, texts,
                rate / 1e6, left / 60, left % 60);
  return line;
}

class corpus {
 public:
  corpus(const std::vector<std::string>& texts, const input_identities& inputs,
         const text_run_settings& settings, corpus_run_recording* recording)
      : texts_(texts),
        inputs_(inputs),
        settings_(settings),
        recording_(recording),
        outcomes_(texts.size()) {
    for (const std::string& t : texts_) sizes_.push_back(size_of(t));
    for (std::uint64_t s : sizes_) bytes_ += s;
    start_ = std::chrono::steady_clock::now();
  }

  corpus_totals run() {
    unsigned cores = usable_cores();
    std::size_t budget = default_report_budget();
    for (std::size_t k = 0; k < texts_.size();) {
      if (sizes_[k] >= small_text_bytes) {
        run_one(k, cores, budget);
        ++k;
        continue;
      }
      std::size_t end = k;
      std::uint64_t bytes = 0;
      while (end < texts_.size() && sizes_[end] < small_text_bytes && end - k < batch_texts &&
             bytes < batch_bytes) {
        bytes += sizes_[end++];
      }
      unsigned workers = static_cast<unsigned>(std::min<std::size_t>(cores, end - k));
      std::atomic<std::size_t> next{k};
      run_parallel(workers, [&](unsigned) {
        for (std::size_t j; (j = next++) < end;) run_one(j, 1, budget / workers);
      });
      k = end;
    }
    clear_status();
    corpus_totals totals;
    totals.texts = texts_.size();
    for (const outcome& o : outcomes_) totals.failed += o.failed ? 1 : 0;
    return totals;
  }

 private:
  void run_one(std::size_t k, unsigned threads, std::size_t budget) {
    outcome o;
    const std::string& text = texts_[k];
    try {
      text_run_settings settings = settings_;
      settings.threads = threads;
      settings.dots = false;
      settings.budget = budget;
      std::optional<text_summary> made;
      if (recording_ != nullptr) settings.with_summary = [&](const text_summary& s) { made = s; };
      // The text's facts are had before its work, which a text that
      // cannot be recorded would waste.
      std::optional<text_facts> facts;
      if (recording_ != nullptr) facts = recording_->facts_of(text);
      text_run run(text, inputs_, settings);
      text_counts counts = run.run();
      if (made) recording_->add(*facts, *made);
      o.line = counts_line(text, counts);
    } catch (...) {
      failure f = failure_of(std::current_exception());
      o.failed = true;
      o.line = text + (f.out_of_memory ? "\t" : "") + f.message;
      o.reason = f.reason;
    }
    o.done = true;
    std::lock_guard<std::mutex> hold(lock_);
    outcomes_[k] = std::move(o);
    bytes_done_ += sizes_[k];
    ++done_;
    // The lines go out in the order given, as soon as those before them
    // are out.
    for (; printed_ < outcomes_.size() && outcomes_[printed_].done; ++printed_) {
      say(outcomes_[printed_].line);
      warn(outcomes_[printed_].reason);
      outcomes_[printed_].line.clear();
      outcomes_[printed_].reason.clear();
    }
    auto now = std::chrono::steady_clock::now();
    if (now - drawn_ >= status_interval) {
      drawn_ = now;
      show_status(status_of(done_, texts_.size(), bytes_done_, bytes_,
                            std::chrono::duration<double>(now - start_).count()));
    }
  }

  const std::vector<std::string>& texts_;
  const input_identities& inputs_;
  text_run_settings settings_;
  corpus_run_recording* recording_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t bytes_ = 0;
  std::mutex lock_;
  std::vector<outcome> outcomes_;
  std::size_t printed_ = 0;
  std::size_t done_ = 0;
  std::uint64_t bytes_done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace

corpus_totals run_corpus(const std::vector<std::string>& texts, const input_identities& inputs,
                         const text_run_settings& settings, corpus_run_recording* recording) {
  return corpus(texts, inputs, settings, recording).run();
}

}  // namespace neocand
