#include "record.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "console.h"
#include "corpus_families.h"
#include "corpus_tally.h"
#include "encoding.h"
#include "fatal.h"
#include "record_schema.h"
#include "record_upgrade.h"
#include "side_files.h"
#include "sqlite_statement.h"
#include "test_points.h"
#include "text_out.h"

#ifndef NEOCAND_VERSION
#define NEOCAND_VERSION "unknown"
#endif

namespace neocand {

// record.sql, embedded at build time.
extern const std::string_view record_sql;

namespace {

// The log is copied into the database once it holds this many pages (4 MB
// of the default page size), as SQLite itself does by default; in a
// corpus run's batches, once it holds 16 times as many (64 MB), since each
// copy writes every page the texts since the last one changed, the index
// by candidate's all over the file, and flushes the database (measured on
// 50,000 texts of 30 lines: the copies took 17.0 s at 4 MB, 9.1 s so).
constexpr int checkpoint_pages = 1000;
constexpr int batch_checkpoint_pages = 16 * checkpoint_pages;

// What a savepoint's journal (the pages a text's rows change within a
// batch, as they were) holds in memory before it goes to a temporary
// file: SQLite's default, 64 kB, wrote most texts' to one (measured on
// 253 texts of 200 lines: the recording took 0.70 s so, and 0.55 s with
// them in memory).
constexpr int savepoint_journal_bytes = 16 << 20;

// Before SQLite starts, once: it takes settings only then (and refuses
// them, harmlessly, once started).
void configure_sqlite() {
  static std::once_flag once;
  std::call_once(once,
                 [] { sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, savepoint_journal_bytes); });
}

}  // namespace

struct record::connection {
  sqlite3* db = nullptr;
  std::string path;
  step_bound bound;
  statement delete_attestations, delete_text, insert_text, insert_attestation;
  statement delete_contexts, count_contexts, insert_context, prune_contexts;
  statement delete_families, insert_family;
  // The candidates this connection left with more than
  // record_max_contexts contexts, pruned before the summary is read.
  std::unordered_set<std::string> over_cap;

  // A text's transaction, or a batch's, begun and not yet committed.
  bool text_open = false;
  // A text's savepoint within a batch, begun and not yet released.
  bool savepoint_open = false;
  // The pages in the log after this connection's last commit; -1 before
  // its first.
  int log_pages = -1;
  // Whether the page cache is the one for texts recorded at once.
  bool large_cache = false;

