/*
 * Decides whether an open database holds the schema of one of neocand's versions, by comparing its
 * sqlite_schema rows with those of a reference built in memory. The check reads the application
 * id, then the version, and only then picks the reference, since the version indexes the cached
 * references. Both row lists pass through the same reduction of their SQL and the same sort, which
 * the set operations at the end depend on. A failed check ends the run through fatal_file_because.
 */
#include "record_schema.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "fatal.h"
#include "record.h"
#include "record_upgrade.h"

namespace neocand {

namespace {

// A statement of the schema without its comments, and with each run of
// white space outside its quoted strings and names as one space.
std::string without_layout(std::string_view sql) {
  // Space is only remembered when met and written before the next kept character, so none is left
  // at either end. For example, "t(a, -- x" followed by a new line and " b)" becomes "t(a, b)".
  // Whether there is space at all still counts: "a,b" and "a, b" stay different.
  std::string out;
  bool space = false;
  for (std::size_t k = 0; k < sql.size();) {
    char c = sql[k];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      if (space && !out.empty()) out += ' ';
      space = false;
      std::size_t end = k + 1;
      // A quote doubled inside stands for itself.
      for (;;) {
        // Quoted text is copied whole, so two dashes or a run of spaces inside a string are kept
        // and a change there shows up as a difference. An unclosed quote takes the rest of the
        // statement.
        end = sql.find(close, end);
        if (end == std::string_view::npos) {
          end = sql.size();
          break;
        }
        // In 'it''s' the first closing quote found is followed by another, so the search resumes
        // after the pair and stops at the last one. Brackets have no such escape in SQLite.
        if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      out.append(sql.substr(k, end - k));
      k = end;
    } else if (c == '-' && k + 1 < sql.size() && sql[k + 1] == '-') {
      // Stops on the newline itself, which the next pass takes as white space.
      k = std::min(sql.size(),
                   sql.find('\n', k) == std::string_view::npos ? sql.size() : sql.find('\n', k));
      space = true;
    } else if (c == '/' && k + 1 < sql.size() && sql[k + 1] == '*') {
      std::size_t end = sql.find("*/", k + 2);
      k = end == std::string_view::npos ? sql.size() : end + 2;
      space = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      ++k;
    } else {
      if (space && !out.empty()) out += ' ';
      space = false;
      out += c;
      ++k;
    }
  }
  return out;
}

// A row of sqlite_schema: type, name, tbl_name, and sql (absent for the
// indexes SQLite makes for a key), its statement without its layout.
struct schema_row {
  std::string type, name, table;
  bool has_sql = false;
  std::string sql;
  // Equality and order use the same fields, so that sorting and the set operations agree on which
  // rows are the same.
  auto key() const { return std::tie(type, name, table, has_sql, sql); }
  bool operator<(const schema_row& o) const { return key() < o.key(); }
  bool operator==(const schema_row& o) const { return key() == o.key(); }
};

std::string text_of(sqlite3_stmt* s, int k) {
  const unsigned char* p = sqlite3_column_text(s, k);
  // A NULL column reads as an empty string, which is why has_sql is recorded separately.
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, k)));
}

// The rows of `schema`'s sqlite_schema, sorted; false when it cannot be
// read.
// A schema's name quoted for SQL.
std::string quoted_name(const char* schema) {
  std::string quoted = "\"";
  for (const char* c = schema; *c != '\0'; ++c) {
    // An inner double quote is written twice, so a"b becomes "a""b" and cannot end the name early.
    quoted += *c;
    if (*c == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

bool rows_of(sqlite3* db, const char* schema, std::vector<schema_row>& rows) {
  std::string quoted = quoted_name(schema);
  std::string sql = "SELECT type, name, tbl_name, sql FROM " + quoted + ".sqlite_schema";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    schema_row& r = rows.emplace_back();
    r.type = text_of(s, 0);
    r.name = text_of(s, 1);
    r.table = text_of(s, 2);
    r.has_sql = sqlite3_column_type(s, 3) != SQLITE_NULL;
    r.sql = without_layout(text_of(s, 3));
  }
  sqlite3_finalize(s);
  // std::includes and std::set_difference need both lists in this order.
  std::sort(rows.begin(), rows.end());
  // Any end other than SQLITE_DONE is a failed read, and the rows gathered so far must not be
  // used.
  return rc == SQLITE_DONE;
}

// The schema of a version (record_schema_sql), in a database in memory,
// made once.
const std::vector<schema_row>& schema_of(int version) {
  // Indexed by the version itself, so the caller must have checked its range. The lists live as
  // long as the process, which keeps the returned reference valid.
  static std::vector<schema_row> rows[record_version + 1];
  static std::once_flag once[record_version + 1];
  std::call_once(once[version], [version] {
    sqlite3* db = nullptr;
    std::string sql = record_schema_sql(version);
    bool made = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                                nullptr) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                rows_of(db, "main", rows[version]);
    sqlite3_close_v2(db);
    if (!made) throw std::bad_alloc();
  });
  return rows[version];
}

// Judges only rows that the version's own schema lacks. A changed neocand view is still refused,
// because its original row is then missing.
bool allowed_besides(const schema_row& r) {
  if (r.type == "view" || r.type == "index") return true;
  // ANALYZE's statistics.
  return r.type == "table" && (r.name == "sqlite_stat1" || r.name == "sqlite_stat4");
}

// One number a pragma of `schema` gives.
std::int64_t pragma_of(sqlite3* db, const std::string& quoted, const char* pragma,
                       const std::string& name) {
  std::string sql = "PRAGMA " + quoted + "." + pragma;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK ||
      sqlite3_step(s) != SQLITE_ROW) {
    // Copied before the finalize, as SQLite owns the message and may overwrite it.
    std::string why = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    fatal_file_because("open", name, why);
  }
  std::int64_t n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return n;
}

}  // namespace

int check_record_schema(sqlite3* db, const char* schema, const std::string& name) {
  std::string quoted = quoted_name(schema);
  if (pragma_of(db, quoted, "application_id", name) != record_application_id) {
    fatal_file_because("open", name, "not a neocand record");
  }
  std::int64_t version = pragma_of(db, quoted, "user_version", name);
  if (version < record_first_version || version > record_version) {
    fatal_file_because("open", name,
                       "a neocand record of version " + std::to_string(version) +
                           "; this neocand reads versions " + std::to_string(record_first_version) +
                           " to " + std::to_string(record_version));
  }
  const std::vector<schema_row>& own = schema_of(static_cast<int>(version));
  std::vector<schema_row> rows;
  if (!rows_of(db, schema, rows)) fatal_file_because("open", name, sqlite3_errmsg(db));
  // Every row of the version's schema must be present and equal; a table with one altered column
  // fails here.
  bool same = std::includes(rows.begin(), rows.end(), own.begin(), own.end());
  if (same) {
    std::vector<schema_row> besides;
    // What remains are the additions: a user's view passes, while a trigger or another table makes
    // the schema differ.
    std::set_difference(rows.begin(), rows.end(), own.begin(), own.end(),
                        std::back_inserter(besides));
    same = std::all_of(besides.begin(), besides.end(), allowed_besides);
  }
  if (!same) {
    fatal_file_because("open", name, "its schema is not neocand's; the record is left as it was");
  }
  return static_cast<int>(version);
}

}  // namespace neocand
