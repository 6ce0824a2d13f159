/*
 * Keeps the summaries of texts in an SQLite database and reads them back as totals over the texts.
 * The constructor checks that the file is a record, or makes it one, and prepares the statements
 * that add_text reuses. add_text replaces the rows of one text in a single transaction;
 * candidates() groups the rows of all texts by candidate. Text is converted to UTF-8 on its way
 * in, and a failed step ends in an error that names the path and SQLite's or the system's reason.
 */
#include "record.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "encoding.h"
#include "fatal.h"
#include "kinds.h"
#include "test_points.h"

#ifndef NEOCAND_VERSION
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

// record.sql, embedded at build time.
extern const std::string_view record_sql;

namespace {

// record.sql's application_id: "neoc".
constexpr int neocand_application_id = 0x6E656F63;

// How long a run waits for another that holds the write lock.
constexpr int busy_timeout_ms = 60000;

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

std::string latin1_of(std::string_view utf8) {
  std::string out;
  // Where the conversion refuses the text, its UTF-8 bytes are returned unchanged and the partial
  // output is dropped.
  if (!utf8_to_latin1(utf8, out)) return std::string(utf8);
  return out;
}

// A line as the summary writes it: tabs and carriage returns as spaces.
std::string flattened(std::string line) {
  for (char& c : line) {
    if (c == '\t' || c == '\r') c = ' ';
  }
  return line;
}

// The reason SQLite gives, or the system's when it has one (a missing
// directory, a permission).
std::string reason_of(sqlite3* db) {
  // sqlite3_open_v2 leaves the handle null only when it could not allocate it.
  if (db == nullptr) return "out of memory";
  if (sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK) {
    return "a symbolic link (the record is opened only under its own name)";
  }
  int error = sqlite3_system_errno(db);
  // The low byte is the primary code, which drops the detail of an extended one: 266, a failed
  // read, becomes 10, SQLITE_IOERR. The system's error number is used just for codes with a cause
  // in the system, as it says nothing about the others.
  int code = sqlite3_errcode(db) & 0xFF;
  if (error != 0 && (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_FULL ||
                     code == SQLITE_READONLY || code == SQLITE_PERM)) {
    char buffer[256];
    // This is the strerror_r that returns the message, which need not lie in buffer.
    return strerror_r(error, buffer, sizeof buffer);
  }
  return sqlite3_errmsg(db);
}

// A prepared statement, finalized with its owner. Columns and parameters
// count from 0 and 1, as in SQLite.
class statement {
 public:
  statement() = default;
  statement(sqlite3* db, std::string_view sql) {
    // A failed prepare leaves the statement empty, which operator bool shows; the reason stays
    // with the connection, where connection::prepare() reads it.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &s_, nullptr) != SQLITE_OK) {
      s_ = nullptr;
    }
  }
  ~statement() { sqlite3_finalize(s_); }
  statement(statement&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  statement& operator=(statement&& o) noexcept {
    // The swap leaves the former statement to the source, whose destructor finalizes it.
    std::swap(s_, o.s_);
    return *this;
  }
  explicit operator bool() const { return s_ != nullptr; }

  statement& bind(int k, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call. add_text relies on it: it binds
    // temporary strings that are gone before the statement runs.
    sqlite3_bind_text64(s_, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  statement& bind(int k, std::uint64_t n) {
    sqlite3_bind_int64(s_, k, static_cast<sqlite3_int64>(n));
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return sqlite3_step(s_); }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::string_view text(int k) {
    // The text is asked for before its size, so that the size is that of the UTF-8 form. The view
    // points into SQLite's memory and ends with the next step or reset, so callers copy it. NULL
    // gives an empty view.
    const unsigned char* p = sqlite3_column_text(s_, k);
    if (p == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(p),
                            static_cast<std::size_t>(sqlite3_column_bytes(s_, k)));
  }
  std::uint64_t number(int k) {
    sqlite3_int64 n = sqlite3_column_int64(s_, k);
    // NULL reads as 0, and a negative number is raised to 0 so that the cast cannot turn it into a
    // huge count.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace

struct record::connection {
  sqlite3* db = nullptr;
  std::string path;
  statement delete_contexts, delete_forms, delete_attestations, delete_text;
  statement insert_text, insert_attestation, insert_form, insert_context;

  // This body runs before the statement members are destroyed, while they are still prepared.
  // sqlite3_close_v2 accepts that and frees the connection with the last of them; sqlite3_close
  // would refuse.
  ~connection() { sqlite3_close_v2(db); }

  [[noreturn]] void fail(std::string_view what) { fatal_file_because(what, path, reason_of(db)); }

  void exec(const char* sql, std::string_view what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
  }

  statement prepare(std::string_view sql, std::string_view what) {
    statement s(db, sql);
    if (!s) fail(what);
    return s;
  }

  // One row of a statement that gives one integer.
  std::uint64_t number_of(const char* sql, std::string_view what) {
    statement s = prepare(sql, what);
    if (s.step() != SQLITE_ROW) fail(what);
    return s.number(0);
  }

  // Runs a statement that gives no rows; the reason of a failure is taken
  // before the reset, which may change it.
  void run(statement& s, std::string_view what) {
    int rc = s.step();
    if (rc != SQLITE_DONE) {
      std::string why = reason_of(db);
      s.reset();
      fatal_file_because(what, path, why);
    }
    s.reset();
  }
};

namespace {

// BEGIN IMMEDIATE ... COMMIT, rolled back when it is left by a failure.
class transaction {
 public:
  // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout, so a run does not
  // read first and then find the lock held. `fail` is kept by reference: pass a named
  // std::function that outlives the transaction, since a lambda given directly would become a
  // temporary that dies at once.
  transaction(sqlite3* db, const std::function<void(std::string_view)>& fail)
      : db_(db), fail_(fail) {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail_("write");
    }
    open_ = true;
  }
  ~transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    // When COMMIT fails, open_ is still true, so the destructor rolls back.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail_("write");
    open_ = false;
  }

 private:
  sqlite3* db_;
  const std::function<void(std::string_view)>& fail_;
  bool open_ = false;
};

}  // namespace

record::record(const std::string& path) : path_(path), db_(std::make_unique<connection>()) {
  connection& c = *db_;
  c.path = path;
  int rc =
      sqlite3_open_v2(path.c_str(), &c.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // Even a failed open normally leaves a handle, from which fail() reads the reason; the
  // connection's destructor closes it.
  if (rc != SQLITE_OK) c.fail("open");
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, busy_timeout_ms);
  // SQLite falls back to reading alone when the file may not be written, and the open succeeds all
  // the same, so this has to be asked.
  if (sqlite3_db_readonly(c.db, "main") == 1) {
    fatal_file_because("write", path, "attempt to write a readonly database");
  }

  // Another database is left exactly as it is: it is looked at before
  // anything is written.
  auto check = [&](bool fresh_allowed) {
    std::uint64_t id = c.number_of("PRAGMA application_id", "open");
    std::uint64_t version = c.number_of("PRAGMA user_version", "open");
    std::uint64_t objects = c.number_of("SELECT count(*) FROM sqlite_schema", "open");
    // True stands for an empty database, false for a record of this version; anything else ends in
    // an error. Counting the objects matters because many databases set neither number: one with 3
    // tables and both at 0 is refused as no record, not filled with this schema.
    if (id == 0 && version == 0 && objects == 0 && fresh_allowed) return true;
    if (id != static_cast<std::uint64_t>(neocand_application_id)) {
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
  bool fresh = check(true);
  // WAL mode is kept in the file; only a fresh database needs it set, and
  // it cannot be set inside a transaction.
  if (fresh) c.exec("PRAGMA journal_mode = WAL", "open");
  // These two settings belong to the connection and are not kept in the file, so they are made at
  // each opening. foreign_keys has no effect inside a transaction and therefore comes before the
  // one below.
  c.exec("PRAGMA synchronous = NORMAL", "open");
  c.exec("PRAGMA foreign_keys = ON", "open");
  if (fresh) {
    std::function<void(std::string_view)> fail = [&c](std::string_view) { c.fail("open"); };
    transaction t(c.db, fail);
    // Another run may have made it meanwhile.
    if (check(true)) {
      // sqlite3_exec needs a terminating null, which a string_view does not promise; the copy has
      // one.
      std::string sql(record_sql);
      c.exec(sql.c_str(), "open");
    }
    t.commit();
  }

  c.delete_contexts = c.prepare("DELETE FROM contexts WHERE path = ?1", "open");
  c.delete_forms = c.prepare("DELETE FROM written_forms WHERE path = ?1", "open");
  c.delete_attestations = c.prepare("DELETE FROM attestations WHERE path = ?1", "open");
  c.delete_text = c.prepare("DELETE FROM texts WHERE path = ?1", "open");
  c.insert_text = c.prepare(
      "INSERT INTO texts (path, source, date, bytes, lines, encoding, occurrences, candidates, "
      "recorded_at, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      "open");
  c.insert_attestation = c.prepare(
      "INSERT INTO attestations (path, candidate, count, capitalized, capitalized_inside, "
      "code_like, foreign_word, forms, near, kind, first_line_number, first_line) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      "open");
  c.insert_form = c.prepare(
      "INSERT INTO written_forms (path, candidate, form, count) VALUES (?1, ?2, ?3, ?4)", "open");
  c.insert_context = c.prepare(
      "INSERT INTO contexts (path, candidate, occurrence, line_number, before, form, after) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      "open");
}

record::~record() = default;

void record::add_text(const text_facts& facts, const text_summary& summary) {
  connection& c = *db_;
  std::function<void(std::string_view)> fail = [&c](std::string_view what) { c.fail(what); };
  text_encoding encoding = summary.encoding;
  std::uint64_t occurrences = 0;
  for (const summary_entry& e : summary.entries) occurrences += e.count;

  // Deleting and inserting in one transaction makes a second recording of the same path replace
  // the first, and a failure halfway leaves the former rows as they were.
  transaction t(c.db, fail);
  test_point("record-begun");
  for (statement* s :
       {&c.delete_contexts, &c.delete_forms, &c.delete_attestations, &c.delete_text}) {
    // The rows that name a text by its path go before its row in texts, so none is left pointing
    // at a deleted text.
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

  std::string candidate, forms, field;
  for (const summary_entry& e : summary.entries) {
    candidate = to_utf8(e.candidate, encoding);
    forms.clear();
    for (const std::string& f : e.forms) {
      if (!forms.empty()) forms += ' ';
      forms += f;
    }
    // An entry without contexts is recorded with line number 0 and an empty first line.
    const summary_context* first = e.contexts.empty() ? nullptr : &e.contexts.front();
    c.insert_attestation.bind(1, facts.path)
        .bind(2, candidate)
        .bind(3, e.count)
        .bind(4, e.capitalized)
        .bind(5, e.capitalized_inside)
        .bind(6, e.code_like)
        .bind(7, std::uint64_t{e.foreign ? 1u : 0u})
        .bind(8, to_utf8(forms, encoding))
        .bind(9, to_utf8(e.near, encoding))
        .bind(10, e.kind)
        .bind(11, first != nullptr ? first->line_number : 0)
        .bind(12, first != nullptr ? to_utf8(flattened(*first->line), encoding) : "");
    c.run(c.insert_attestation, "write");
    for (std::size_t k = 0; k < e.forms.size(); ++k) {
      c.insert_form.bind(1, facts.path)
          .bind(2, candidate)
          .bind(3, to_utf8(e.forms[k], encoding))
          .bind(4, k < e.form_counts.size() ? e.form_counts[k] : 0);
      c.run(c.insert_form, "write");
    }
    std::uint64_t number = 0;
    for (const summary_context& context : e.contexts) {
      // Occurrences are numbered from 1, and those past max_contexts are not stored; the count in
      // attestations still includes them.
      if (number == max_contexts) break;
      context_cut cut = cut_context(context, encoding);
      c.insert_context.bind(1, facts.path)
          .bind(2, candidate)
          .bind(3, ++number)
          .bind(4, context.line_number)
          .bind(5, cut.before)
          .bind(6, cut.form)
          .bind(7, cut.after);
      c.run(c.insert_context, "write");
    }
  }
  test_point("record-written");
  t.commit();
  test_point("recorded");
}

std::vector<corpus_candidate> record::candidates(bool with_contexts) {
  connection& c = *db_;
  std::vector<corpus_candidate> all;
  std::unordered_map<std::string, std::size_t> index;
  // The attestations ranked from the earliest and from the latest, by
  // date then path.
  statement s = c.prepare(
      "WITH ranked AS ("
      " SELECT a.*, t.date AS date, t.source AS source,"
      "  row_number() OVER (PARTITION BY a.candidate ORDER BY t.date, a.path) AS from_first,"
      "  row_number() OVER (PARTITION BY a.candidate ORDER BY t.date DESC, a.path DESC)"
      "   AS from_last"
      " FROM attestations AS a JOIN texts AS t ON t.path = a.path)"
      "SELECT candidate, sum(count), sum(capitalized), sum(capitalized_inside), sum(code_like),"
      " max(foreign_word), count(*), count(DISTINCT source), min(date), max(date),"
      " max(CASE WHEN from_first = 1 THEN path END),"
      " max(CASE WHEN from_first = 1 THEN first_line_number END),"
      " max(CASE WHEN from_first = 1 THEN first_line END),"
      " max(CASE WHEN from_last = 1 THEN near END) "
      "FROM ranked GROUP BY candidate ORDER BY sum(count) DESC, candidate",
      "read");
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    corpus_candidate& k = all.emplace_back();
    k.candidate = s.text(0);
    k.count = s.number(1);
    k.capitalized = s.number(2);
    k.capitalized_inside = s.number(3);
    k.code_like = s.number(4);
    k.foreign = s.number(5) != 0;
    k.texts = s.number(6);
    k.sources = s.number(7);
    k.first_date = s.text(8);
    k.last_date = s.text(9);
    // One row per candidate has from_first = 1, and max() skips the NULLs that CASE gives for the
    // others, so path, line number and line all come from that same earliest text. `near` comes
    // from the latest text instead.
    k.first_path = s.text(10);
    k.first_line_number = s.number(11);
    k.first_line = s.text(12);
    k.near = s.text(13);
    std::string candidate = latin1_of(k.candidate);
    std::string near = latin1_of(k.near);
    // The kind is judged again from the sums over all texts; the kind stored with each attestation
    // is not read here.
    kind_evidence evidence;
    evidence.candidate = candidate;
    evidence.count = k.count;
    evidence.capitalized = k.capitalized;
    evidence.capitalized_inside = k.capitalized_inside;
    evidence.code_like = k.code_like;
    evidence.foreign = k.foreign;
    evidence.near = near;
    k.kind = kind_of(evidence);
    // Positions are kept, not pointers, because `all` may move its elements as it grows.
    index.emplace(k.candidate, all.size() - 1);
  }
  // The loop also ends on an error, which without this test would pass for a complete but shorter
  // list.
  if (rc != SQLITE_DONE) c.fail("read");

  statement forms = c.prepare(
      "SELECT candidate, form, sum(count) AS n FROM written_forms "
      "GROUP BY candidate, form ORDER BY candidate, n DESC, form",
      "read");
  while ((rc = forms.step()) == SQLITE_ROW) {
    auto at = index.find(std::string(forms.text(0)));
    // Rows come with the most frequent form first, ties in byte order, and are appended in that
    // order: "foo" written 5 times precedes "Foo" written twice.
    if (at != index.end()) all[at->second].forms.emplace_back(forms.text(1));
  }
  if (rc != SQLITE_DONE) c.fail("read");

  if (with_contexts) {
    statement contexts = c.prepare(
        "SELECT candidate, source, date, path, line_number, before, form, after FROM ("
        " SELECT x.*, t.source AS source, t.date AS date,"
        "  row_number() OVER (PARTITION BY x.candidate ORDER BY x.occurrence, t.date, x.path)"
        "   AS rank"
        " FROM contexts AS x JOIN texts AS t ON t.path = x.path) "
        "WHERE rank <= ?1 ORDER BY candidate, rank",
        "read");
    // Ranking by occurrence before date takes the first context of each text before the second of
    // any, so one text does not fill the list. Texts A and B, A the earlier, with two contexts
    // each give A1, B1, A2, B2, cut at corpus_max_contexts.
    contexts.bind(1, std::uint64_t{corpus_max_contexts});
    while ((rc = contexts.step()) == SQLITE_ROW) {
      auto at = index.find(std::string(contexts.text(0)));
      // Outside while_locked() each query sees the record as it is when that query starts, so a
      // candidate recorded by another run since the first query can appear here; it is passed
      // over.
      if (at == index.end()) continue;
      corpus_context& x = all[at->second].contexts.emplace_back();
      x.source = contexts.text(1);
      x.date = contexts.text(2);
      x.path = contexts.text(3);
      x.line_number = contexts.number(4);
      x.before = contexts.text(5);
      x.form = contexts.text(6);
      x.after = contexts.text(7);
    }
    if (rc != SQLITE_DONE) c.fail("read");
  }
  return all;
}

void record::while_locked(const std::function<void()>& fn) {
  connection& c = *db_;
  std::function<void(std::string_view)> fail = [&c](std::string_view what) { c.fail(what); };
  transaction t(c.db, fail);
  // Other runs cannot write while fn runs, so candidates() called from it finds one state in all
  // its queries. fn must not call add_text() on this record: SQLite does not nest BEGIN. If fn
  // throws, the transaction is rolled back.
  fn();
  t.commit();
}

context_cut cut_context(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  // Clamped so that start <= end <= size, which keeps substr from throwing and the lengths from
  // wrapping. With a line of 10 bytes, start 12 and end 15 both become 10, and the form is empty.
  std::size_t end = std::min(c.end, line.size());
  std::size_t start = std::min(c.start, end);
  std::size_t from = start;
  std::size_t to = end;
  if (encoding == text_encoding::utf8) {
    auto continuation = [&line](std::size_t k) {
      // Bytes of the form 10xxxxxx continue a character: in "é", C3 A9, the test holds for A9 and
      // not for C3.
      return (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80;
    };
    // Back over context_side_chars lead bytes, and on to the end of the
    // character that the last of them starts.
    for (std::size_t chars = 0; from > 0 && chars < context_side_chars; ++chars) {
      // Each round goes back one whole character: before a form at byte 2 that follows "é", `from`
      // goes to 1, a continuation byte, then to 0, and that counts as one.
      do --from;
      while (from > 0 && continuation(from));
    }
    for (std::size_t chars = 0; to < line.size() && chars < context_side_chars; ++chars) {
      do ++to;
      while (to < line.size() && continuation(to));
    }
  } else {
    // In Latin-1 a byte is a character. The comparison comes first because the unsigned difference
    // would wrap below 0.
    from = start > context_side_chars ? start - context_side_chars : 0;
    to = std::min(line.size(), end + context_side_chars);
  }
  context_cut cut;
  cut.before = to_utf8(line.substr(from, start - from), encoding);
  cut.form = to_utf8(line.substr(start, end - start), encoding);
  cut.after = to_utf8(line.substr(end, to - end), encoding);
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

// The fixed width and leading zeros make byte order the order of time, which the min(date),
// max(date) and ORDER BY of candidates() depend on.
bool is_calendar_date(std::string_view date) {
  // The length is tested first, so the indexing here and below stays inside the view.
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
  // The month must be in range before it indexes `days`.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gets a 29th day in 2000, divisible by 400, but not in 1900, divisible by 100 alone.
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

text_facts facts_of_text(const std::string& text_path, const std::string& source,
                         const std::string& date) {
  text_facts f;
  // The resolved path is what add_text replaces by, so a text reached through a symbolic link or a
  // relative path keeps one entry. realpath allocates the result with malloc, hence std::free.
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
    // The source defaults to the name of the directory that holds the text: "/data/press/a.txt"
    // gives "press", and a text directly under "/" gives an empty source.
    f.source = as_utf8(std::filesystem::path(real.get()).parent_path().filename().string());
  }
  if (!date.empty()) {
    f.date = date;
  } else {
    std::tm t{};
    // The date defaults to the day of the last modification in UTC, so the local time zone does
    // not change it.
    std::time_t when = st.st_mtim.tv_sec;
    gmtime_r(&when, &t);
    char text[16];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    f.date.assign(text, n);
  }
  return f;
}

}  // namespace neocand