  ~connection() {
    if (text_open) bounded_exec(db, bound, "ROLLBACK");
    for (statement* s :
         {&delete_attestations, &delete_text, &insert_text, &insert_attestation, &delete_contexts,
          &count_contexts, &insert_context, &prune_contexts, &delete_families, &insert_family}) {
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

// The record a merge writes into: never made, and opened by its URI, which
// lets the records it reads be attached read-only by theirs.
int open_existing(const std::string& path, sqlite3** db) {
  return sqlite3_open_v2(uri_of_record(path, "rw").c_str(), db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, nullptr);
}

}  // namespace

record::record(const std::string& path, record_open how)
    : path_(path), db_(std::make_unique<connection>()) {
  configure_sqlite();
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
  sqlite3_busy_handler(c.db, wait_while_busy, nullptr);
  sqlite3_progress_handler(c.db, step_tick, on_progress, &c.bound);
  if (sqlite3_db_readonly(c.db, "main") == 1) {
    fatal_file_because("write", path, "attempt to write a readonly database");
  }

  // Another database is left exactly as it is: it is looked at before
  // anything is written.
  std::uint64_t version = 0;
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
    version = s.number(1);
    std::uint64_t objects = s.number(2);
    if (id == 0 && version == 0 && objects == 0) return true;
    if (id != static_cast<std::uint64_t>(record_application_id)) {
      fatal_file_because("open", path, "not a neocand record");
    }
    if (version < static_cast<std::uint64_t>(record_first_version) ||
        version > static_cast<std::uint64_t>(record_version)) {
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
  std::function<void(std::string_view)> fail = [&c](std::string_view) { c.fail("open"); };
  // The connection's CHECK constraints ignored for as long as it lives.
  struct checks_ignored {
    explicit checks_ignored(connection& c) : c_(c) {
      c_.exec("PRAGMA ignore_check_constraints = ON", "open");
    }
    ~checks_ignored() { bounded_exec(c_.db, c_.bound, "PRAGMA ignore_check_constraints = OFF"); }
    checks_ignored(const checks_ignored&) = delete;
    checks_ignored& operator=(const checks_ignored&) = delete;
    connection& c_;
  };
  // Within a transaction that holds the write lock: checks the schema of
  // the record's version, and upgrades one of an earlier version to this
  // one, each version's statements after the other, then checks that it
  // holds record.sql's schema. The version it was of, when upgraded.
  auto upgraded = [&]() -> std::optional<int> {
    int from = check_record_schema(c.db, "main", path);
    if (from == record_version) return std::nullopt;
    {
      // An added column is NULL in every row, which its CHECK allows, yet
      // ALTER TABLE evaluates every CHECK of the table on every row to
      // verify it (measured on a record of 600,000 attestations, 80 MB:
      // 3.0 s for the upgrade to version 2, 0.5 s with them ignored).
      checks_ignored ignored(c);
      for (int to = from + 1; to <= record_version; ++to) {
        std::string sql(record_upgrade_sql(to));
        c.exec(sql.c_str(), "open");
      }
    }
    check_record_schema(c.db, "main", path);
    test_point("record-upgraded");
    return from;
  };
  std::optional<int> upgraded_from;
  if (fresh) {
    const char* full = sqlite3_db_filename(c.db, "main");
    if (full != nullptr && full[0] != '\0') {
      if (std::optional<side_file_refusal> r = side_file_refusal_at(full)) c.refuse("open", *r);
    }
    // Made in one transaction of the rollback journal, which the runs that
    // make it at the same time wait for each other to take: in WAL mode
    // from the start, two of them could each write a schema into a file
    // that the other still sees empty.
    transaction t(c.db, c.bound, fail);
    // Another run may have made it meanwhile.
    if (check()) {
      std::string sql(record_sql);
      c.exec(sql.c_str(), "open");
    } else {
      upgraded_from = upgraded();
    }
    t.commit();
    // WAL mode is kept in the file; it cannot be set inside a transaction,
    // and another run may have set it already.
    c.exec("PRAGMA journal_mode = WAL", "open");
  } else if (version < static_cast<std::uint64_t>(record_version)) {
    // Before anything else is written, in one transaction: the runs that
    // open it at once wait for each other to take the write lock, and
    // those after the first find it upgraded. Its statements are bounded
    // as any on a record of its size.
    c.set_bound("open");
    transaction t(c.db, c.bound, fail);
    upgraded_from = upgraded();
    t.commit();
  } else {
    check_record_schema(c.db, "main", path);
  }
  if (upgraded_from) {
    warn("neocand: " + path + ": upgraded from version " + std::to_string(*upgraded_from) + " to " +
         std::to_string(record_version) + "\n");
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
  c.delete_contexts = c.prepare(
      "DELETE FROM kept_contexts WHERE (candidate, path) IN "
      "(SELECT candidate, path FROM attestations WHERE path = ?1)",
      "open");
  c.count_contexts = c.prepare("SELECT count(*) FROM kept_contexts WHERE candidate = ?1", "open");
  c.insert_context = c.prepare(
      "INSERT INTO kept_contexts (candidate, path, occurrence, line_number, before, form, after) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      "open");
  c.prune_contexts = c.prepare(prune_contexts_sql("candidate = ?1"), "open");
  c.delete_text = c.prepare("DELETE FROM texts WHERE path = ?1", "open");
  c.insert_text = c.prepare(
      "INSERT INTO texts (path, source, date, bytes, lines, encoding, occurrences, candidates, "
      "recorded_at, version, compounds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      "open");
  c.insert_attestation = c.prepare(
      "INSERT INTO attestations (path, candidate, count, capitalized, capitalized_inside, "
      "code_like, foreign_word, forms, form_counts, near, kind, first_line_number, first_line, "
      "in_capitals, respelled, before_period, at_apostrophe, portuguese_neighbours, "
      "foreign_neighbours) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?17, ?18, ?19)",
      "open");
  c.delete_families = c.prepare("DELETE FROM families", "open");
  c.insert_family = c.prepare(
      "INSERT INTO families (candidate, family, formation, kind, shown) VALUES (?1, ?2, ?3, ?4, "
      "?5)",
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

void record::before_writing(int log_pages_most) {
  connection& c = *db_;
  // What earlier recordings left in the log goes into the database first
  // (as much of it as no reader holds back; it never waits): before the
  // first text of the connection, then once the log has grown past a few
  // megabytes, rather than before each text of a corpus run: each copy
  // flushes the database to the disk.
  c.set_bound("write");
  if (c.log_pages < 0 || c.log_pages >= log_pages_most) {
    int checkpoint =
        sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy: another connection is copying it.
    if (checkpoint != SQLITE_OK && (checkpoint & 0xFF) != SQLITE_BUSY) c.fail("write");
  }
}

void record::copy_log() {
  connection& c = *db_;
  c.set_bound("write");
  // The log is cut back to this when a write starts it anew.
  c.exec("PRAGMA journal_size_limit = 4194304", "write");
  int checkpoint =
      sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (checkpoint != SQLITE_OK && (checkpoint & 0xFF) != SQLITE_BUSY) c.fail("write");
  c.log_pages = 0;
}

void record::begin_text(const text_facts& facts, const text_summary& summary) {
  connection& c = *db_;
  before_writing(checkpoint_pages);
  if (bounded_exec(c.db, c.bound, "BEGIN IMMEDIATE") != SQLITE_OK) c.fail("write");
  c.text_open = true;
  test_point("record-begun");
  write_rows(rows_of_text(facts, summary, false));
}

void record::begin_batch() {
  connection& c = *db_;
  if (!c.large_cache) {
    // As for add_text: the pages the texts share stay in memory.
    c.exec("PRAGMA cache_size = -65536", "write");
    c.large_cache = true;
  }
  before_writing(batch_checkpoint_pages);
  if (bounded_exec(c.db, c.bound, "BEGIN IMMEDIATE") != SQLITE_OK) c.fail("write");
  c.text_open = true;
  test_point("record-begun");
}

void record::add_to_batch(const text_rows& text) {
  connection& c = *db_;
  c.set_bound("write");
  if (bounded_exec(c.db, c.bound, "SAVEPOINT text") != SQLITE_OK) c.fail("write");
  c.savepoint_open = true;
  try {
    write_rows(text);
    // For the tests: the text's row is written again without its
    // values, which the table refuses, as it refuses any row that breaks
    // a constraint.
    if (test_fault("record-text") &&
        std::filesystem::path(text.facts.path).filename().string().rfind("fail", 0) == 0) {
      c.run(c.insert_text, "write");
    }
  } catch (...) {
    c.savepoint_open = false;
    // A constraint ends the statement only; a full disk or an I/O error
    // may end the whole transaction, the batch with it.
    if (sqlite3_get_autocommit(c.db) == 0) {
      bounded_exec(c.db, c.bound, "ROLLBACK TO text");
      bounded_exec(c.db, c.bound, "RELEASE text");
    } else {
      c.text_open = false;
    }
    throw;
  }
  c.savepoint_open = false;
  if (bounded_exec(c.db, c.bound, "RELEASE text") != SQLITE_OK) c.fail("write");
  test_point("batch-text-added");
}

void record::commit_batch() {
  connection& c = *db_;
  if (c.savepoint_open) {
    c.bound.start();
    bounded_exec(c.db, c.bound, "ROLLBACK TO text");
    bounded_exec(c.db, c.bound, "RELEASE text");
    c.savepoint_open = false;
  }
  c.bound.start();
  if (bounded_exec(c.db, c.bound, "COMMIT") != SQLITE_OK) {
    std::string why = reason_of(c.db);
    if (sqlite3_get_autocommit(c.db) == 0) bounded_exec(c.db, c.bound, "ROLLBACK");
    c.text_open = false;
    c.fail_because("write", why);
  }
  c.text_open = false;
  test_point("recorded");
}

bool record::batch_open() const {
  return db_->text_open;
}

namespace {

// The columns of a candidate's row that take the work: its forms and
// their counts and its near entry, in UTF-8.
void columns_of(const summary_entry& e, text_encoding encoding, std::string& forms,
                std::string& counts, std::string& near) {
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
}

}  // namespace

text_rows rows_of_text(const text_facts& facts, const text_summary& summary, bool prepare) {
  text_rows t;
  t.facts = facts;
  if (t.facts.recorded_at.empty()) t.facts.recorded_at = utc_now();
  t.encoding = summary.encoding;
  t.lines = summary.lines;
  for (const summary_entry& e : summary.entries) t.occurrences += e.count;
  prepare = prepare && summary.entries.size() <= prepared_rows_most;
  t.rows.reserve(summary.entries.size());
  for (const summary_entry& e : summary.entries) {
    text_rows::row& r = t.rows.emplace_back();
    r.candidate = to_utf8(e.candidate, t.encoding);
    r.entry = &e;
    if (prepare) columns_of(e, t.encoding, r.forms, r.form_counts, r.near);
    r.prepared = prepare;
  }
  // In the order of the key, so that the rows go to the end of the table's
  // tree instead of all over it.
  std::sort(t.rows.begin(), t.rows.end(), [](const text_rows::row& a, const text_rows::row& b) {
    return a.candidate < b.candidate;
  });
  return t;
}

void record::write_rows(const text_rows& t) {
  connection& c = *db_;
  for (statement* s : {&c.delete_contexts, &c.delete_attestations, &c.delete_text}) {
    s->bind(1, t.facts.path);
    c.run(*s, "write");
  }
  c.insert_text.bind(1, t.facts.path)
      .bind(2, t.facts.source)
      .bind(3, t.facts.date)
      .bind(4, t.facts.bytes)
      .bind(5, t.lines)
      .bind(6, t.encoding == text_encoding::utf8 ? "UTF-8" : "Latin-1")
      .bind(7, t.occurrences)
      .bind(8, static_cast<std::uint64_t>(t.rows.size()))
      .bind(9, t.facts.recorded_at)
      .bind(10, NEOCAND_VERSION)
      .bind(11, std::uint64_t{t.facts.compounds ? 1u : 0u});
  c.run(c.insert_text, "write");

  // The row's texts, bound without a copy, in buffers that each row
  // reuses (those of a prepared row are its own).
  std::string forms, counts, near, first_line;
  for (const text_rows::row& r : t.rows) {
    const summary_entry& e = *r.entry;
    if (!r.prepared) columns_of(e, t.encoding, forms, counts, near);
    first_line.clear();
    std::size_t kept = std::min(e.contexts.size(), max_contexts);
    if (kept > 0 && e.contexts[0].line) first_line = first_line_window(e.contexts[0], t.encoding);
    c.insert_attestation.bind_static(1, t.facts.path)
        .bind_static(2, r.candidate)
        .bind(3, e.count)
        .bind(4, e.capitalized)
        .bind(5, e.capitalized_inside)
        .bind(6, e.code_like)
        .bind(7, std::uint64_t{e.foreign ? 1u : 0u})
        .bind_static(8, r.prepared ? r.forms : forms)
        .bind_static(9, r.prepared ? r.form_counts : counts)
        .bind_static(10, r.prepared ? r.near : near)
        .bind_static(11, e.kind)
        .bind(12, kept > 0 ? e.contexts.front().line_number : 0)
        .bind_static(13, first_line)
        .bind(14, e.in_capitals)
        .bind(15, std::uint64_t{e.respelled ? 1u : 0u})
        .bind(16, e.before_period)
        .bind(17, e.at_apostrophe)
        .bind(18, e.portuguese_neighbours)
        .bind(19, e.foreign_neighbours);
    c.run(c.insert_attestation, "write");

    // Its contexts join those kept of it; past the most kept, the ones
    // that rank last go. The ranking looks at all the candidate's rows: for
    // a candidate of every text, done after each text, it was half of the
    // recording (measured on 253 texts of 200 lines: 2.4 s of 4.6), so it
    // waits until the candidate has twice the most kept, or until the
    // summary is read (while_locked).
    c.count_contexts.bind_static(1, r.candidate);
    if (c.count_contexts.step() != SQLITE_ROW) c.fail("write");
    std::uint64_t already = c.count_contexts.number(0);
    c.count_contexts.reset();
    for (std::size_t k = 0; k < kept; ++k) {
      context_cut cut = cut_context(e.contexts[k], t.encoding);
      c.insert_context.bind_static(1, r.candidate)
          .bind_static(2, t.facts.path)
          .bind(3, std::uint64_t{k + 1})
          .bind(4, e.contexts[k].line_number)
          .bind_static(5, cut.before)
          .bind_static(6, cut.form)
          .bind_static(7, cut.after);
      c.run(c.insert_context, "write");
    }
    if (already + kept > 2 * record_max_contexts) {
      c.prune_contexts.bind_static(1, r.candidate);
      c.run(c.prune_contexts, "write");
      c.over_cap.erase(r.candidate);
    } else if (already + kept > record_max_contexts) {
      c.over_cap.emplace(r.candidate);
    }
  }
  test_point("record-written");
}

std::string prune_contexts_sql(std::string_view where) {
  // A min() or max() over a window of the candidate (and source) marks the
  // first in each source and the latest; a date is ten characters, so
  // date || path orders by date, then path.
  return "DELETE FROM kept_contexts WHERE (candidate, path, occurrence) IN ("
         "SELECT candidate, path, occurrence FROM ("
         "SELECT candidate, path, occurrence, row_number() OVER (PARTITION BY candidate "
         "ORDER BY source_first DESC, latest DESC, dated_path, occurrence) AS rank FROM ("
         "SELECT k.candidate AS candidate, k.path AS path, k.occurrence AS occurrence, "
         "t.date || k.path AS dated_path, k.occurrence = 1 AND t.date || k.path = "
         "min(t.date || k.path) OVER (PARTITION BY k.candidate, t.source) AS source_first, "
         "k.occurrence = 1 AND t.date || k.path = "
         "max(t.date || k.path) OVER (PARTITION BY k.candidate) AS latest "
         "FROM kept_contexts AS k JOIN texts AS t ON t.path = k.path WHERE k." +
         std::string(where) + ")) WHERE rank > " + std::to_string(record_max_contexts) + ")";
}

// The contexts of each candidate of `result`: every text's first
// occurrence before any second one, earlier texts first (by date, then
// path), at most corpus_max_contexts, from those the record keeps.
void record::contexts_of(std::vector<corpus_candidate>& result) {
  connection& c = *db_;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t k = 0; k < result.size(); ++k) index.emplace(result[k].candidate, k);
  struct pick {
    std::uint64_t occurrence;
    corpus_context context;
  };
  auto in_order = [](const pick& a, const pick& b) {
    bool a_first = a.occurrence == 1, b_first = b.occurrence == 1;
    if (a_first != b_first) return a_first;
    if (a.context.date != b.context.date) return a.context.date < b.context.date;
    if (a.context.path != b.context.path) return a.context.path < b.context.path;
    return a.occurrence < b.occurrence;
  };
  // The rows of a candidate come together, in the order of the key (no
  // sort in SQLite), and are ordered here: at most record_max_contexts.
  std::vector<pick> picks;
  std::size_t at = result.size();
  auto flush = [&] {
    if (at == result.size()) return;
    std::sort(picks.begin(), picks.end(), in_order);
    if (picks.size() > corpus_max_contexts) picks.resize(corpus_max_contexts);
    for (pick& p : picks) result[at].contexts.push_back(std::move(p.context));
    picks.clear();
  };
  statement xs = c.prepare(
      "SELECT k.candidate, k.path, t.source, t.date, k.occurrence, k.line_number, k.before, "
      "k.form, k.after FROM kept_contexts AS k JOIN texts AS t ON t.path = k.path "
      "ORDER BY k.candidate",
      "read");
  int rc;
  std::string current;
  while ((rc = xs.step()) == SQLITE_ROW) {
    if (xs.text(0) != current) {
      flush();
      current = xs.text(0);
      auto found = index.find(current);
      at = found == index.end() ? result.size() : found->second;
    }
    if (at == result.size()) continue;
    pick& p = picks.emplace_back();
    p.occurrence = xs.number(4);
    p.context.path = xs.text(1);
    p.context.source = xs.text(2);
    p.context.date = xs.text(3);
    p.context.line_number = xs.number(5);
    p.context.before = xs.text(6);
    p.context.form = xs.text(7);
    p.context.after = xs.text(8);
  }
  if (rc != SQLITE_DONE) c.fail("read");
  flush();
}

std::vector<corpus_candidate> record::candidates(bool with_contexts) {
  connection& c = *db_;
  // With the rows of a text begun on this connection.
  c.set_bound("read");
  // The texts first, then the attestations in the order they are stored,
  // summed by the tally: one pass over each table and no sort in SQLite
  // (measured: 80 ms for the benchmark corpus's 6437 candidates through
  // SQL's GROUP BY and joins).
  corpus_tally tally;
  statement ts = c.prepare("SELECT path, source, date FROM texts", "read");
  int rc;
  while ((rc = ts.step()) == SQLITE_ROW) tally.add_text(ts.text(0), ts.text(1), ts.text(2));
  if (rc != SQLITE_DONE) c.fail("read");
  statement as = c.prepare(
      "SELECT candidate, path, count, capitalized, capitalized_inside, code_like, foreign_word, "
      "forms, form_counts, near, first_line_number, first_line, in_capitals, respelled, "
      "before_period, at_apostrophe, portuguese_neighbours, foreign_neighbours FROM attestations",
      "read");
  // A text recorded before version 2 has NULL for in_capitals and
  // respelled, and one recorded before version 3 for before_period,
  // at_apostrophe and the neighbours, all read as 0: none in capitals, not
  // respelled, none before a period or at an apostrophe, no word around
  // it (see record.sql's view candidates).
  while ((rc = as.step()) == SQLITE_ROW) {
    attestation_row a{as.text(0),         as.text(1),   as.number(2),  as.number(3),
                      as.number(4),       as.number(5), as.number(12), as.number(6) != 0,
                      as.number(13) != 0, as.text(7),   as.text(8),    as.text(9),
                      as.number(10),      as.text(11)};
    a.before_period = as.number(14);
    a.at_apostrophe = as.number(15);
    a.portuguese_neighbours = as.number(16);
    a.foreign_neighbours = as.number(17);
    tally.add(a);
  }
  if (rc != SQLITE_DONE) c.fail("read");
  std::vector<corpus_candidate> result = tally.finish();
  if (with_contexts) contexts_of(result);
  return result;
}

void record::replace_families(const std::vector<corpus_candidate>& candidates,
                              const corpus_families& families) {
  connection& c = *db_;
  c.set_bound("write");
  c.run(c.delete_families, "write");
  // In the order of the key, so that the rows go to the end of the
  // table's tree.
  std::vector<std::size_t> order(candidates.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return candidates[a].candidate < candidates[b].candidate;
  });
  for (std::size_t k : order) {
    const corpus_family& f = families.families[families.family_of[k]];
    c.insert_family.bind_static(1, candidates[k].candidate)
        .bind_static(2, f.family)
        .bind_static(3, families.formations[k])
        .bind_static(4, candidates[k].kind)
        .bind(5, std::uint64_t{f.shown == k ? 1u : 0u});
    c.run(c.insert_family, "write");
  }
}

std::size_t record::add_decisions(const std::vector<decision>& decisions) {
  connection& c = *db_;
  c.set_bound("write");
  statement insert = c.prepare(
      "INSERT INTO decisions (subject, decision, note, reviewer, decided_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (subject, reviewer, decided_at) DO NOTHING",
      "write");
  std::size_t added = 0;
  for (const decision& d : decisions) {
    insert.bind_static(1, d.subject)
        .bind_static(2, d.decision)
        .bind_static(3, d.note)
        .bind_static(4, d.reviewer)
        .bind_static(5, d.decided_at);
    c.run(insert, "write");
    added += static_cast<std::size_t>(sqlite3_changes(c.db));
  }
  return added;
}

std::vector<decision> record::latest_decisions() {
  connection& c = *db_;
  c.set_bound("read");
  // The rows of one subject and reviewer come together, latest first.
  statement s = c.prepare(
      "SELECT subject, reviewer, decided_at, decision, note FROM decisions "
      "ORDER BY subject, reviewer, decided_at DESC, decision",
      "read");
  std::vector<decision> latest;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    std::string subject(s.text(0)), reviewer(s.text(1));
    if (!latest.empty() && latest.back().subject == subject && latest.back().reviewer == reviewer) {
      continue;
    }
    latest.push_back({std::move(subject), std::string(s.text(3)), std::string(s.text(4)),
                      std::move(reviewer), std::string(s.text(2))});
  }
  if (rc != SQLITE_DONE) c.fail("read");
  return latest;
}

void record::while_locked(const std::function<void()>& fn) {
  connection& c = *db_;
  std::function<void(std::string_view)> fail = [&c](std::string_view what) { c.fail(what); };
  transaction t(c.db, c.bound, fail);
  for (const std::string& candidate : c.over_cap) {
    c.prune_contexts.bind_static(1, candidate);
    c.run(c.prune_contexts, "write");
  }
  c.over_cap.clear();
  fn();
  t.commit();
}

}  // namespace neocand
