/*
 * Assembles the SQL for a record's schema at a given version, and hands out single upgrade steps,
 * from statements embedded as strings. Both functions answer a version out of range with an empty
 * result.
 */
#include "record_upgrade.h"

#include "record.h"

namespace neocand {

// record.sql and upgrades/*.sql, embedded at build time.
extern const std::string_view record_sql;
extern const std::string_view record_version_1_sql;
extern const std::string_view record_to_version_2_sql;
extern const std::string_view record_to_version_3_sql;

namespace {

// upgrades[v] makes version v of version v - 1.
const std::string_view* upgrades() {
  // The index is the version reached, so entries 0 and 1 are empty: no upgrade leads to them.
  static const std::string_view all[] = {{}, {}, record_to_version_2_sql, record_to_version_3_sql};
  static_assert(sizeof(all) / sizeof(all[0]) == record_version + 1,
                "each version after the first has its upgrade");
  return all;
}

}  // namespace

std::string record_schema_sql(int version) {
  if (version < record_first_version || version > record_version) return {};
  if (version == record_version) return std::string(record_sql);
  std::string sql(record_version_1_sql);
  // For version 2 this appends only upgrades()[2] to the first schema; for version 1 the loop does
  // not run.
  for (int to = record_first_version + 1; to <= version; ++to) {
    sql += '\n';
    sql += upgrades()[to];
  }
  return sql;
}

std::string_view record_upgrade_sql(int to) {
  if (to <= record_first_version || to > record_version) return {};
  return upgrades()[to];
}

}  // namespace neocand
