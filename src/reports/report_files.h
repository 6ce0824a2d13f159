// The report files of one text, written all or nothing.
//
// Old or new, never anything else: the earlier reports stay as they are
// (bytes and inode) until the new ones are complete, then each final name
// is replaced by a rename of a fresh file onto it (report_names.h). Every
// file the run writes is made new, never opened where something already
// stood, so no link is followed and no file that is not the run's own is
// written; leftovers of a killed run are removed by their exact names, as
// names. A run that does not complete, whatever stops it, leaves the
// earlier reports untouched and nothing of its own.
//
// During the scan each thread keeps the lines of its candidates in memory
// (a report_writer). At the end they are sorted and written once, into the
// temporary files. When they would take more than the memory allowed, they
// are sorted in runs as the scan goes, kept in unnamed files, and merged
// into the temporary files at the end.
//
// A text that is only recorded (--record-only) has reports that keep
// nothing: the scan hands them its occurrences as it does to any, and no
// line is held, no name beside the text is looked at, made, locked or
// removed, and nothing is written or put in place.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "encoding.h"
#include "files.h"
#include "input_identities.h"
#include "late_release.h"
#include "line_store.h"
#include "report_lines.h"
#include "report_lock.h"
#include "report_names.h"
#include "sorted_runs.h"

namespace neocand {

// Whether a text's reports are written and put in place, or kept nowhere.
enum class report_keeping { written, none };

// One thread's share of the reports: the lines of its candidates.
class report_writer {
 public:
  report_writer(text_encoding encoding, line_store& list, line_store& table, bool keeps_lines)
      : encoding_(encoding), list_(list), table_(table), keeps_lines_(keeps_lines) {}

  void add(const occurrence& o) {
    if (!keeps_lines_) return;
    write_list_line(list_, o);
    list_.end_line();
    write_table_row(table_, o, encoding_);
    table_.end_line();
  }
  std::size_t memory_bytes() const { return list_.memory_bytes() + table_.memory_bytes(); }
  std::size_t held_bytes() const { return list_.held_bytes() + table_.held_bytes(); }
  // Keeps only the occurrences k, counted from 0 since the lines were last
  // written, for which keep(k) is true.
  template <class Keep>
  void keep_occurrences(Keep&& keep) {
    list_.keep_lines(keep);
    table_.keep_lines(keep);
  }

 private:
  friend class report_files;
  text_encoding encoding_;
  line_store& list_;
  line_store& table_;
  bool keeps_lines_;
  std::size_t accounted_ = 0;
};

// One report being written: its names, its temporary file, and the lines
// that go into it.
struct report_output {
  report_name names;
  int fd = -1;                                     // the temporary file
  std::string_view first;                          // the line it starts with (the table's header)
  std::string_view last;                           // and ends with
  std::vector<std::unique_ptr<line_store>> lines;  // one per writer
  // The runs, when the lines are sorted in runs: in an unnamed file.
  int runs_fd = -1;
  std::vector<sorted_run> runs;
  std::uint64_t runs_end = 0;
  // The bytes of the complete report in the temporary file, once written.
  std::uint64_t size = 0;
};

class report_files {
 public:
  // Checks every name the run writes or replaces, takes the lock and
  // removes a killed run's leftovers, before the dictionaries load. Ends
  // the run with "can not create file NAME" and the reason when a name
  // cannot serve: too long, a directory or a device in a report's place,
  // a file that is one of `inputs` (the text and the dictionaries), a
  // directory where another user's files cannot be replaced, or the lock
  // held by another run. The summary's names are looked at when it is to
  // be written. The lines held in memory may take `budget` bytes.
  // With report_keeping::none, nothing of that is done: no name is looked
  // at and no lock taken, the writers keep no line, write() only makes
  // the summary and commit() does nothing; `with_summary` must be false.
  report_files(const std::string& text_path, const input_identities& inputs, bool with_summary,
               std::size_t budget, report_keeping keeping = report_keeping::written);
  // A run that did not commit removes every file it made.
  ~report_files();
  report_files(const report_files&) = delete;
  report_files& operator=(const report_files&) = delete;

  // Makes the temporary table (and summary, when it is to be written) for
  // a text in `encoding`, with one writer per scanning thread.
  void begin(text_encoding encoding, unsigned writers);
  report_writer& writer(unsigned k) { return *writers_[k]; }

  // Counts what writer k holds now; true when all writers together hold
  // as much as the memory allowed. Threads may call it at the same time for
  // their own writers.
  bool account(unsigned k);
  bool full() const { return kept_ && held_.load(std::memory_order_relaxed) >= budget_; }

  // Sorts what the writers hold into one run of each report. No writer may
  // add meanwhile.
  void spill(unsigned threads);

  // The memory one writer may hold when its thread's own buffers take
  // `buffers` bytes: with them, its share of the memory allowed; and 1 MiB
  // at least, so that a tiny share does not make a run of every line.
  std::size_t writer_limit(std::size_t buffers) const {
    return std::max(share_ > buffers ? share_ - buffers : 0, smallest_share);
  }
  static constexpr std::size_t smallest_share = std::size_t{1} << 20;
  // Sorts writer k's lines into runs of their own, while the other writers
  // go on: a long line with many candidates fills the memory between two
  // checks of account().
  void spill_writer(unsigned k);

  // Sorts and writes what is left into the temporary files, and the
  // summary that `summary` makes, when given: it runs on a thread of its
  // own while the sorted lines are written, which leave cores free.
  void write(unsigned threads, const std::function<std::string()>& summary);

  // Puts every report in place, the list last: each final name goes from
  // the old report to the new one in one step. Without a summary, an
  // earlier one, which no longer matches, is removed. An interrupt waits
  // until this is done; a failure puts back every old report.
  void commit();

 private:
  void write_in_memory(unsigned threads, const std::function<void()>& meanwhile);
  void append_runs(unsigned threads, std::optional<line_entries>& sorted_list,
                   std::optional<line_entries>& sorted_table);
  void merge(unsigned threads);
  void write_summary(const std::string& text);
  void remove_leftovers();

  std::string text_;
  report_set_names names_;
  bool with_summary_;
  bool kept_;
  std::optional<report_lock> lock_;
  late_release freed_;
  text_encoding encoding_ = text_encoding::latin1;
  report_output list_;
  report_output table_;
  std::unique_ptr<new_file> table_file_;
  std::unique_ptr<new_file> summary_file_;
  std::vector<std::unique_ptr<report_writer>> writers_;
  std::size_t budget_ = 0;
  std::size_t share_ = 0;
  std::atomic<std::size_t> held_{0};
  std::mutex runs_lock_;  // the runs, while writers spill their own
};

// The memory the lines of the reports may take before they are sorted in
// runs: a fifth of the physical memory.
std::size_t default_report_budget();

}  // namespace neocand
