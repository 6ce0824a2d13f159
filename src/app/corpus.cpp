#include "corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console.h"
#include "fatal.h"
#include "hunspell_check.h"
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

// What one text's run holds open at most, from its start to the end of
// the putting of its reports in place (it is the most then):
//   1  the text;
//   3  the temporary files of the list (also the lock), the table and
//      the summary;
//   2  the files of the list's and the table's sorted runs, held until the
//      end;
//   3  the old list, table and summary, held from their renaming until
//      their blocks are freed;
//   1  the old report that the thread that drops their cached pages opens;
//   2  the pipe to the `cat` that frees the large old files.
// Measured with one text at a time: 7 files for the smallest run (the
// standard streams included), 10 with --corpus, 14 with runs and the
// summary beside the record.
constexpr std::size_t files_per_text = 12;

// What the run holds open besides: the three standard streams; with a
// record, NAME.db, NAME.db-wal, NAME.db-shm and a temporary file SQLite
// may open beside them; for each hunspell dictionary its .aff and .dic,
// held open for its instances to read, and one of them again for each
// instance that loads at the same time.
std::size_t files_of_the_run(std::size_t dictionaries, bool recording, std::size_t instances) {
  return 3 + (recording ? 4 : 0) + dictionaries * (2 + instances);
}

// The address space one more small text read beside the others takes:
// its thread's stack, the thread that drops cached pages, its chunk and
// what its scan, summary and reports hold. Measured with Debian's list
// and --summary, on texts of 400 kB: 40 to 50 MB a text more.
constexpr std::size_t address_space_per_text = std::size_t{64} << 20;

// How many small texts may go side by side: one a core, as many as the
// open files and the address space have room for, and at least one.
// Under a limit on open files, the instances of the hunspell dictionaries
// get the files left.
unsigned texts_side_by_side(unsigned cores, hunspell_check* hunspell, bool recording) {
  std::size_t most = cores;
  std::size_t dictionaries = hunspell != nullptr ? hunspell->size() : 0;
  if (std::size_t files = open_files_limit(); files != 0) {
    std::size_t fixed = files_of_the_run(dictionaries, recording, 1);
    std::size_t room = files > fixed ? (files - fixed) / files_per_text : 0;
    most = std::clamp<std::size_t>(room, 1, most);
    if (dictionaries > 0) {
      std::size_t spare =
          files > fixed + most * files_per_text ? files - fixed - most * files_per_text : 0;
      hunspell->limit_instances(1 + spare / dictionaries);
    }
  }
  if (std::size_t limit = address_space_limit(); limit != 0) {
    // The reports' lines take up to a quarter of the limit, whatever the
    // number of texts that share it.
    std::size_t taken = address_space_in_use() + limit / 4;
    std::size_t room = limit > taken ? (limit - taken) / address_space_per_text : 0;
    most = std::clamp<std::size_t>(room, 1, most);
  }
  return static_cast<unsigned>(most);
}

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
    if (recording_ != nullptr) {
      recording_->on_settled([this](const std::vector<std::size_t>& keys,
                                    std::exception_ptr failure) { settled(keys, failure); });
    }
  }

  ~corpus() {
    if (recording_ != nullptr) recording_->on_settled({});
  }
  corpus(const corpus&) = delete;
  corpus& operator=(const corpus&) = delete;

  corpus_totals run() {
    unsigned cores = usable_cores();
    unsigned side_by_side = texts_side_by_side(cores, settings_.hunspell, recording_ != nullptr);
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
      unsigned workers = static_cast<unsigned>(std::min<std::size_t>(side_by_side, end - k));
      std::atomic<std::size_t> next{k};
      run_parallel(workers, [&](unsigned) {
        for (std::size_t j; (j = next++) < end;) run_one(j, 1, budget / workers);
      });
      k = end;
    }
    if (recording_ != nullptr) {
      recording_->flush();
      recording_->on_settled({});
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
    // Whether its outcome waits for its batch's (settled).
    bool recorded = false;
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
      o.line = counts_line(text, counts);
      if (made) {
        {
          std::lock_guard<std::mutex> hold(lock_);
          outcomes_[k].line = o.line;
        }
        recording_->add(k, *facts, *made);
        recorded = true;
      }
    } catch (...) {
      o = failed(text, std::current_exception());
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (!recorded) {
      o.done = true;
      outcomes_[k] = std::move(o);
      print_ready();
    }
    bytes_done_ += sizes_[k];
    ++done_;
    auto now = std::chrono::steady_clock::now();
    if (now - drawn_ >= status_interval) {
      drawn_ = now;
      show_status(status_of(done_, texts_.size(), bytes_done_, bytes_,
                            std::chrono::duration<double>(now - start_).count()));
    }
  }

  // The outcome of a text that failed.
  static outcome failed(const std::string& text, std::exception_ptr caught) {
    failure f = failure_of(caught);
    outcome o;
    o.failed = true;
    o.line = text + (f.out_of_memory ? "\t" : "") + f.message;
    o.reason = f.reason;
    return o;
  }

  // The texts of a batch of the record, committed or failed.
  void settled(const std::vector<std::size_t>& keys, std::exception_ptr failure) {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t k : keys) {
      if (failure) outcomes_[k] = failed(texts_[k], failure);
      outcomes_[k].done = true;
    }
    print_ready();
  }

  // With lock_ held: the lines go out in the order given, as soon as
  // those before them are out.
  void print_ready() {
    for (; printed_ < outcomes_.size() && outcomes_[printed_].done; ++printed_) {
      say_lines(outcomes_[printed_].line);
      warn(outcomes_[printed_].reason);
      outcomes_[printed_].line.clear();
      outcomes_[printed_].reason.clear();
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

void check_open_files_limit(std::size_t dictionaries, bool recording) {
  std::size_t files = open_files_limit();
  std::size_t needed = files_of_the_run(dictionaries, recording, 1) + files_per_text;
  if (files == 0 || files >= needed) return;
  throw fatal_error("", reason_line("", "the limit on open files (" + std::to_string(files) +
                                            ") is too low for a run; it needs at least " +
                                            std::to_string(needed)));
}

corpus_totals run_corpus(const std::vector<std::string>& texts, const input_identities& inputs,
                         const text_run_settings& settings, corpus_run_recording* recording) {
  return corpus(texts, inputs, settings, recording).run();
}

}  // namespace neocand
