// What tells a neocand record's schema from a crafted one: the tables,
// views and indexes record.sql makes, exactly as it makes them. A record
// may hold views and indexes of its users besides (and the statistics of
// ANALYZE), but no other table and no trigger, which would run within
// neocand's own writes.
#pragma once

#include <sqlite3.h>

#include <string>

namespace neocand {

// Checks the database `schema` of `db` ("main", or the name of an attached
// one) before anything else is read from it; `name` is its file as the
// user named it. Ends the run with "can not open file NAME" and the reason
// unless it is a neocand record ("neocand: NAME: not a neocand record") of
// a version this program reads, record_first_version to record_version
// ("...: a neocand record of version N; this neocand reads versions 1 to
// M"), that holds that version's schema ("...: its schema is not
// neocand's; the record is left as it was"). The schema's statements are
// compared without their comments and layout, which a later neocand may
// reword. Reads only the pragmas and sqlite_schema. Returns the version.
int check_record_schema(sqlite3* db, const char* schema, const std::string& name);

}  // namespace neocand
