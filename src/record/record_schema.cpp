#include "record_schema.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "fatal.h"

namespace neocand {

// record.sql, embedded at build time.
extern const std::string_view record_sql;

namespace {

// A row of sqlite_schema: type, name, tbl_name, and sql (absent for the
// indexes SQLite makes for a key).
struct schema_row {
  std::string type, name, table;
  bool has_sql = false;
  std::string sql;
  auto key() const { return std::tie(type, name, table, has_sql, sql); }
  bool operator<(const schema_row& o) const { return key() < o.key(); }
  bool operator==(const schema_row& o) const { return key() == o.key(); }
};

std::string text_of(sqlite3_stmt* s, int k) {
  const unsigned char* p = sqlite3_column_text(s, k);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, k)));
}

// The rows of `schema`'s sqlite_schema, sorted; false when it cannot be
// read.
bool rows_of(sqlite3* db, const char* schema, std::vector<schema_row>& rows) {
  std::string quoted = "\"";
  for (const char* c = schema; *c != '\0'; ++c) {
    quoted += *c;
    if (*c == '"') quoted += '"';
  }
  quoted += '"';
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
    r.sql = text_of(s, 3);
  }
  sqlite3_finalize(s);
  std::sort(rows.begin(), rows.end());
  return rc == SQLITE_DONE;
}

// The schema record.sql makes, in a database in memory, made once.
const std::vector<schema_row>& own_schema() {
  static std::vector<schema_row> rows;
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3* db = nullptr;
    std::string sql(record_sql);
    bool made = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                                nullptr) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                rows_of(db, "main", rows);
    sqlite3_close_v2(db);
    if (!made) throw std::bad_alloc();
  });
  return rows;
}

bool allowed_besides(const schema_row& r) {
  if (r.type == "view" || r.type == "index") return true;
  // ANALYZE's statistics.
  return r.type == "table" && (r.name == "sqlite_stat1" || r.name == "sqlite_stat4");
}

}  // namespace

void check_record_schema(sqlite3* db, const char* schema, const std::string& name) {
  const std::vector<schema_row>& own = own_schema();
  std::vector<schema_row> rows;
  if (!rows_of(db, schema, rows)) fatal_file_because("open", name, sqlite3_errmsg(db));
  bool same = std::includes(rows.begin(), rows.end(), own.begin(), own.end());
  if (same) {
    std::vector<schema_row> besides;
    std::set_difference(rows.begin(), rows.end(), own.begin(), own.end(),
                        std::back_inserter(besides));
    same = std::all_of(besides.begin(), besides.end(), allowed_besides);
  }
  if (!same) {
    fatal_file_because("open", name, "its schema is not neocand's; the record is left as it was");
  }
}

}  // namespace neocand
