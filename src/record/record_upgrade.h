// The record's earlier versions: the schema version 1 was made with, and
// the statements that make each later version of the one before it
// (upgrades/*.sql, embedded at build time). A record of an earlier
// version is checked against its version's schema, then upgraded in place
// in the transaction that checked it, so that it is of one version or the
// other whatever stops the run; each change of record.sql raises
// record_version and adds its upgrade here.
#pragma once

#include <string>
#include <string_view>

namespace neocand {

// The oldest version of a record that this program reads and upgrades.
inline constexpr int record_first_version = 1;

// The statements that make the schema of `version` in an empty database:
// record.sql for record_version, and for an earlier one version 1's
// schema followed by each upgrade up to it. Empty for a version out of
// record_first_version to record_version.
std::string record_schema_sql(int version);

// The statements that upgrade a record of version `to` - 1 to `to`, its
// user_version included; empty for a `to` out of record_first_version + 1
// to record_version. They run with the CHECK constraints ignored, which
// ALTER TABLE ... ADD COLUMN would otherwise evaluate on every row: what
// they add must hold in every row already (a column NULL in all of them),
// and the schema is checked again after them.
std::string_view record_upgrade_sql(int to);

}  // namespace neocand
