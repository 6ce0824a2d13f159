// The record's thin layer over SQLite, for the files of this folder only:
// prepared statements whose steps are bounded, the reason of a failure,
// waits that SQLite's busy handler does not make, and transactions. Every
// statement neocand runs on a record goes through a step_bound, so that a
// crafted record cannot hold a run (and the write lock) forever.
#pragma once

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace neocand {

// How long a run waits for another that holds the write lock, which a run
// holds from the end of its scan to the end of its recording: longer than
// the writing of the reports of a text of several gigabytes.
inline constexpr int busy_timeout_ms = 10 * 60 * 1000;

// The bound on the steps of one statement, counted in ticks of the
// progress handler (one every step_tick virtual machine steps). No
// statement neocand runs on a record of its own schema reads a row more
// than a bounded number of times, so its steps grow with the database's
// pages. Measured on a record of 300 texts (48,867 pages, 720,000
// contexts): the most, the contexts through the view with its window,
// took 77.8 million steps, 1,600 a page, about 108 a context; a record
// whose every context is the shortest neocand writes (14 bytes) would
// take about 31,000 a page. A bound of 100,000 steps a page, and never
// under 50 million (seconds at most), is thus reached only by a statement
// that does not end, such as a crafted recursive view.
inline constexpr int step_tick = 1000;
inline constexpr std::uint64_t ticks_per_page = 100;
inline constexpr std::uint64_t least_ticks = 50'000;

// What ends a statement that does not end.
struct step_bound {
  std::uint64_t ticks = 0;
  std::uint64_t limit = least_ticks;
  bool reached = false;
  // A statement begins.
  void start() {
    ticks = 0;
    reached = false;
  }
};

inline int on_progress(void* bound) {
  step_bound& b = *static_cast<step_bound*>(bound);
  if (++b.ticks <= b.limit) return 0;
  b.reached = true;
  return 1;
}

// Runs a statement that gives no rows, on its own bound.
inline int bounded_exec(sqlite3* db, step_bound& bound, const char* sql) {
  bound.start();
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Some of SQLite's waits do not call its busy handler: a change of the
// journal mode, and the rollback of a journal left by a run that was
// killed, both of which need the database for itself alone. Those are
// tried again, for as long as the busy handler would wait.
template <typename F>
int retried_while_busy(F attempt) {
  timespec pause{0, 1'000'000};
  long waited_ns = 0;
  for (;;) {
    int rc = attempt();
    if ((rc & 0xFF) != SQLITE_BUSY || waited_ns >= busy_timeout_ms * 1'000'000L) return rc;
    nanosleep(&pause, nullptr);
    waited_ns += pause.tv_nsec;
    pause.tv_nsec = std::min(pause.tv_nsec * 2, 50'000'000L);
  }
}

// The busy handler of every record's connection: tries again after a
// millisecond, then after two, for busy_timeout_ms in all. A corpus run
// lets the write lock go between its batches for a few milliseconds only
// (see corpus_recording.h), which SQLite's own handler, whose waits grow to
// 100 ms, would seldom meet.
inline int wait_while_busy(void*, int tries) {
  long waited_ms = tries <= 100 ? tries : 100 + 2L * (tries - 100);
  if (waited_ms >= busy_timeout_ms) return 0;
  timespec pause{0, tries < 100 ? 1'000'000L : 2'000'000L};
  nanosleep(&pause, nullptr);
  return 1;
}

// The reason SQLite gives, or the system's when it has one (a missing
// directory, a permission).
inline std::string reason_of(sqlite3* db) {
  if (db == nullptr) return "out of memory";
  if (sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK) {
    return "a symbolic link (the record is opened only under its own name)";
  }
  int error = sqlite3_system_errno(db);
  int code = sqlite3_errcode(db) & 0xFF;
  if (error != 0 && (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_FULL ||
                     code == SQLITE_READONLY || code == SQLITE_PERM)) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
  }
  return sqlite3_errmsg(db);
}

// A prepared statement, finalized with its owner. Columns and parameters
// count from 0 and 1, as in SQLite.
class statement {
 public:
  statement() = default;
  // Its steps, from the first to the reset, are bounded by `bound`.
  statement(sqlite3* db, std::string_view sql, step_bound& bound) : bound_(&bound) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &s_, nullptr) != SQLITE_OK) {
      s_ = nullptr;
    }
  }
  ~statement() { sqlite3_finalize(s_); }
  statement(statement&& o) noexcept : s_(o.s_), bound_(o.bound_), started_(o.started_) {
    o.s_ = nullptr;
  }
  statement& operator=(statement&& o) noexcept {
    std::swap(s_, o.s_);
    std::swap(bound_, o.bound_);
    std::swap(started_, o.started_);
    return *this;
  }
  explicit operator bool() const { return s_ != nullptr; }

  statement& bind(int k, std::string_view text) {
    sqlite3_bind_text64(s_, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  // The text is not copied: it must stay as it is until the next reset.
  statement& bind_static(int k, std::string_view text) {
    sqlite3_bind_text64(s_, k, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
  }
  statement& bind(int k, std::uint64_t n) {
    sqlite3_bind_int64(s_, k, static_cast<sqlite3_int64>(n));
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() {
    if (!started_) {
      bound_->start();
      started_ = true;
    }
    return sqlite3_step(s_);
  }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    started_ = false;
  }
  std::string_view text(int k) {
    const unsigned char* p = sqlite3_column_text(s_, k);
    if (p == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(p),
                            static_cast<std::size_t>(sqlite3_column_bytes(s_, k)));
  }
  std::uint64_t number(int k) {
    sqlite3_int64 n = sqlite3_column_int64(s_, k);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  step_bound* bound_ = nullptr;
  bool started_ = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when it is left by a failure.
class transaction {
 public:
  transaction(sqlite3* db, step_bound& bound, const std::function<void(std::string_view)>& fail)
      : db_(db), bound_(bound), fail_(fail) {
    if (bounded_exec(db_, bound_, "BEGIN IMMEDIATE") != SQLITE_OK) fail_("write");
    open_ = true;
  }
  ~transaction() {
    if (open_) bounded_exec(db_, bound_, "ROLLBACK");
  }
  void commit() {
    if (bounded_exec(db_, bound_, "COMMIT") != SQLITE_OK) fail_("write");
    open_ = false;
  }

 private:
  sqlite3* db_;
  step_bound& bound_;
  const std::function<void(std::string_view)>& fail_;
  bool open_ = false;
};

}  // namespace neocand
