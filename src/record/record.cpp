#include "record.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "encoding.h"
#include "fatal.h"
#include "kinds.h"
#include "record_schema.h"
#include "side_files.h"
#include "test_points.h"

#ifndef NEOCAND_VERSION
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

// record.sql, embedded at build time.
extern const std::string_view record_sql;

namespace {

// How long a run waits for another that holds the write lock, which a run
// holds from the end of its scan to the end of its recording: longer than
// the writing of the reports of a text of several gigabytes.
constexpr int busy_timeout_ms = 10 * 60 * 1000;
// The log is copied into the database once it holds this many pages (4 MB
// of the default page size), as SQLite itself does by default.
constexpr int checkpoint_pages = 1000;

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
constexpr int step_tick = 1000;
constexpr std::uint64_t ticks_per_page = 100;
constexpr std::uint64_t least_ticks = 50'000;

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

int on_progress(void* bound) {
  step_bound& b = *static_cast<step_bound*>(bound);
  if (++b.ticks <= b.limit) return 0;
  b.reached = true;
  return 1;
}

// Runs a statement that gives no rows, on its own bound.
int bounded_exec(sqlite3* db, step_bound& bound, const char* sql) {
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

// Text in UTF-8: as it is when it is valid UTF-8, read as Latin-1
// otherwise.
std::string as_utf8(std::string_view text) {
  utf8_block b = check_utf8(text.data(), text.size(), text.size());
  if (b.first_invalid == no_offset) return std::string(text);
  std::string out;
  append_utf8(text, out);
  return out;
}

std::string to_utf8(std::string_view text, text_encoding encoding) {
  if (encoding == text_encoding::utf8) return std::string(text);
  std::string out;
  append_utf8(text, out);
  return out;
}

// Text in `encoding` appended to `out` in UTF-8.
void append_in_utf8(std::string& out, std::string_view text, text_encoding encoding) {
  if (encoding == text_encoding::utf8) {
    out += text;
  } else {
    append_utf8(text, out);
  }
}

// Text in `encoding` appended to `out` as a JSON string in UTF-8: quotes,
// backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view text, text_encoding encoding) {
  out += '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c >= 0x80 && encoding == text_encoding::latin1) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += ch;
    }
  }
  out += '"';
}

// One context as the record keeps it: [line_number, before, form, after].
struct stored_context {
  std::uint64_t line_number = 0;
  std::string before, form, after;
};

