#include "reports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "fatal.h"
#include "interrupts.h"
#include "line_sort.h"
#include "line_writer.h"
#include "run_parallel.h"
#include "test_points.h"
#include "timings.h"

namespace neocand {

namespace {

// How often a run tries again when the lock file it locked was meanwhile
// renamed or removed by the run that held it.
constexpr int lock_attempts = 100;

// The most threads that write into one file at once.
constexpr unsigned writers_per_file = 6;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` is the same file as one of `inputs`.
bool is_input(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && same_file(st, in)) return true;
  }
  return false;
}

// Created or truncated, for writing and, when it holds runs, reading back.
int create_file(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Closes a copy of fd, which reports the write errors a file system keeps
// for the close, and leaves fd (and its lock) open.
int check_close(int fd) {
  int copy = ::dup(fd);
  if (copy < 0) return errno;
  if (::close(copy) != 0) return errno;
  if (test_fault("close")) return EIO;
  return 0;
}

}  // namespace

report_names names_for(const std::string& text_path) {
  return {text_path + ".newtmp",      text_path + ".htmltmp",       text_path + ".new",
          text_path + ".html",        text_path + ".new.part",      text_path + ".html.part",
          text_path + ".summary.tsv", text_path + ".summary.tsvtmp"};
}

std::size_t default_report_budget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  std::size_t physical = pages > 0 && page_size > 0
                             ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size)
                             : std::size_t{4} << 30;
  return test_memory_budget(physical / 5);
}

report_files::report_files(const std::string& text_path, const std::vector<std::string>& inputs)
    : text_(text_path), names_(names_for(text_path)), budget_(default_report_budget()) {
  for (int attempt = 0;; ++attempt) {
    list_fd_ = ::open(names_.list_tmp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (list_fd_ < 0) fatal_file("create", names_.list_tmp, errno);
    if (::flock(list_fd_, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      ::close(list_fd_);
      list_fd_ = -1;
      if (error == EWOULDBLOCK) {
        fatal_file_because("create", names_.list_tmp,
                           "another run is writing the reports of " + text_path);
      }
      fatal_file("create", names_.list_tmp, error);
    }
    // The run that held the lock may have renamed or removed the file
    // since it was opened: then the lock is on a file of no use.
    struct stat held {};
    struct stat named {};
    if (::fstat(list_fd_, &held) == 0 && ::stat(names_.list_tmp.c_str(), &named) == 0 &&
        same_file(held, named)) {
      break;
    }
    ::close(list_fd_);
    list_fd_ = -1;
    if (attempt == lock_attempts) fatal_file("create", names_.list_tmp, EAGAIN);
  }
  track_file(names_.list_tmp);
  discard_old_files(inputs);
  test_point("locked");
}

// Reports of an earlier run and what a killed run left go at once, so that
// a run that fails leaves none that could be taken for its own. Removing a
// large file takes long (the system frees its pages: 0.2 s and more for the
// benchmark's 1.3 GB of reports), so they are renamed into a directory of
// their own beside the text at once, and removed from there on a thread of
// their own while the run goes on. Such a directory left by a killed run is
// emptied into this one.
void report_files::discard_old_files(const std::vector<std::string>& inputs) {
  reuse_old_reports(inputs);
  std::vector<const std::string*> old = {&names_.summary, &names_.list_part, &names_.table_part,
                                         &names_.summary_tmp};
  if (!reused_list_) old.push_back(&names_.list);
  if (!reused_table_) {
    old.push_back(&names_.table);
    old.push_back(&names_.table_tmp);
  }
  std::filesystem::path text(text_);
  std::filesystem::path folder = text.parent_path().empty() ? "." : text.parent_path();
  std::string prefix = text.filename().string() + ".old-";
  std::string bin = text_ + ".old-XXXXXX";
  if (::mkdtemp(bin.data()) == nullptr) {
    for (const std::string* name : old) {
      if (!is_input(*name, inputs)) ::unlink(name->c_str());
    }
    return;
  }
  track_directory(bin);
  std::vector<std::string> moved;
  auto move_in = [&](const std::string& from) {
    // Only files: a directory in a report's place is not the run's to take.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    std::string to = bin + "/" + std::to_string(moved.size());
    if (::rename(from.c_str(), to.c_str()) == 0) {
      track_file(to);
      moved.push_back(to);
    }
  };
  for (const std::string* name : old) {
    if (!is_input(*name, inputs)) move_in(*name);
  }
  std::string own = std::filesystem::path(bin).filename().string();
  std::vector<std::string> left_behind;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        name != own && it->is_directory(ec)) {
      left_behind.push_back((folder / name).string());
    }
  }
  for (const std::string& left : left_behind) {
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(left, ec), end; !ec && it != end;
         it.increment(ec)) {
      files.push_back(it->path().string());
    }
    for (const std::string& f : files) move_in(f);
    ::rmdir(left.c_str());
  }
  discarding_ = std::thread([moved, bin] {
    // Behind the scan's threads, which have the cores' work to do.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    for (const std::string& path : moved) remove_tracked(path);
    remove_tracked_directory(bin);
  });
}

namespace {

// Cuts a temporary file to `size` on the way out of a failed run; when
// that fails too, it stays longer, which is all.
void cut(int fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return;
}

// An old report whose blocks the new one may take over: a regular file of
// this user's with no other name.
bool reusable(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
         st.st_uid == ::geteuid() && !is_input(path, inputs);
}

}  // namespace

// The old reports become the new ones' temporary files and are written
// over in place: the new reports then take over their blocks instead of
// the system freeing them and finding others, which stalls every other
// change to the file system meanwhile (measured: the whole job on the
// benchmark corpus 1.0 s instead of 2.0 s when the earlier run's reports
// were already on disk). Until the end a temporary file may hold some of
// the old report after the new lines; it is cut to its new size before it
// is renamed. The old list takes the lock over: it is locked before it
// takes the lock file's name.
void report_files::reuse_old_reports(const std::vector<std::string>& inputs) {
  // A temporary table a killed run left must not be freed by the rename.
  struct stat left {};
  if (reusable(names_.table, inputs) && ::lstat(names_.table_tmp.c_str(), &left) != 0) {
    reused_table_ = ::rename(names_.table.c_str(), names_.table_tmp.c_str()) == 0;
    if (reused_table_) track_file(names_.table_tmp);
  }
  struct stat held {};
  if (!reusable(names_.list, inputs) || ::fstat(list_fd_, &held) != 0 || held.st_size != 0) return;
  int fd = ::open(names_.list.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(names_.list.c_str(), names_.list_tmp.c_str()) != 0) {
    ::close(fd);
    return;
  }
  ::close(list_fd_);
  list_fd_ = fd;
  reused_list_ = true;
}

report_files::~report_files() {
  if (discarding_.joinable()) discarding_.join();
  if (state_ == state::locked) {
    // Nothing was written yet: the lock file goes, and an old table taken
    // over.
    remove_tracked(names_.list_tmp);
    if (reused_table_) remove_tracked(names_.table_tmp);
  } else if (state_ == state::begun) {
    // The temporary files keep the candidates (no more of an old report
    // than they held); unfinished results go.
    if (reused_list_) cut(list_fd_, list_end_);
    if (reused_table_) cut(table_fd_, table_end_);
    remove_tracked(names_.list_part);
    remove_tracked(names_.table_part);
    remove_tracked(names_.summary_tmp);
  }
  if (table_fd_ >= 0) ::close(table_fd_);
  if (list_fd_ >= 0) ::close(list_fd_);
}

void report_files::begin(text_encoding encoding, unsigned writers) {
  encoding_ = encoding;
  if (!reused_list_ && ::ftruncate(list_fd_, 0) != 0) fatal_file("create", names_.list_tmp, errno);
  if (!reused_table_) track_file(names_.table_tmp);
  table_fd_ = reused_table_ ? ::open(names_.table_tmp.c_str(), O_RDWR | O_CLOEXEC)
                            : create_file(names_.table_tmp);
  if (table_fd_ < 0) fatal_file("create", names_.table_tmp, errno);
  state_ = state::begun;
  std::string_view first = table_first_line_in(encoding);
  int error = write_at(table_fd_, 0, first.data(), first.size());
  if (error != 0) fatal_file("write", names_.table_tmp, error);
  header_bytes_ = first.size();
  table_end_ = header_bytes_;
  for (unsigned k = 0; k < writers; ++k)
    writers_.push_back(std::make_unique<report_writer>(encoding));
}

bool report_files::account(unsigned k) {
  report_writer& w = *writers_[k];
  std::size_t now = w.memory_bytes();
  if (now > w.accounted_) {
    held_.fetch_add(now - w.accounted_, std::memory_order_relaxed);
  } else {
    held_.fetch_sub(w.accounted_ - now, std::memory_order_relaxed);
  }
  w.accounted_ = now;
  return full();
}

std::optional<line_entries> report_files::sorted(line_store report_writer::*report,
                                                 unsigned threads) {
  std::vector<line_entries*> parts;
  for (auto& w : writers_) parts.push_back(&((*w).*report).entries());
  try {
    if (test_fault("sort-memory")) throw std::bad_alloc();
    return sort_lines(parts, ((*writers_[0]).*report).key_offset(), threads);
  } catch (const std::bad_alloc&) {
    // Not enough memory to sort them all at once; the lines are all still
    // where they were.
    return std::nullopt;
  }
}

void report_files::write_runs(const line_entries* list, const line_entries* table,
                              unsigned threads) {
  // Both files at once: threads writing into one file wait for each other
  // (measured: more than six to a file gain nothing), so each file gets its
  // share of the threads by its size. Blocks reserved first let them wait
  // less (measured: 0.29 s against 0.4 to 0.9 s for the benchmark's 1.3 GB
  // of reports).
  static const line_entries none;
  const line_entries* lines[2] = {list != nullptr ? list : &none, table != nullptr ? table : &none};
  int fds[2] = {list_fd_, table_fd_};
  std::uint64_t* ends[2] = {&list_end_, &table_end_};
  std::vector<sorted_run>* runs[2] = {&list_runs_, &table_runs_};
  const std::string* names[2] = {&names_.list_tmp, &names_.table_tmp};
  std::uint64_t bytes[2] = {bytes_of(*lines[0]), bytes_of(*lines[1])};
  unsigned share = static_cast<unsigned>(std::clamp<std::uint64_t>(
      threads * bytes[0] / std::max<std::uint64_t>(1, bytes[0] + bytes[1]), 1, threads));
  unsigned writers[2] = {
      std::clamp<unsigned>(share, 1, writers_per_file),
      std::clamp<unsigned>(threads > share ? threads - share : 1, 1, writers_per_file)};
  // Room for the list first, then for the table: when the disk is full,
  // the list is the one kept whole.
  int errors[2] = {reserve_space(fds[0], *ends[0], bytes[0]), 0};
  if (errors[0] == 0) errors[1] = reserve_space(fds[1], *ends[1], bytes[1]);
  if (errors[0] == 0 && errors[1] == 0) {
    run_parallel(2, [&](unsigned k) {
      if (!lines[k]->empty()) errors[k] = write_lines(fds[k], *ends[k], *lines[k], writers[k]);
    });
  }
  for (int k = 0; k < 2; ++k) {
    if (errors[k] != 0) fatal_file("write", *names[k], errors[k]);
  }
  for (int k = 0; k < 2; ++k) {
    if (lines[k] == &none) continue;
    runs[k]->push_back(sorted_run{*ends[k], bytes[k]});
    *ends[k] += bytes[k];
  }
}

void report_files::flush(unsigned threads, run_kind kind, const std::function<void()>& meanwhile) {
  std::optional<line_entries> list = sorted(&report_writer::list_, threads);
  std::optional<line_entries> table = sorted(&report_writer::table_, threads);
  if (kind == run_kind::last) {
    test_point("sorted");
    phase_done("sort");
  }
  std::exception_ptr failed;
  std::thread beside;
  if (meanwhile) {
    beside = std::thread([&] {
      try {
        meanwhile();
      } catch (...) {
        failed = std::current_exception();
      }
    });
  }
  try {
    write_runs(list ? &*list : nullptr, table ? &*table : nullptr, threads);
  } catch (...) {
    if (beside.joinable()) beside.join();
    throw;
  }
  if (beside.joinable()) beside.join();
  if (failed) std::rethrow_exception(failed);
  list.reset();
  table.reset();
  // Lines that could not be sorted all at once go in runs of their own.
  for (line_store report_writer::*report : {&report_writer::list_, &report_writer::table_}) {
    bool left = false;
    for (auto& w : writers_) left = left || !((*w).*report).entries().empty();
    if (left) spill_in_place(report, threads);
  }
  for (auto& w : writers_) {
    w->list_.clear();
    w->table_.clear();
  }
}

void report_files::spill(unsigned threads) {
  flush(threads, run_kind::spilled);
  for (unsigned k = 0; k < writers_.size(); ++k) account(k);
  test_point("spilled");
}

void report_files::spill_in_place(line_store report_writer::*report, unsigned threads) {
  // Each thread's lines, sorted where they are (which takes no memory),
  // go as a run of their own.
  std::size_t count = writers_.size();
  std::atomic<std::size_t> next{0};
  run_parallel(static_cast<unsigned>(std::min<std::size_t>(threads, count)), [&](unsigned) {
    for (std::size_t k = next++; k < count; k = next++) {
      line_store& store = (*writers_[k]).*report;
      line_entries& lines = store.entries();
      sort_by_digits(lines.data(), lines.data() + lines.size(), store.key_offset());
    }
  });
  bool is_list = report == &report_writer::list_;
  for (auto& w : writers_) {
    line_store& store = (*w).*report;
    if (store.entries().empty()) continue;
    write_runs(is_list ? &store.entries() : nullptr, is_list ? nullptr : &store.entries(), threads);
  }
}

void report_files::merge_into_parts(unsigned threads) {
  track_file(names_.list_part);
  track_file(names_.table_part);
  int list_out = create_file(names_.list_part);
  if (list_out < 0) fatal_file("create", names_.list, errno);
  int table_out = create_file(names_.table_part);
  if (table_out < 0) {
    int error = errno;
    ::close(list_out);
    fatal_file("create", names_.table, error);
  }
  std::string_view first = table_first_line_in(encoding_);
  merge_result merged[2];
  merged[0].error = reserve_space(list_out, 0, list_end_);
  merged[1].error = reserve_space(table_out, 0, table_end_ + table_last_line.size());
  if (merged[1].error == 0) merged[1].error = write_at(table_out, 0, first.data(), first.size());
  // Both reports at once, each on its share of the threads.
  unsigned share = static_cast<unsigned>(std::clamp<std::uint64_t>(
      threads * list_end_ / std::max<std::uint64_t>(1, list_end_ + table_end_), 1, threads));
  unsigned writers[2] = {
      std::clamp<unsigned>(share, 1, writers_per_file),
      std::clamp<unsigned>(threads > share ? threads - share : 1, 1, writers_per_file)};
  run_parallel(2, [&](unsigned k) {
    if (merged[k].error != 0) return;
    merged[k] = k == 0 ? merge_runs(list_fd_, list_runs_, list_out, 0, writers[0])
                       : merge_runs(table_fd_, table_runs_, table_out, header_bytes_, writers[1]);
  });
  if (merged[1].error == 0) {
    merged[1].error =
        write_at(table_out, table_end_, table_last_line.data(), table_last_line.size());
  }
  int outs[2] = {list_out, table_out};
  for (int k = 0; k < 2; ++k) {
    int error = test_fault("close") ? EIO : 0;
    if (::close(outs[k]) != 0) error = errno;
    if (merged[k].error == 0 && error != 0) merged[k] = merge_result{error, false};
  }
  const std::string* tmp[2] = {&names_.list_tmp, &names_.table_tmp};
  const std::string* out[2] = {&names_.list, &names_.table};
  for (int k = 0; k < 2; ++k) {
    if (merged[k].error == 0) continue;
    if (merged[k].reading) fatal_file("sort", *tmp[k], merged[k].error);
    fatal_file("write", *out[k], merged[k].error);
  }
}

void report_files::write_summary(const std::string& summary) {
  track_file(names_.summary_tmp);
  int fd = create_file(names_.summary_tmp);
  if (fd < 0) fatal_file("create", names_.summary_tmp, errno);
  int error = write_at(fd, 0, summary.data(), summary.size());
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) fatal_file("write", names_.summary_tmp, error);
}

void report_files::rename_into_place(bool with_summary) {
  // The list goes last, with the lock. A directory where it belongs would
  // only be found then, after the others were in place: it is looked for
  // first.
  struct stat st {};
  if (::lstat(names_.list.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    fatal_file("create", names_.list, EISDIR);
  }
  const std::string& table_from = from_runs_ ? names_.table_part : names_.table_tmp;
  const std::string& list_from = from_runs_ ? names_.list_part : names_.list_tmp;
  // On a failure, what was renamed goes back, so that the temporary files
  // keep the candidates and no report stands alone.
  std::vector<std::pair<const std::string*, const std::string*>> done;
  auto undo = [&] {
    for (auto& [from, to] : done) {
      if (::rename(to->c_str(), from->c_str()) == 0) track_file(*from);
    }
  };
  auto place = [&](const std::string& from, const std::string& to) {
    int error = rename_tracked(from, to);
    if (error != 0) {
      undo();
      fatal_file("create", to, error);
    }
    done.emplace_back(&from, &to);
  };
  if (with_summary) place(names_.summary_tmp, names_.summary);
  place(table_from, names_.table);
  test_point("renamed");
  place(list_from, names_.list);
  state_ = state::done;
  if (from_runs_) {
    remove_tracked(names_.table_tmp);
    remove_tracked(names_.list_tmp);
  }
}

void report_files::complete(unsigned threads, const std::function<std::string()>& summary) {
  // What is held goes as the last run, or as the only one: then the
  // temporary files hold the sorted reports as they are.
  bool fits = list_runs_.empty() && table_runs_.empty();
  std::string summary_text;
  std::function<void()> make_summary;
  if (summary) make_summary = [&] { summary_text = summary(); };
  flush(threads, run_kind::last, make_summary);
  from_runs_ = !fits || list_runs_.size() > 1 || table_runs_.size() > 1;
  if (from_runs_) {
    merge_into_parts(threads);
  } else {
    std::uint64_t table_size = table_end_ + table_last_line.size();
    int error = write_at(table_fd_, table_end_, table_last_line.data(), table_last_line.size());
    if (error == 0 && ::ftruncate(table_fd_, static_cast<off_t>(table_size)) != 0) error = errno;
    if (error == 0) error = check_close(table_fd_);
    if (error != 0) fatal_file("write", names_.table_tmp, error);
    error = ::ftruncate(list_fd_, static_cast<off_t>(list_end_)) != 0 ? errno : 0;
    if (error == 0) error = check_close(list_fd_);
    if (error != 0) fatal_file("write", names_.list_tmp, error);
  }
  if (summary) write_summary(summary_text);
  test_point("written");
  rename_into_place(static_cast<bool>(summary));
}

}  // namespace neocand
