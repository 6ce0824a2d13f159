#include "report_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "fatal.h"
#include "interrupts.h"
#include "line_sort.h"
#include "line_writer.h"
#include "resource_limits.h"
#include "run_parallel.h"
#include "test_points.h"
#include "timings.h"

namespace neocand {

namespace {

// The most threads that write into one file at once (measured: more than
// six to a file gain nothing, they wait for each other).
constexpr unsigned writers_per_file = 6;

// True when names in the text's directory that another user owns cannot
// be replaced or removed by this one: a sticky directory such as /tmp.
bool others_files_are_protected(const std::string& text) {
  std::filesystem::path dir = std::filesystem::path(text).parent_path();
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
  return (st.st_mode & S_ISVTX) != 0 && st.st_uid != ::geteuid() && ::geteuid() != 0;
}

// What may stand at a name the run writes or replaces. `final` names are
// replaced by a rename, which takes a link's place and never follows it;
// temporary names are made new, and what a killed run left there is
// removed as a name. A directory is never the run's to take, nor a FIFO
// or a device where a report goes.
void check_name(const std::string& name, bool final, const input_identities& inputs,
                bool protected_dir) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    fatal_file("create", name, errno);
  }
  if (inputs.holds(st)) fatal_file_because("create", name, "is one of the inputs");
  if (S_ISDIR(st.st_mode)) fatal_file("create", name, EISDIR);
  if (final && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    fatal_file_because("create", name, "not a regular file");
  }
  if (protected_dir && st.st_uid != ::geteuid()) fatal_file("create", name, EPERM);
}

// Opens the regular file at `name` to hold it while its name goes, so
// that its blocks are freed later; -1 when it is anything else or gone.
int hold(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file of no name beside `near`, for the runs of a report; where the
// file system cannot make one, a new file whose name is removed at once.
int unnamed_file_beside(const std::string& near) {
  std::filesystem::path dir = std::filesystem::path(near).parent_path();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::unique_ptr<new_file> named = new_file::attempt(near);
  if (!named) return -1;
  return ::dup(named->fd());  // the name goes with `named`
}

// Closes a copy of fd, which reports the write errors a file system keeps
// for the close, and leaves fd (and its lock) open.
int check_close(int fd) {
  int copy = ::dup(fd);
  if (copy < 0) return errno;
  if (test_result("close", ::close(copy), EIO) != 0) return errno;
  return 0;
}

// Fails the write of `bytes` more into the file `fd` when its file system
// has not the room: before anything is written, with the size needed.
void check_room(int fd, const std::string& name, std::uint64_t bytes) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0) return;
  std::uint64_t free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (bytes <= free_bytes) return;
  fatal_file("write", name, ENOSPC,
             "(the reports need " + std::to_string(bytes) + " more bytes, " +
                 std::to_string(free_bytes) + " are free)");
}

// Runs work(0) for the list and work(1) for the table: side by side, or
// one after the other on a single thread.
void both_reports(unsigned threads, const std::function<void(unsigned)>& work) {
  if (threads > 1) {
    run_parallel(2, work);
  } else {
    work(0);
    work(1);
  }
}

// The share of `threads` that writes the list, by the two reports' sizes;
// the table gets the rest.
std::pair<unsigned, unsigned> shares(unsigned threads, std::uint64_t list, std::uint64_t table) {
  unsigned share = static_cast<unsigned>(std::clamp<std::uint64_t>(
      threads * list / std::max<std::uint64_t>(1, list + table), 1, threads));
  return {std::clamp<unsigned>(share, 1, writers_per_file),
          std::clamp<unsigned>(threads > share ? threads - share : 1, 1, writers_per_file)};
}