// Reads the JSON array of contexts of an attestation, as
// append_json_string and the contexts' writer make it (and any JSON of
// the same shape); false, with `out` unspecified, on anything else.
bool parse_contexts(std::string_view json, std::vector<stored_context>& out) {
  out.clear();
  std::size_t k = 0;
  auto blank = [&] {
    while (k < json.size() &&
           (json[k] == ' ' || json[k] == '\t' || json[k] == '\n' || json[k] == '\r')) {
      ++k;
    }
  };
  auto take = [&](char c) {
    blank();
    if (k >= json.size() || json[k] != c) return false;
    ++k;
    return true;
  };
  auto hex4 = [&](std::uint32_t& v) {
    if (k + 4 > json.size()) return false;
    v = 0;
    for (int n = 0; n < 4; ++n) {
      char c = json[k++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  };
  auto string = [&](std::string& to) {
    if (!take('"')) return false;
    to.clear();
    for (;;) {
      if (k >= json.size()) return false;
      char c = json[k++];
      if (c == '"') return true;
      if (c != '\\') {
        to += c;
        continue;
      }
      if (k >= json.size()) return false;
      char e = json[k++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          to += e;
          break;
        case 'b':
          to += '\b';
          break;
        case 'f':
          to += '\f';
          break;
        case 'n':
          to += '\n';
          break;
        case 'r':
          to += '\r';
          break;
        case 't':
          to += '\t';
          break;
        case 'u': {
          std::uint32_t v = 0;
          // Characters outside the first plane are written as they are.
          if (!hex4(v) || (v >= 0xD800 && v <= 0xDFFF)) return false;
          if (v < 0x80) {
            to += static_cast<char>(v);
          } else if (v < 0x800) {
            to += static_cast<char>(0xC0 | (v >> 6));
            to += static_cast<char>(0x80 | (v & 0x3F));
          } else {
            to += static_cast<char>(0xE0 | (v >> 12));
            to += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            to += static_cast<char>(0x80 | (v & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
  };
  if (!take('[')) return false;
  blank();
  if (k < json.size() && json[k] == ']') {
    ++k;
  } else {
    do {
      stored_context& c = out.emplace_back();
      if (!take('[')) return false;
      blank();
      std::size_t digits = 0;
      while (k < json.size() && json[k] >= '0' && json[k] <= '9' && digits < 18) {
        c.line_number = c.line_number * 10 + static_cast<std::uint64_t>(json[k++] - '0');
        ++digits;
      }
      if (digits == 0 || !take(',') || !string(c.before) || !take(',') || !string(c.form) ||
          !take(',') || !string(c.after) || !take(']')) {
        return false;
      }
    } while (take(','));
    if (!take(']')) return false;
  }
  blank();
  return k == json.size();
}

// Where the line of an occurrence is cut: before is [from, start), the
// form [start, end), after [end, to).
struct cut_bounds {
  std::size_t from, start, end, to;
};
cut_bounds bounds_of(std::string_view line, std::size_t start, std::size_t end,
                     text_encoding encoding) {
  end = std::min(end, line.size());
  start = std::min(start, end);
  std::size_t from = start;
  std::size_t to = end;
  if (encoding == text_encoding::utf8) {
    auto continuation = [&line](std::size_t k) {
      return (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80;
    };
    // Back over context_side_chars lead bytes, and on over as many
    // characters, each to its end.
    for (std::size_t chars = 0; from > 0 && chars < context_side_chars; ++chars) {
      do --from;
      while (from > 0 && continuation(from));
    }
    for (std::size_t chars = 0; to < line.size() && chars < context_side_chars; ++chars) {
      do ++to;
      while (to < line.size() && continuation(to));
    }
  } else {
    from = start > context_side_chars ? start - context_side_chars : 0;
    to = std::min(line.size(), end + context_side_chars);
  }
  return {from, start, end, to};
}

std::string latin1_of(std::string_view utf8) {
  std::string out;
  if (!utf8_to_latin1(utf8, out)) return std::string(utf8);
  return out;
}

// The reason SQLite gives, or the system's when it has one (a missing
// directory, a permission).
std::string reason_of(sqlite3* db) {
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

}  // namespace

struct record::connection {
  sqlite3* db = nullptr;
  std::string path;
  step_bound bound;
  statement delete_attestations, delete_text, insert_text, insert_attestation;

  // A text's transaction, begun and not yet committed.
  bool text_open = false;
  // The pages in the log after this connection's last commit; -1 before
  // its first.
  int log_pages = -1;
  // Whether the page cache is the one for texts recorded at once.
  bool large_cache = false;

  ~connection() {
    if (text_open) bounded_exec(db, bound, "ROLLBACK");
    for (statement* s : {&delete_attestations, &delete_text, &insert_text, &insert_attestation}) {
      *s = statement();
    }
    sqlite3_close_v2(db);
  }

  // A side file the guard refused, or a statement stopped at its bound,
  // is what failed, whatever SQLite made of it.
  [[noreturn]] void fail(std::string_view what) { fail_because(what, reason_of(db)); }
  [[noreturn]] void fail_because(std::string_view what, const std::string& why) {
    if (std::optional<side_file_refusal> r = take_side_file_refusal()) refuse(what, *r);
    if (bound.reached) {
      fatal_file_because(what, path, "a query did not end; the record is left as it was");
    }
    fatal_file_because(what, path, why);
  }
  // The side file is named as the record is: SQLite names it from the
  // record's full path.
  [[noreturn]] void refuse(std::string_view what, const side_file_refusal& r) {
    std::string shown = r.path;
    const char* full = sqlite3_db_filename(db, "main");
    std::size_t n = full == nullptr ? 0 : std::strlen(full);
    if (n > 0 && shown.compare(0, n, full) == 0) shown = path + shown.substr(n);
    fatal_file_about(what, path, shown, r.reason + "; the record is left as it was");
  }
  // Fails when the guard refused a side file that SQLite went on without
  // (a stale journal it could not remove).
  void check_side_files(std::string_view what) {
    if (std::optional<side_file_refusal> r = take_side_file_refusal()) refuse(what, *r);
  }

  // Runs statements that give no rows, tried again while another run holds
  // the database.
  void exec(const char* sql, std::string_view what) {
    if (retried_while_busy([&] { return bounded_exec(db, bound, sql); }) != SQLITE_OK) fail(what);
  }

  statement prepare(std::string_view sql, std::string_view what) {
    statement s(db, sql, bound);
    if (!s) fail(what);
    return s;
  }

  // One row of a statement that gives one integer.
  std::uint64_t number_of(const char* sql, std::string_view what) {
    statement s = prepare(sql, what);
    int rc = retried_while_busy([&] {
      s.reset();
      return s.step();
    });
    if (rc != SQLITE_ROW) fail(what);
    return s.number(0);
  }

  // Runs a statement that gives no rows; the reason of a failure is taken
  // before the reset, which may change it.
  void run(statement& s, std::string_view what) {
    int rc = s.step();
    if (rc != SQLITE_DONE) {
      std::string why = reason_of(db);
      s.reset();
      fail_because(what, why);
    }
    s.reset();
  }

  // The bound of each statement from here on, from the database's size.
  void set_bound(std::string_view what, std::uint64_t more_pages = 0) {
    std::uint64_t pages = number_of("PRAGMA main.page_count", what) + more_pages;
    bound.limit = std::max(least_ticks, pages * ticks_per_page);
    // For the tests: no statement ends within its bound.
    if (test_fault("record-step-bound")) {
      bound.limit = 0;
      sqlite3_progress_handler(db, 1, on_progress, &bound);
    }
  }
};

namespace {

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

// The record a merge writes into: never made, and opened by its URI, which
// lets the records it reads be attached read-only by theirs.
int open_existing(const std::string& path, sqlite3** db) {
  return sqlite3_open_v2(uri_of_record(path, "rw").c_str(), db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, nullptr);
}

}  // namespace

record::record(const std::string& path, record_open how)
    : path_(path), db_(std::make_unique<connection>()) {
  guard_side_files();
  // What an earlier record of this thread met is no concern of this one.
  take_side_file_refusal();
  connection& c = *db_;
  c.path = path;
  int rc = how == record_open::existing
               ? open_existing(path, &c.db)
               : sqlite3_open_v2(path.c_str(), &c.db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
  if (rc != SQLITE_OK) c.fail("open");
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, busy_timeout_ms);
  sqlite3_progress_handler(c.db, step_tick, on_progress, &c.bound);
  if (sqlite3_db_readonly(c.db, "main") == 1) {
    fatal_file_because("write", path, "attempt to write a readonly database");
  }

  // Another database is left exactly as it is: it is looked at before
  // anything is written.
  auto check = [&] {
    // In one statement, so in one snapshot: another run may make it
    // between two.
    statement s = c.prepare(
        "SELECT a.application_id, v.user_version, (SELECT count(*) FROM sqlite_schema) "
        "FROM pragma_application_id AS a, pragma_user_version AS v",
        "open");
    int rc = retried_while_busy([&] {
      s.reset();
      return s.step();
    });
    if (rc != SQLITE_ROW) c.fail("open");
    std::uint64_t id = s.number(0);
    std::uint64_t version = s.number(1);
    std::uint64_t objects = s.number(2);
    if (id == 0 && version == 0 && objects == 0) return true;
    if (id != static_cast<std::uint64_t>(record_application_id)) {
      fatal_file_because("open", path, "not a neocand record");
    }
    if (version != static_cast<std::uint64_t>(record_version)) {
      fatal_file_because("open", path,
                         "a neocand record of version " + std::to_string(version) +
                             ", which this neocand (version " NEOCAND_VERSION
                             ") does not write: it writes version " +
                             std::to_string(record_version));
    }
    return false;
  };
  bool fresh = check();
  if (fresh && how == record_open::existing) {
    fatal_file_because("open", path, "not a neocand record");
  }
  if (fresh) {
    const char* full = sqlite3_db_filename(c.db, "main");
    if (full != nullptr && full[0] != '\0') {
      if (std::optional<side_file_refusal> r = side_file_refusal_at(full)) c.refuse("open", *r);
    }
    // Made in one transaction of the rollback journal, which the runs that
    // make it at the same time wait for each other to take: in WAL mode
    // from the start, two of them could each write a schema into a file
    // that the other still sees empty.
    std::function<void(std::string_view)> fail = [&c](std::string_view) { c.fail("open"); };
    transaction t(c.db, c.bound, fail);
    // Another run may have made it meanwhile.
    if (check()) {
      std::string sql(record_sql);
      c.exec(sql.c_str(), "open");
    } else {
      check_record_schema(c.db, "main", path);
    }
    t.commit();
    // WAL mode is kept in the file; it cannot be set inside a transaction,
    // and another run may have set it already.
    c.exec("PRAGMA journal_mode = WAL", "open");
  } else {
    check_record_schema(c.db, "main", path);
  }
  c.check_side_files("open");
  c.exec("PRAGMA synchronous = NORMAL", "open");
  // The log is copied into the database when the next text is recorded,
  // beside the writing of that text's reports, instead of at this text's
  // commit or at the close, after its reports (measured: 56 to 89 ms on the
  // benchmark corpus, of a commit that took 6 to 14 ms without it).
  c.exec("PRAGMA wal_autocheckpoint = 0", "open");
  sqlite3_wal_hook(
      c.db,
      [](void* to, sqlite3*, const char*, int pages) {
        static_cast<connection*>(to)->log_pages = pages;
        return SQLITE_OK;
      },
      &c);
  // A small page cache: a text's rows go into the log while they are
  // written, beside the reports, and the commit after them has little left
  // to write.
  c.exec("PRAGMA cache_size = -512", "open");
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  c.exec("PRAGMA foreign_keys = OFF", "open");
  c.set_bound("open");

  c.delete_attestations = c.prepare("DELETE FROM attestations WHERE path = ?1", "open");
  c.delete_text = c.prepare("DELETE FROM texts WHERE path = ?1", "open");
  c.insert_text = c.prepare(
      "INSERT INTO texts (path, source, date, bytes, lines, encoding, occurrences, candidates, "
      "recorded_at, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      "open");
  c.insert_attestation = c.prepare(
      "INSERT INTO attestations (path, candidate, count, capitalized, capitalized_inside, "
      "code_like, foreign_word, forms, form_counts, near, kind, first_line_number, first_line, "
      "contexts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      "open");
}

record::~record() = default;

sqlite3* record::handle() {
  return db_->db;
}

void record::start_statement(std::uint64_t more_pages) {
  connection& c = *db_;
  c.set_bound("read", more_pages);
  c.bound.start();
}

std::string record_failure_reason(sqlite3* db) {
  return reason_of(db);
}

std::string uri_of_record(const std::string& path, std::string_view mode) {
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(path, error);
  std::string absolute = error ? path : whole.string();
  std::string uri = "file:";
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : absolute) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/").find(ch) != std::string_view::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  uri += "?mode=";
  uri += mode;
  return uri;
}

void record::add_text(const text_facts& facts, const text_summary& summary) {
  connection& c = *db_;
  if (!c.large_cache) {
    // Texts recorded one after the other, with no reports written beside:
    // the pages they share (the index by candidate above all) stay in
    // memory from one text to the next instead of being read again for
    // each (measured on 253 texts of 200 lines: 77,000 reads of a page,
    // and 13,000 so).
    c.exec("PRAGMA cache_size = -65536", "write");
    c.large_cache = true;
  }
  begin_text(facts, summary);
  commit_text();
}

void record::commit_text() {
  connection& c = *db_;
  if (bounded_exec(c.db, c.bound, "COMMIT") != SQLITE_OK) c.fail("write");
  c.text_open = false;
  test_point("recorded");
}

std::uint64_t record::data_version() {
  return db_->number_of("PRAGMA data_version", "read");
}

void record::begin_text(const text_facts& facts, const text_summary& summary) {
  connection& c = *db_;
  text_encoding encoding = summary.encoding;
  std::uint64_t occurrences = 0;
  for (const summary_entry& e : summary.entries) occurrences += e.count;
  // In the order of the key, so that the rows go to the end of the table's
  // tree instead of all over it.
  std::vector<std::pair<std::string, const summary_entry*>> order;
  order.reserve(summary.entries.size());
  for (const summary_entry& e : summary.entries) {
    order.emplace_back(to_utf8(e.candidate, encoding), &e);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  // What earlier recordings left in the log goes into the database first
  // (as much of it as no reader holds back; it never waits): before the
  // first text of the connection, then once the log has grown past a few
  // megabytes, rather than before each text of a corpus run: each copy
  // flushes the database to the disk.
  c.set_bound("write");
  if (c.log_pages < 0 || c.log_pages >= checkpoint_pages) {
    int checkpoint =
        sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy: another connection is copying it.
    if (checkpoint != SQLITE_OK && (checkpoint & 0xFF) != SQLITE_BUSY) c.fail("write");
  }
  if (bounded_exec(c.db, c.bound, "BEGIN IMMEDIATE") != SQLITE_OK) c.fail("write");
  c.text_open = true;
  test_point("record-begun");
  for (statement* s : {&c.delete_attestations, &c.delete_text}) {
    s->bind(1, facts.path);
    c.run(*s, "write");
  }
  c.insert_text.bind(1, facts.path)
      .bind(2, facts.source)
      .bind(3, facts.date)
      .bind(4, facts.bytes)
      .bind(5, summary.lines)
      .bind(6, encoding == text_encoding::utf8 ? "UTF-8" : "Latin-1")
      .bind(7, occurrences)
      .bind(8, static_cast<std::uint64_t>(summary.entries.size()))
      .bind(9, facts.recorded_at.empty() ? utc_now() : facts.recorded_at)
      .bind(10, NEOCAND_VERSION);
  c.run(c.insert_text, "write");

  // The row's texts, bound without a copy, in buffers that each row
  // reuses.
  std::string forms, counts, near, first_line, contexts;
  char digits[24];
  auto append_number = [&digits](std::string& out, std::uint64_t n) {
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  for (const auto& [candidate, entry] : order) {
    const summary_entry& e = *entry;
    forms.clear();
    counts.clear();
    for (std::size_t k = 0; k < e.forms.size(); ++k) {
      if (k > 0) {
        forms += ' ';
        counts += ' ';
      }
      append_in_utf8(forms, e.forms[k], encoding);
      append_number(counts, k < e.form_counts.size() ? e.form_counts[k] : 0);
    }
    near.clear();
    append_in_utf8(near, e.near, encoding);
    first_line.clear();
    contexts = "[";
    std::size_t kept = std::min(e.contexts.size(), max_contexts);
    for (std::size_t k = 0; k < kept; ++k) {
      const summary_context& context = e.contexts[k];
      std::string_view line = context.line ? std::string_view(*context.line) : std::string_view();
      if (k == 0) {
        append_in_utf8(first_line, line, encoding);
        for (char& ch : first_line) {
          if (ch == '\t' || ch == '\r') ch = ' ';
        }
      }
      cut_bounds b = bounds_of(line, context.start, context.end, encoding);
      if (k > 0) contexts += ',';
      contexts += '[';
      append_number(contexts, context.line_number);
      contexts += ',';
      append_json_string(contexts, line.substr(b.from, b.start - b.from), encoding);
      contexts += ',';
      append_json_string(contexts, line.substr(b.start, b.end - b.start), encoding);
      contexts += ',';
      append_json_string(contexts, line.substr(b.end, b.to - b.end), encoding);
      contexts += ']';
    }
    contexts += ']';
    c.insert_attestation.bind_static(1, facts.path)
        .bind_static(2, candidate)
        .bind(3, e.count)
        .bind(4, e.capitalized)
        .bind(5, e.capitalized_inside)
        .bind(6, e.code_like)
        .bind(7, std::uint64_t{e.foreign ? 1u : 0u})
        .bind_static(8, forms)
        .bind_static(9, counts)
        .bind_static(10, near)
        .bind_static(11, e.kind)
        .bind(12, kept > 0 ? e.contexts.front().line_number : 0)
        .bind_static(13, first_line)
        .bind_static(14, contexts);
    c.run(c.insert_attestation, "write");
  }
  test_point("record-written");
}

// The contexts of each candidate of `result`: every text's first
// occurrence before any second one, earlier texts first (by date, then
// path), at most corpus_max_contexts. Read here from each attestation's
// JSON rather than through the view and its window, which parses each
// context again for each of its fields (measured on the benchmark corpus
// recorded with --corpus, 64,370 contexts: the query alone took 0.41 s,
// and the recording after the reports 0.60 s through it, 0.27 s so).
// False when an attestation's contexts are not of the shape it reads.
bool record::contexts_of(std::vector<corpus_candidate>& result) {
  connection& c = *db_;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t k = 0; k < result.size(); ++k) index.emplace(result[k].candidate, k);
  struct pick {
    std::size_t occurrence;
    corpus_context context;
    bool before(const pick& o) const {
      if (occurrence != o.occurrence) return occurrence < o.occurrence;
      if (context.date != o.context.date) return context.date < o.context.date;
      return context.path < o.context.path;
    }
  };
  auto in_order = [](const pick& a, const pick& b) { return a.before(b); };
  std::vector<std::vector<pick>> picks(result.size());
  std::vector<stored_context> stored;
  statement xs = c.prepare(
      "SELECT a.candidate, a.path, t.source, t.date, a.contexts "
      "FROM attestations AS a JOIN texts AS t ON t.path = a.path",
      "read");
  int rc;
  while ((rc = xs.step()) == SQLITE_ROW) {
    auto at = index.find(xs.text(0));
    if (at == index.end()) continue;
    if (!parse_contexts(xs.text(4), stored)) return false;
    std::vector<pick>& p = picks[at->second];
    for (std::size_t k = 0; k < stored.size(); ++k) {
      pick& n = p.emplace_back();
      n.occurrence = k;
      n.context.source = xs.text(2);
      n.context.date = xs.text(3);
      n.context.path = xs.text(1);
      n.context.line_number = stored[k].line_number;
      n.context.before = std::move(stored[k].before);
      n.context.form = std::move(stored[k].form);
      n.context.after = std::move(stored[k].after);
    }
    // Only the first few are kept of a candidate of many texts.
    if (p.size() > 4 * corpus_max_contexts) {
      std::nth_element(p.begin(), p.begin() + corpus_max_contexts, p.end(), in_order);
      p.resize(corpus_max_contexts);
    }
  }
  if (rc != SQLITE_DONE) c.fail("read");
  for (std::size_t k = 0; k < result.size(); ++k) {
    std::vector<pick>& p = picks[k];
    std::sort(p.begin(), p.end(), in_order);
    if (p.size() > corpus_max_contexts) p.resize(corpus_max_contexts);
    for (pick& n : p) result[k].contexts.push_back(std::move(n.context));
  }
  return true;
}

// The same through the view, for contexts of any other shape.
void record::contexts_through_sql(std::vector<corpus_candidate>& result) {
  connection& c = *db_;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t k = 0; k < result.size(); ++k) {
    result[k].contexts.clear();
    index.emplace(result[k].candidate, k);
  }
  int rc;
  // Every text's first occurrence before any second one, earlier texts
  // first.
  statement xs = c.prepare(
      "SELECT candidate, source, date, path, line_number, before, form, after FROM ("
      " SELECT x.*, t.source AS source, t.date AS date,"
      "  row_number() OVER (PARTITION BY x.candidate ORDER BY x.occurrence, t.date, x.path)"
      "   AS rank"
      " FROM contexts AS x JOIN texts AS t ON t.path = x.path) "
      "WHERE rank <= ?1 ORDER BY candidate, rank",
      "read");
  xs.bind(1, std::uint64_t{corpus_max_contexts});
  while ((rc = xs.step()) == SQLITE_ROW) {
    auto at = index.find(std::string(xs.text(0)));
    if (at == index.end()) continue;
    corpus_context& x = result[at->second].contexts.emplace_back();
    x.source = xs.text(1);
    x.date = xs.text(2);
    x.path = xs.text(3);
    x.line_number = xs.number(4);
    x.before = xs.text(5);
    x.form = xs.text(6);
    x.after = xs.text(7);
  }
  if (rc != SQLITE_DONE) c.fail("read");
}

std::vector<corpus_candidate> record::candidates(bool with_contexts) {
  connection& c = *db_;
  // With the rows of a text begun on this connection.
  c.set_bound("read");
  // The texts first, then the attestations in the order they are stored,
  // summed here: one pass over each table and no sort in SQLite (measured:
  // 80 ms for the benchmark corpus's 6437 candidates through SQL's GROUP BY
  // and joins, against ...).
  struct text_row {
    std::size_t source;  // the source's number
    std::string dated;   // date || path, which orders by date, then path
  };
  std::unordered_map<std::string, text_row> texts;
  std::unordered_map<std::string, std::size_t> sources;
  statement ts = c.prepare("SELECT path, source, date FROM texts", "read");
  int rc;
  while ((rc = ts.step()) == SQLITE_ROW) {
    std::string path(ts.text(0));
    std::size_t source = sources.emplace(std::string(ts.text(1)), sources.size()).first->second;
    texts.emplace(path, text_row{source, std::string(ts.text(2)) + path});
  }
  if (rc != SQLITE_DONE) c.fail("read");

  struct tally {
    corpus_candidate c;
    std::unordered_map<std::string, std::uint64_t> forms;
    std::vector<std::size_t> sources;
    std::string first_at, last_at;
  };
  std::vector<tally> all;
  std::unordered_map<std::string, std::size_t> index;
  statement as = c.prepare(
      "SELECT candidate, path, count, capitalized, capitalized_inside, code_like, foreign_word, "
      "forms, form_counts, near, first_line_number, first_line FROM attestations",
      "read");
  while ((rc = as.step()) == SQLITE_ROW) {
    auto text = texts.find(std::string(as.text(1)));
    if (text == texts.end()) continue;
    const std::string& dated = text->second.dated;
    auto [at, added] = index.emplace(std::string(as.text(0)), all.size());
    if (added) {
      all.emplace_back().c.candidate = as.text(0);
    }
    tally& t = all[at->second];
    corpus_candidate& k = t.c;
    k.count += as.number(2);
    k.capitalized += as.number(3);
    k.capitalized_inside += as.number(4);
    k.code_like += as.number(5);
    k.foreign = k.foreign || as.number(6) != 0;
    ++k.texts;
    if (std::find(t.sources.begin(), t.sources.end(), text->second.source) == t.sources.end()) {
      t.sources.push_back(text->second.source);
    }
    // The forms with their counts, both separated by spaces.
    std::string_view forms = as.text(7);
    std::string_view counts = as.text(8);
    while (!forms.empty()) {
      std::size_t f = forms.find(' ');
      std::size_t n = counts.find(' ');
      std::uint64_t count = 0;
      for (char d : counts.substr(0, n)) count = count * 10 + static_cast<std::uint64_t>(d - '0');
      t.forms[std::string(forms.substr(0, f))] += count;
      forms = f == std::string_view::npos ? std::string_view() : forms.substr(f + 1);
      counts = n == std::string_view::npos ? std::string_view() : counts.substr(n + 1);
    }
    std::string_view date = std::string_view(dated).substr(0, 10);
    if (added || dated < t.first_at) {
      t.first_at = dated;
      k.first_date = date;
      k.first_path = as.text(1);
      k.first_line_number = as.number(10);
      k.first_line = as.text(11);
    }
    if (added || dated > t.last_at) {
      t.last_at = dated;
      k.last_date = date;
      k.near = as.text(9);
    }
  }
  if (rc != SQLITE_DONE) c.fail("read");

  std::vector<corpus_candidate> result;
  result.reserve(all.size());
  for (tally& t : all) {
    corpus_candidate& k = t.c;
    k.sources = t.sources.size();
    std::vector<std::pair<std::string, std::uint64_t>> forms(t.forms.begin(), t.forms.end());
    std::sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (auto& f : forms) k.forms.push_back(std::move(f.first));
    std::string candidate = latin1_of(k.candidate);
    std::string near = latin1_of(k.near);
    kind_evidence evidence;
    evidence.candidate = candidate;
    evidence.count = k.count;
    evidence.capitalized = k.capitalized;
    evidence.capitalized_inside = k.capitalized_inside;
    evidence.code_like = k.code_like;
    evidence.foreign = k.foreign;
    evidence.near = near;
    k.kind = kind_of(evidence);
    result.push_back(std::move(k));
  }
  std::sort(result.begin(), result.end(), [](const corpus_candidate& a, const corpus_candidate& b) {
    return a.count != b.count ? a.count > b.count : a.candidate < b.candidate;
  });

  if (with_contexts && !contexts_of(result)) contexts_through_sql(result);
  return result;
}

void record::while_locked(const std::function<void()>& fn) {
  connection& c = *db_;
  std::function<void(std::string_view)> fail = [&c](std::string_view what) { c.fail(what); };
  transaction t(c.db, c.bound, fail);
  fn();
  t.commit();
}

context_cut cut_context(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  cut_bounds b = bounds_of(line, c.start, c.end, encoding);
  context_cut cut;
  cut.before = to_utf8(line.substr(b.from, b.start - b.from), encoding);
  cut.form = to_utf8(line.substr(b.start, b.end - b.start), encoding);
  cut.after = to_utf8(line.substr(b.end, b.to - b.end), encoding);
  return cut;
}

std::string utc_now() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return std::string(text, n);
}

bool is_calendar_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[k] < '0' || date[k] > '9') return false;
  }
  auto number = [&date](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (date[k] - '0');
    return v;
  };
  int year = number(0, 4);
  int month = number(5, 2);
  int day = number(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

text_facts facts_of_text(const std::string& text_path, const std::string& source,
                         const std::string& date) {
  text_facts f;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text_path.c_str(), nullptr),
                                                   &std::free);
  if (!real) fatal_file("open", text_path, errno);
  struct stat st {};
  if (::stat(real.get(), &st) != 0) fatal_file("open", text_path, errno);
  f.path = as_utf8(real.get());
  f.bytes = static_cast<std::uint64_t>(st.st_size);
  if (!source.empty()) {
    f.source = as_utf8(source);
  } else {
    f.source = as_utf8(std::filesystem::path(real.get()).parent_path().filename().string());
  }
  if (!date.empty()) {
    f.date = date;
  } else {
    f.date = utc_date(st.st_mtim.tv_sec);
    if (f.date.empty()) {
      fatal_file_because("read", text_path, "its date is out of range; give one with --date");
    }
  }
  return f;
}

std::string utc_date(std::int64_t seconds) {
  std::tm t{};
  std::time_t when = static_cast<std::time_t>(seconds);
  // gmtime_r fails when the year does not fit an int.
  if (gmtime_r(&when, &t) == nullptr) return {};
  long long year = 1900LL + t.tm_year;
  if (year < 1 || year > 9999) return {};
  // The year in four digits, as %Y would not write those before 1000.
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, t.tm_mon + 1, t.tm_mday);
  return text;
}

}  // namespace neocand
