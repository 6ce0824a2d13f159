// What tells a neocand record's schema from a crafted one: the tables,
// views and indexes record.sql makes, exactly as it makes them. A record
// may hold views and indexes of its users besides (and the statistics of
// ANALYZE), but no other table and no trigger, which would run within
// neocand's own writes.
#pragma once

#include <sqlite3.h>

#include <string>

namespace neocand {

// Ends the run with "can not open file NAME" and "neocand: NAME: its
// schema is not neocand's; the record is left as it was" unless the
// database `schema` of `db` ("main", or the name of an attached one) holds
// record.sql's schema; `name` is the database's file as the user named
// it. Reads only sqlite_schema.
void check_record_schema(sqlite3* db, const char* schema, const std::string& name);

}  // namespace neocand
