#include "record_merge.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string_view>

#include "console.h"
#include "fatal.h"
#include "record_schema.h"

namespace neocand {

namespace {

// The name the record being read is attached under.
constexpr const char* shard_schema = "shard";

constexpr std::string_view text_columns =
    "path, source, date, bytes, lines, encoding, occurrences, candidates, recorded_at, version";

// The columns of the attestations, with the version of the record that
// made each.
struct versioned_column {
  std::string_view name;
  int since;
};
constexpr versioned_column attestation_columns[] = {
    {"path", 1},
    {"candidate", 1},
    {"count", 1},
    {"capitalized", 1},
    {"capitalized_inside", 1},
    {"code_like", 1},
    {"foreign_word", 1},
    {"forms", 1},
    {"form_counts", 1},
    {"near", 1},
    {"kind", 1},
    {"first_line_number", 1},
    {"first_line", 1},
    {"contexts", 1},
    {"in_capitals", 2},
    {"respelled", 2},
    {"before_period", 3},
    {"at_apostrophe", 3},
    {"portuguese_neighbours", 3},
    {"foreign_neighbours", 3},
};

// The attestations' columns of a record of `version`, separated by commas.
std::string attestation_columns_of(int version) {
  std::string columns;
  for (const versioned_column& c : attestation_columns) {
    if (c.since > version) continue;
    if (!columns.empty()) columns += ", ";
    columns += c.name;
  }
  return columns;
}

// With the record read attached, of `version`: the texts it holds that the
// record merged into lacks, or holds from an earlier recording, replace the
// rows of their paths there. A text's attestations go with it (the record
// keeps foreign keys off, so nothing cascades), in the columns the record
// read has: one of an earlier version leaves the later ones NULL, as the
// upgrade of a record in place does.
std::vector<std::string> merge_statements(int version) {
  std::string attestations = attestation_columns_of(version);
  return {
      "CREATE TEMP TABLE incoming AS SELECT o.path AS path FROM shard.texts AS o "
      "LEFT JOIN main.texts AS m ON m.path = o.path "
      "WHERE m.path IS NULL OR o.recorded_at > m.recorded_at",
      "DELETE FROM main.attestations WHERE path IN (SELECT path FROM temp.incoming)",
      "INSERT INTO main.texts (" + std::string(text_columns) + ") SELECT " +
          std::string(text_columns) +
          " FROM shard.texts WHERE path IN (SELECT path FROM temp.incoming) "
          "ON CONFLICT (path) DO UPDATE SET source = excluded.source, date = excluded.date, "
          "bytes = excluded.bytes, lines = excluded.lines, encoding = excluded.encoding, "
          "occurrences = excluded.occurrences, candidates = excluded.candidates, "
          "recorded_at = excluded.recorded_at, version = excluded.version",
      "INSERT INTO main.attestations (" + attestations + ") SELECT " + attestations +
          " FROM shard.attestations WHERE path IN (SELECT path FROM temp.incoming)",
  };
}

// Runs `sql`, which gives at most one row, binding `text` to ?1 when it is
// not empty; the row's first column (0 without one). Ends the run with
// "can not <what> file <name>" and SQLite's reason on a failure.
// The statement's steps are bounded as any on the record, its own pages and
// those of the record attached (`more_pages`) counted.
std::uint64_t run(record& into, std::uint64_t more_pages, const std::string& sql,
                  std::string_view what, const std::string& name, std::string_view text = {}) {
  sqlite3* db = into.handle();
  into.start_statement(more_pages);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    fatal_file_because(what, name, record_failure_reason(db));
  }
  if (!text.empty()) {
    sqlite3_bind_text64(s, 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  int rc = sqlite3_step(s);
  std::uint64_t n = 0;
  if (rc == SQLITE_ROW) {
    sqlite3_int64 v = sqlite3_column_int64(s, 0);
    n = v < 0 ? 0 : static_cast<std::uint64_t>(v);
  }
  // The reason is taken before the statement goes, which may change it.
  std::string why = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : record_failure_reason(db);
  sqlite3_finalize(s);
  if (!why.empty()) fatal_file_because(what, name, why);
  return n;
}

// The record read, attached for as long as this lives.
class attachment {
 public:
  attachment(record& into, const std::string& from) : into_(into) {
    run(into_, 0, std::string("ATTACH DATABASE ?1 AS ") + shard_schema, "open", from,
        uri_of_record(from, "ro"));
  }
  ~attachment() {
    sqlite3_exec(into_.handle(), (std::string("DETACH DATABASE ") + shard_schema).c_str(), nullptr,
                 nullptr, nullptr);
  }
  attachment(const attachment&) = delete;
  attachment& operator=(const attachment&) = delete;

 private:
  record& into_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when it is left by a failure.
class merge_transaction {
 public:
  merge_transaction(record& db, const std::string& into) : db_(db), into_(into) {
    run(db_, 0, "BEGIN IMMEDIATE", "write", into_);
    open_ = true;
  }
  ~merge_transaction() {
    if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  merge_transaction(const merge_transaction&) = delete;
  merge_transaction& operator=(const merge_transaction&) = delete;
  void commit() {
    run(db_, 0, "COMMIT", "write", into_);
    open_ = false;
  }

 private:
  record& db_;
  const std::string& into_;
  bool open_ = false;
};

}  // namespace

std::uint64_t merge_record(record& into, const std::string& from) {
  sqlite3* db = into.handle();
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fatal_file_because("open", from, "no such record");
  }
  attachment shard(into, from);
  // The record read is checked here, once attached and before anything is
  // read from it; it may be of any version this program reads.
  int version = check_record_schema(db, shard_schema, from);
  std::uint64_t pages =
      run(into, 0, std::string("PRAGMA ") + shard_schema + ".page_count", "read", from);

  // A failure of the statements is told of the record read, whose rows
  // they move (a row that breaks a rule of the schema); one of the
  // transaction's start or end, of the record merged into.
  const std::string& name = into.path();
  merge_transaction t(into, name);
  run(into, pages, "DROP TABLE IF EXISTS temp.incoming", "write", from);
  for (const std::string& sql : merge_statements(version)) run(into, pages, sql, "write", from);
  std::uint64_t merged = run(into, pages, "SELECT count(*) FROM temp.incoming", "read", from);
  run(into, pages, "DROP TABLE temp.incoming", "write", from);
  t.commit();
  // The record keeps its log until the next text is recorded; a merge
  // copies it into the database after each record instead, as much as no
  // reader holds back, so that it never grows past the largest record
  // merged.
  int checkpoint =
      sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (checkpoint != SQLITE_OK && (checkpoint & 0xFF) != SQLITE_BUSY) {
    fatal_file_because("write", name, record_failure_reason(db));
  }
  return merged;
}

int merge_records(const std::string& into, const std::vector<std::string>& from) {
  try {
    record target(into, record_open::existing);
    // The pages of the record merged into that every record merged meets
    // (the tables' and indexes' upper levels) stay in memory.
    run(target, 0, "PRAGMA main.cache_size = -65536", "open", into);
    for (const std::string& f : from) {
      set_activity(f, "merging the record");
      std::uint64_t merged = merge_record(target, f);
      say(f + ": " + std::to_string(merged) + " texts merged into " + into + "\n");
    }
  } catch (const fatal_error& e) {
    warn(e.reason());
    return 1;
  } catch (const std::bad_alloc&) {
    warn(out_of_memory_reason());
    return 1;
  } catch (const std::length_error&) {
    warn(out_of_memory_reason());
    return 1;
  }
  return 0;
}

}  // namespace neocand
