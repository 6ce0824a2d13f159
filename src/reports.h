// The reports of a run, written all or nothing.
//
// A run writes the candidate list (TEXT.new, tab-separated), the candidate
// table (TEXT.html) and, when asked, the summary (TEXT.summary.tsv). Each
// is made under another name beside it (TEXT.newtmp, TEXT.htmltmp,
// TEXT.summary.tsvtmp, and TEXT.new.part and TEXT.html.part for reports
// sorted in runs) and renamed into place only when complete, the list
// last: at every moment each final name is absent or holds a whole report.
//
// One run at a time per text: from before the dictionaries load until it
// ends, a run holds an exclusive lock on TEXT.newtmp (flock, which dies
// with the process); a second run fails at once. Holding it, the run
// removes the reports of an earlier run and whatever a killed run left.
//
// During the scan each thread keeps the lines of its candidates in memory
// (a report_writer). At the end they are sorted and written once, into the
// temporary files, which are then renamed. When they would take more than
// the memory allowed, they are sorted and written to the temporary files in
// runs as the scan goes, and the runs are merged into the .part files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoding.h"
#include "line_store.h"
#include "report_lines.h"
#include "sorted_runs.h"

namespace neocand {

struct report_names {
  std::string list_tmp, table_tmp, list, table, list_part, table_part, summary, summary_tmp;
};

// The names, each the text file's path plus a suffix.
report_names names_for(const std::string& text_path);

// One thread's share of the reports: the lines of its candidates.
class report_writer {
 public:
  explicit report_writer(text_encoding encoding) : encoding_(encoding) {}

  void add(const occurrence& o) {
    write_list_line(list_, o);
    list_.end_line();
    write_table_row(table_, o, encoding_);
    table_.end_line();
  }
  std::size_t memory_bytes() const { return list_.memory_bytes() + table_.memory_bytes(); }
  // Keeps only the occurrences k, counted from 0 since the last run was
  // written, for which keep(k) is true.
  template <class Keep>
  void keep_occurrences(Keep&& keep) {
    list_.keep_lines(keep);
    table_.keep_lines(keep);
  }

 private:
  friend class report_files;
  text_encoding encoding_;
  line_store list_{0};
  line_store table_{table_row_opening.size()};
  std::size_t accounted_ = 0;
};

class report_files {
 public:
  // Takes the lock and removes the reports of an earlier run and the
  // leftovers of a killed one, except a file that is one of `inputs`. Ends
  // the run with "can not create file TEXT.newtmp" when the lock cannot be
  // had.
  report_files(const std::string& text_path, const std::vector<std::string>& inputs);
  ~report_files();
  report_files(const report_files&) = delete;
  report_files& operator=(const report_files&) = delete;

  // Creates the temporary files for a text in `encoding`, with one writer
  // per scanning thread, and writes the table's first line.
  void begin(text_encoding encoding, unsigned writers);
  report_writer& writer(unsigned k) { return *writers_[k]; }

  // Counts what writer k holds now; true when all writers together hold
  // as much as the memory allowed. Threads may call it at the same time for
  // their own writers.
  bool account(unsigned k);
  bool full() const { return held_.load(std::memory_order_relaxed) >= budget_; }

  // Sorts what the writers hold and appends it to the temporary files as
  // one run. No writer may add meanwhile.
  void spill(unsigned threads);

  // Sorts and writes what is left, writes the summary that `summary` makes
  // (when it is not empty: it runs on a thread of its own while the sorted
  // lines are written, which leave cores free) and renames every report
  // into place.
  void complete(unsigned threads, const std::function<std::string()>& summary);

 private:
  enum class state { locked, begun, done };
  std::optional<line_entries> sorted(line_store report_writer::*report, unsigned threads);
  void write_runs(const line_entries* list, const line_entries* table, unsigned threads);
  // Sorts what the writers hold and appends it to the temporary files as
  // one run of each report: a run that a full memory made, or the last.
  enum class run_kind { spilled, last };
  void flush(unsigned threads, run_kind kind, const std::function<void()>& meanwhile = {});
  void spill_in_place(line_store report_writer::*report, unsigned threads);
  void merge_into_parts(unsigned threads);
  void write_summary(const std::string& summary);
  void rename_into_place(bool with_summary);
  void discard_old_files(const std::vector<std::string>& inputs);
  void reuse_old_reports(const std::vector<std::string>& inputs);

  std::string text_;
  report_names names_;
  std::thread discarding_;
  state state_ = state::locked;
  text_encoding encoding_ = text_encoding::latin1;
  int list_fd_ = -1;  // the temporary list, which holds the lock
  int table_fd_ = -1;
  std::uint64_t header_bytes_ = 0;
  std::vector<std::unique_ptr<report_writer>> writers_;
  std::size_t budget_ = 0;
  std::atomic<std::size_t> held_{0};
  std::vector<sorted_run> list_runs_;
  std::vector<sorted_run> table_runs_;
  std::uint64_t list_end_ = 0;   // where the next run goes in the temporary list
  std::uint64_t table_end_ = 0;  // and in the temporary table
  bool from_runs_ = false;
  bool reused_list_ = false;   // the temporary list is the old list, written over
  bool reused_table_ = false;  // and the temporary table the old table
};

// The memory the lines of the reports may take before they are sorted in
// runs: a fifth of the physical memory.
std::size_t default_report_budget();

}  // namespace neocand