// The lines of every writer of one report, sorted into one sequence; none
// when there is not the memory for it (the lines are then all still where
// they were).
std::optional<line_entries> sorted(report_output& r, unsigned threads) {
  std::vector<line_entries*> parts;
  for (auto& lines : r.lines) parts.push_back(&lines->entries());
  try {
    if (test_fault("sort-memory")) throw std::bad_alloc();
    return sort_lines(parts, r.lines[0]->key_offset(), threads);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::size_t default_report_budget() {
  return test_memory_budget(memory_budget());
}

report_files::report_files(const std::string& text_path, const input_identities& inputs,
                           bool with_summary, std::size_t budget, report_keeping keeping)
    : text_(text_path),
      names_(names_for(text_path)),
      with_summary_(with_summary && keeping == report_keeping::written),
      kept_(keeping == report_keeping::written),
      budget_(budget) {
  if (!kept_) return;
  const input_identities& ids = inputs;
  bool protected_dir = others_files_are_protected(text_path);
  std::vector<const report_name*> written = {&names_.list, &names_.table};
  if (with_summary) written.push_back(&names_.summary);
  for (const report_name* r : written) {
    check_name(r->temporary, false, ids, protected_dir);
    check_name(r->final, true, ids, protected_dir);
  }
  for (const std::string& left : names_.leftovers) check_name(left, false, ids, protected_dir);
  lock_.emplace(names_.list.temporary, text_path);
  remove_leftovers();
  freed_.drop_cached_pages({names_.list.final, names_.table.final});
  list_.names = names_.list;
  table_.names = names_.table;
}

// Holding the lock, whatever stands at the other temporary names was left
// by a killed run: each goes by its name, a large file held until the end
// so that freeing its blocks does not stall the run.
void report_files::remove_leftovers() {
  std::vector<const std::string*> left = {&names_.table.temporary, &names_.summary.temporary};
  for (const std::string& name : names_.leftovers) left.push_back(&name);
  for (const std::string* name : left) {
    struct stat st {};
    if (::lstat(name->c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) fatal_file("create", *name, EISDIR);
    int fd = S_ISREG(st.st_mode) ? hold(*name) : -1;
    if (::unlink(name->c_str()) != 0 && errno != ENOENT) {
      int error = errno;
      if (fd >= 0) ::close(fd);
      fatal_file("create", *name, error);
    }
    if (fd >= 0) freed_.keep(fd);
  }
}

report_files::~report_files() {
  // What a run that did not commit made goes: the temporary files by their
  // names (the lock's with it), the runs with their descriptors.
  for (report_output* r : {&list_, &table_}) {
    if (r->runs_fd >= 0) freed_.keep(r->runs_fd);
  }
  table_file_.reset();
  summary_file_.reset();
  lock_.reset();
  freed_.release();
}

void report_files::begin(text_encoding encoding, unsigned writers) {
  encoding_ = encoding;
  share_ = budget_ / std::max(writers, 1u);
  if (kept_) {
    table_file_ = std::make_unique<new_file>(names_.table.temporary);
    if (with_summary_) summary_file_ = std::make_unique<new_file>(names_.summary.temporary);
    list_.fd = lock_->file().fd();
    table_.fd = table_file_->fd();
  }
  table_.first = table_first_line_in(encoding);
  table_.last = table_last_line;
  for (unsigned k = 0; k < writers; ++k) {
    list_.lines.push_back(std::make_unique<line_store>(0));
    table_.lines.push_back(std::make_unique<line_store>(table_row_opening.size()));
    writers_.push_back(std::make_unique<report_writer>(encoding, *list_.lines.back(),
                                                       *table_.lines.back(), kept_));
  }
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

namespace {

// Makes the file of the runs of `r`, once.
void open_runs(report_output& r) {
  if (r.runs_fd >= 0) return;
  r.runs_fd = unnamed_file_beside(r.names.final + ".part");
  if (r.runs_fd < 0) fatal_file("create", r.names.temporary, errno);
}

// Appends the sorted `lines` to the runs of `r` as one run. Returns 0 or
// the errno of the failure.
int append_run(report_output& r, const line_entries& lines, unsigned threads) {
  std::uint64_t bytes = bytes_of(lines);
  if (bytes == 0) return 0;
  int error = write_lines(r.runs_fd, r.runs_end, lines, threads);
  if (error != 0) return error;
  r.runs.push_back(sorted_run{r.runs_end, bytes});
  r.runs_end += bytes;
  return 0;
}

}  // namespace

// What the writers hold goes as one run of each report: `sorted_list` and
// `sorted_table` where their lines could be sorted together, else each
// writer's lines sorted where they are (which takes no memory) as a run of
// its own.
void report_files::append_runs(unsigned threads, std::optional<line_entries>& sorted_list,
                               std::optional<line_entries>& sorted_table) {
  std::uint64_t bytes = 0;
  for (report_output* r : {&list_, &table_}) {
    std::optional<line_entries>& done = r == &list_ ? sorted_list : sorted_table;
    if (done) {
      bytes += bytes_of(*done);
    } else {
      for (auto& lines : r->lines) bytes += bytes_of(lines->entries());
    }
    open_runs(*r);
  }
  check_room(list_.runs_fd, list_.names.temporary, bytes);
  const std::pair<unsigned, unsigned> writers =
      shares(threads, sorted_list ? bytes_of(*sorted_list) : 0,
             sorted_table ? bytes_of(*sorted_table) : 0);
  int errors[2] = {0, 0};
  both_reports(threads, [&](unsigned k) {
    std::optional<line_entries>& lines = k == 0 ? sorted_list : sorted_table;
    if (lines) {
      errors[k] =
          append_run(k == 0 ? list_ : table_, *lines, k == 0 ? writers.first : writers.second);
    }
  });
  if (errors[0] != 0) fatal_file("write", list_.names.temporary, errors[0]);
  if (errors[1] != 0) fatal_file("write", table_.names.temporary, errors[1]);
  for (report_output* r : {&list_, &table_}) {
    if ((r == &list_ ? sorted_list : sorted_table).has_value()) continue;
    for (auto& lines : r->lines) {
      line_entries& entries = lines->entries();
      sort_by_digits(entries.data(), entries.data() + entries.size(), lines->key_offset());
      int error = append_run(*r, entries, threads);
      if (error != 0) fatal_file("write", r->names.temporary, error);
    }
  }
  sorted_list.reset();
  sorted_table.reset();
  for (report_output* r : {&list_, &table_}) {
    for (auto& lines : r->lines) lines->clear();
  }
}

void report_files::spill_writer(unsigned k) {
  report_output* outs[2] = {&list_, &table_};
  line_store* stores[2] = {list_.lines[k].get(), table_.lines[k].get()};
  for (line_store* store : stores) {
    line_entries& entries = store->entries();
    sort_by_digits(entries.data(), entries.data() + entries.size(), store->key_offset());
  }
  {
    std::lock_guard<std::mutex> hold(runs_lock_);
    std::uint64_t bytes = bytes_of(stores[0]->entries()) + bytes_of(stores[1]->entries());
    for (report_output* r : outs) open_runs(*r);
    check_room(list_.runs_fd, list_.names.temporary, bytes);
    for (int j = 0; j < 2; ++j) {
      int error = append_run(*outs[j], stores[j]->entries(), 1);
      if (error != 0) fatal_file("write", outs[j]->names.temporary, error);
    }
  }
  for (line_store* store : stores) store->clear();
  account(k);
}

void report_files::spill(unsigned threads) {
  std::optional<line_entries> sorted_list = sorted(list_, threads);
  std::optional<line_entries> sorted_table = sorted(table_, threads);
  append_runs(threads, sorted_list, sorted_table);
  for (unsigned k = 0; k < writers_.size(); ++k) account(k);
  test_point("spilled");
}

// Reports that fit in memory are written once, sorted, into their
// temporary files: first line, lines, last line. Both files at once, each
// on its share of the threads. Their blocks are not reserved first
// (fallocate): with an earlier run's reports on disk, the file system then
// looks for free blocks while the run waits (measured: the write phase of
// the benchmark's 1.3 GB of reports took 0.35 to 0.97 s with it, 0.32 to
// 0.37 s without, which is what it takes without old reports either way).
void report_files::write_in_memory(unsigned threads, const std::function<void()>& meanwhile) {
  std::optional<line_entries> sorted_list = sorted(list_, threads);
  std::optional<line_entries> sorted_table = sorted(table_, threads);
  test_point("sorted");
  phase_done("sort");
  if (!sorted_list || !sorted_table) {
    // Not the memory to sort them all at once: in runs, then.
    if (meanwhile) meanwhile();
    append_runs(threads, sorted_list, sorted_table);
    merge(threads);
    return;
  }
  std::exception_ptr failed;
  std::thread beside;
  if (meanwhile) {
    try {
      if (test_fault("threads")) throw std::system_error(EAGAIN, std::generic_category());
      beside = std::thread([&] {
        try {
          meanwhile();
        } catch (...) {
          failed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      meanwhile();
    }
  }
  struct joined {
    std::thread& t;
    ~joined() {
      if (t.joinable()) t.join();
    }
  } join_at_end{beside};
  std::uint64_t bytes[2] = {bytes_of(*sorted_list), bytes_of(*sorted_table)};
  const std::pair<unsigned, unsigned> writers = shares(threads, bytes[0], bytes[1]);
  report_output* outs[2] = {&list_, &table_};
  int errors[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    report_output& r = *outs[k];
    r.size = r.first.size() + bytes[k] + r.last.size();
    if (k == 0)
      check_room(r.fd, r.names.temporary,
                 outs[0]->size + table_.first.size() + bytes[1] + table_.last.size());
    errors[k] = write_at(r.fd, 0, r.first.data(), r.first.size());
    if (errors[k] == 0)
      errors[k] = write_at(r.fd, r.size - r.last.size(), r.last.data(), r.last.size());
    if (errors[k] != 0) break;
  }
  if (errors[0] == 0 && errors[1] == 0) {
    both_reports(threads, [&](unsigned k) {
      report_output& r = *outs[k];
      const line_entries& lines = k == 0 ? *sorted_list : *sorted_table;
      errors[k] = write_lines(r.fd, r.first.size(), lines, k == 0 ? writers.first : writers.second);
    });
  }
  for (int k = 0; k < 2; ++k) {
    if (errors[k] != 0) fatal_file("write", outs[k]->names.temporary, errors[k]);
  }
  if (beside.joinable()) beside.join();
  if (failed) std::rethrow_exception(failed);
}

// The runs of both reports merged into their temporary files, at once,
// each on its share of the threads.
void report_files::merge(unsigned threads) {
  report_output* outs[2] = {&list_, &table_};
  std::uint64_t total = 0;
  for (report_output* r : outs) {
    r->size = r->first.size() + r->runs_end + r->last.size();
    total += r->size;
  }
  check_room(list_.fd, list_.names.temporary, total);
  const std::pair<unsigned, unsigned> writers = shares(threads, list_.runs_end, table_.runs_end);
  merge_result merged[2];
  for (int k = 0; k < 2; ++k) {
    report_output& r = *outs[k];
    merged[k].error = write_at(r.fd, 0, r.first.data(), r.first.size());
    if (merged[k].error == 0) {
      merged[k].error = write_at(r.fd, r.size - r.last.size(), r.last.data(), r.last.size());
    }
  }
  both_reports(threads, [&](unsigned k) {
    report_output& r = *outs[k];
    if (merged[k].error != 0 || r.runs.empty()) return;
    merged[k] = merge_runs(r.runs_fd, r.runs, r.fd, r.first.size(),
                           k == 0 ? writers.first : writers.second);
  });
  for (int k = 0; k < 2; ++k) {
    if (merged[k].error == 0) continue;
    if (merged[k].reading) fatal_file("sort", outs[k]->names.temporary, merged[k].error);
    fatal_file("write", outs[k]->names.temporary, merged[k].error);
  }
  // The runs are of no more use; their blocks are freed later.
  for (report_output* r : outs) {
    freed_.keep(r->runs_fd);
    r->runs_fd = -1;
  }
}

void report_files::write_summary(const std::string& text) {
  int fd = summary_file_->fd();
  check_room(fd, names_.summary.temporary, text.size());
  int error = write_at(fd, 0, text.data(), text.size());
  if (error == 0) error = check_close(fd);
  if (error != 0) fatal_file("write", names_.summary.temporary, error);
}

void report_files::write(unsigned threads, const std::function<std::string()>& summary) {
  if (!kept_) {
    if (summary) summary();
    return;
  }
  std::string summary_text;
  std::function<void()> make_summary;
  if (summary) make_summary = [&] { summary_text = summary(); };
  if (list_.runs.empty() && table_.runs.empty()) {
    write_in_memory(threads, make_summary);
  } else {
    if (make_summary) make_summary();
    std::optional<line_entries> sorted_list = sorted(list_, threads);
    std::optional<line_entries> sorted_table = sorted(table_, threads);
    append_runs(threads, sorted_list, sorted_table);
    merge(threads);
  }
  for (report_output* r : {&list_, &table_}) {
    int error = check_close(r->fd);
    if (error != 0) fatal_file("write", r->names.temporary, error);
  }
  if (summary_file_) write_summary(summary_text);
  test_point("written");
}

namespace {

// One final name taken by a new report, and how to give it back.
struct placed {
  enum class how { exchanged, linked, renamed } way;
  const report_name* names;
};

// Renames the temporary name onto the free final one (where the file
// system cannot refuse a name that is taken, onto whatever stands there).
// `fault` names the test fault that fails the report's placing.
void rename_onto_free(const report_name& r, std::string_view fault) {
  if (test_call(fault, EIO, [&] {
        return ::renameat2(AT_FDCWD, r.temporary.c_str(), AT_FDCWD, r.final.c_str(),
                           RENAME_NOREPLACE);
      }) == 0) {
    return;
  }
  if ((errno == EINVAL || errno == ENOSYS) && ::rename(r.temporary.c_str(), r.final.c_str()) == 0) {
    return;
  }
  fatal_file("create", r.final, errno);
}

// Puts this run's file at the temporary name in the place of the final
// one: exchanged with what stood there, which then stands at the temporary
// name, or renamed onto a name that was free.
placed place(const report_name& r, std::string_view fault) {
  struct stat st {};
  if (::lstat(r.final.c_str(), &st) != 0) {
    rename_onto_free(r, fault);
    return {placed::how::renamed, &r};
  }
  if (S_ISDIR(st.st_mode)) fatal_file("create", r.final, EISDIR);
  if (test_call(fault, EIO, [&] {
        return ::renameat2(AT_FDCWD, r.temporary.c_str(), AT_FDCWD, r.final.c_str(),
                           RENAME_EXCHANGE);
      }) == 0) {
    return {placed::how::exchanged, &r};
  }
  if (errno != EINVAL && errno != ENOSYS) fatal_file("create", r.final, errno);
  // A file system that cannot exchange names: renamed over, with no way
  // back.
  if (::rename(r.temporary.c_str(), r.final.c_str()) != 0) fatal_file("create", r.final, errno);
  return {placed::how::renamed, &r};
}

// The list goes last, and its temporary name is the lock's: it stays taken,
// and locked, until the run is done with the other names. The old list,
// locked first, is exchanged with the new one; onto a free name the new
// list is linked. `old_list` is the old list held open, or -1.
placed place_list(const report_name& r, int old_list) {
  const std::string_view fault = "place-list";
  if (old_list >= 0 && ::flock(old_list, LOCK_EX | LOCK_NB) == 0) return place(r, fault);
  struct stat st {};
  if (old_list < 0 && ::lstat(r.final.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fatal_file("create", r.final, EISDIR);
    // A link or anything else but an old list: removed as a name.
    if (::unlink(r.final.c_str()) != 0) fatal_file("create", r.final, errno);
  }
  if (old_list < 0 &&
      test_call(fault, EIO, [&] { return ::link(r.temporary.c_str(), r.final.c_str()); }) == 0) {
    return {placed::how::linked, &r};
  }
  // An old list locked by someone else, or a file system without links.
  if (test_call(fault, EIO, [&] { return ::rename(r.temporary.c_str(), r.final.c_str()); }) != 0) {
    fatal_file("create", r.final, errno);
  }
  return {placed::how::renamed, &r};
}

// Gives back a final name: the old report that was exchanged goes back in
// its place, or the name is freed again.
void put_back(const placed& p) {
  const report_name& r = *p.names;
  switch (p.way) {
    case placed::how::exchanged:
      ::renameat2(AT_FDCWD, r.temporary.c_str(), AT_FDCWD, r.final.c_str(), RENAME_EXCHANGE);
      break;
    case placed::how::linked:
      ::unlink(r.final.c_str());
      break;
    case placed::how::renamed:
      ::rename(r.final.c_str(), r.temporary.c_str());
      break;
  }
}

}  // namespace

void report_files::commit() {
  if (!kept_) return;
  {
    interrupts_held hold_interrupts;
    std::vector<placed> done;
    int old_list = hold(names_.list.final);
    if (old_list >= 0) freed_.keep(old_list);
    try {
      if (summary_file_) done.push_back(place(names_.summary, "place-summary"));
      done.push_back(place(names_.table, "place-table"));
      done.push_back(place_list(names_.list, old_list));
    } catch (...) {
      for (auto p = done.rbegin(); p != done.rend(); ++p) put_back(*p);
      throw;
    }
    // Every final name holds its new report, and the old ones stand at the
    // temporary names: they go from there, the lock's last. The blocks of
    // the large ones are freed later.
    for (const placed& p : done) {
      const std::string& left = p.names->temporary;
      if (p.way == placed::how::exchanged) {
        int fd = hold(left);
        if (fd >= 0) freed_.keep(fd);
      }
      if (p.way != placed::how::renamed) ::unlink(left.c_str());
    }
    if (!summary_file_) {
      // An old summary no longer matches the reports.
      struct stat st {};
      if (::lstat(names_.summary.final.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        int fd = hold(names_.summary.final);
        if (fd >= 0) freed_.keep(fd);
        ::unlink(names_.summary.final.c_str());
      }
    }
    lock_->file().forget_name();
    table_file_->forget_name();
    if (summary_file_) summary_file_->forget_name();
  }
  freed_.release();
  test_point("renamed");
}

}  // namespace neocand
