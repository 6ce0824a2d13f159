#include "record_merge.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console.h"
#include "fatal.h"
#include "record_schema.h"
#include "side_files.h"

namespace neocand {

namespace {

// The name the record being read is attached under.
constexpr const char* shard_schema = "shard";

// A column of a table, with the version of the record that made it.
struct versioned_column {
  std::string_view name;
  int since;
};
constexpr versioned_column text_columns[] = {
    {"path", 1},        {"source", 1},   {"date", 1},        {"bytes", 1},
    {"lines", 1},       {"encoding", 1}, {"occurrences", 1}, {"candidates", 1},
    {"recorded_at", 1}, {"version", 1},  {"compounds", 3},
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
    {"in_capitals", 2},
    {"respelled", 2},
    {"before_period", 3},
    {"at_apostrophe", 3},
    {"portuguese_neighbours", 3},
    {"foreign_neighbours", 3},
};

// The columns of `table` in a record of `version`, separated by commas.
template <std::size_t n>
std::string columns_of(const versioned_column (&table)[n], int version) {
  std::string columns;
  for (const versioned_column& c : table) {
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
// A text of a record without a column (recorded before it existed) has
// NULL there, which ON CONFLICT's `excluded` holds for a column not
// inserted.
std::vector<std::string> merge_statements(int version) {
  std::string texts = columns_of(text_columns, version);
  std::string attestations = columns_of(attestation_columns, version);
  std::vector<std::string> statements = {
      "CREATE TEMP TABLE incoming AS SELECT o.path AS path FROM shard.texts AS o "
      "LEFT JOIN main.texts AS m ON m.path = o.path "
      "WHERE m.path IS NULL OR o.recorded_at > m.recorded_at",
      "DELETE FROM main.kept_contexts WHERE (candidate, path) IN (SELECT candidate, path FROM "
      "main.attestations WHERE path IN (SELECT path FROM temp.incoming))",
      "DELETE FROM main.attestations WHERE path IN (SELECT path FROM temp.incoming)",
      "INSERT INTO main.texts (" + texts + ") SELECT " + texts +
          " FROM shard.texts WHERE path IN (SELECT path FROM temp.incoming) "
          "ON CONFLICT (path) DO UPDATE SET source = excluded.source, date = excluded.date, "
          "bytes = excluded.bytes, lines = excluded.lines, encoding = excluded.encoding, "
          "occurrences = excluded.occurrences, candidates = excluded.candidates, "
          "recorded_at = excluded.recorded_at, version = excluded.version, "
          "compounds = excluded.compounds",
      "INSERT INTO main.attestations (" + attestations + ") SELECT " + attestations +
          " FROM shard.attestations WHERE path IN (SELECT path FROM temp.incoming)",
      version >= 3 ? "INSERT INTO main.kept_contexts SELECT * FROM shard.kept_contexts "
                     "WHERE path IN (SELECT path FROM temp.incoming)"
                   // Before version 3 each attestation held its contexts.
                   : "INSERT INTO main.kept_contexts (candidate, path, occurrence, line_number, "
                     "before, form, after) SELECT a.candidate, a.path, c.key + 1, "
                     "CAST(json_extract(c.value, '$[0]') AS INTEGER), "
                     "ifnull(json_extract(c.value, '$[1]'), ''), "
                     "ifnull(json_extract(c.value, '$[2]'), ''), "
                     "ifnull(json_extract(c.value, '$[3]'), '') FROM shard.attestations AS a, "
                     "json_each(CASE WHEN json_valid(a.contexts) THEN a.contexts ELSE '[]' END) "
                     "AS c WHERE c.type = 'array' AND a.path IN (SELECT path FROM temp.incoming)",
      // The candidates the texts brought keep their most kept.
      prune_contexts_sql("candidate IN (SELECT candidate FROM main.attestations WHERE path IN "
                         "(SELECT path FROM temp.incoming))"),
  };
  // Every decision the record read holds, whatever its texts: a decision
  // is its subject, reviewer and time, so one in both records is kept
  // once, as it stands in the record merged into.
  if (version >= 3) {
    statements.emplace_back(
        "INSERT INTO main.decisions (subject, decision, note, reviewer, decided_at) "
        "SELECT subject, decision, note, reviewer, decided_at FROM shard.decisions WHERE true "
        "ON CONFLICT (subject, reviewer, decided_at) DO NOTHING");
  }
  return statements;
}

// Ends the run when the guard refused a side file of the record merged
// into or of the record read (side_files.h) since the last call, whether
// SQLite failed for it or went on without it: "neocand: SIDE: why; the
// record is left as it was", the side file named as its record is.
void check_side_files(record& into, std::string_view what, const std::string& name,
                      const std::string& from) {
  std::optional<side_file_refusal> r = take_side_file_refusal();
  if (!r) return;
  // SQLite names a side file from its database's full path, followed by
  // "-journal", "-wal" or "-shm", the only names the guard refuses.
  const char* full = sqlite3_db_filename(into.handle(), "main");
  std::size_t n = full == nullptr ? 0 : std::strlen(full);
  std::size_t suffix = r->path.rfind('-');
  std::string shown = r->path;
  if (n > 0 && r->path.compare(0, n, full) == 0) {
    shown = into.path() + r->path.substr(n);
  } else if (suffix != std::string::npos) {
    shown = from + r->path.substr(suffix);
  }
  fatal_file_about(what, name, shown, r->reason + "; the record is left as it was");
}

// Runs `sql`, which gives at most one row, binding `text` to ?1 when it is
// not empty; the row's first column (0 without one). Ends the run with
// "can not <what> file <name>" and SQLite's reason on a failure, or with
// the side file the guard refused (check_side_files) of the record merged
// into or of `from`, the record read.
// The statement's steps are bounded as any on the record, its own pages and
// those of the record attached (`more_pages`) counted.
std::uint64_t run(record& into, std::uint64_t more_pages, const std::string& sql,
                  std::string_view what, const std::string& name, const std::string& from,
                  std::string_view text = {}) {
  sqlite3* db = into.handle();
  into.start_statement(more_pages);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    std::string why = record_failure_reason(db);
    check_side_files(into, what, name, from);
    fatal_file_because(what, name, why);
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
  check_side_files(into, what, name, from);
  if (!why.empty()) fatal_file_because(what, name, why);
  return n;
}

// The record read, attached for as long as this lives.
class attachment {
 public:
  attachment(record& into, const std::string& from) : into_(into) {
    run(into_, 0, std::string("ATTACH DATABASE ?1 AS ") + shard_schema, "open", from, from,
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
  merge_transaction(record& db, const std::string& into, const std::string& from)
      : db_(db), into_(into), from_(from) {
    run(db_, 0, "BEGIN IMMEDIATE", "write", into_, from_);
    open_ = true;
  }
  ~merge_transaction() {
    if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  merge_transaction(const merge_transaction&) = delete;
  merge_transaction& operator=(const merge_transaction&) = delete;
  void commit() {
    run(db_, 0, "COMMIT", "write", into_, from_);
    open_ = false;
  }

 private:
  record& db_;
  const std::string& into_;
  const std::string& from_;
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
  // SQLite opens the record read's side files when it first reads it:
  // its size is read first, so that one the guard refuses is told of.
  std::uint64_t pages =
      run(into, 0, std::string("PRAGMA ") + shard_schema + ".page_count", "read", from, from);
  // The record read is checked here, before anything else is read from
  // it; it may be of any version this program reads.
  int version = check_record_schema(db, shard_schema, from);

  // A failure of the statements is told of the record read, whose rows
  // they move (a row that breaks a rule of the schema); one of the
  // transaction's start or end, of the record merged into.
  const std::string& name = into.path();
  merge_transaction t(into, name, from);
  run(into, pages, "DROP TABLE IF EXISTS temp.incoming", "write", from, from);
  for (const std::string& sql : merge_statements(version)) {
    run(into, pages, sql, "write", from, from);
  }
  std::uint64_t merged = run(into, pages, "SELECT count(*) FROM temp.incoming", "read", from, from);
  run(into, pages, "DROP TABLE temp.incoming", "write", from, from);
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
    run(target, 0, "PRAGMA main.cache_size = -65536", "open", into, into);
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
