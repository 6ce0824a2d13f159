// The files SQLite keeps beside a database (NAME-journal, NAME-wal,
// NAME-shm), guarded for a directory that other users can write to: a
// side file that is not a regular file, that has other links, or whose
// owner is neither the running user nor the database's owner is neither
// opened, read, truncated nor removed.
//
// The guard replaces the unix VFS's "open" and "unlink" for the whole
// process, so that it covers every side file of every connection
// (the -shm file is opened by the VFS itself, not through xOpen). Every
// open gets O_NOFOLLOW and O_NONBLOCK (a FIFO never blocks it); a side
// file's checks are made with fstat on the very descriptor SQLite goes on
// to use, so that no file can be swapped in between the check and the
// use.
#pragma once

#include <optional>
#include <string>

namespace neocand {

// Installs the guard, once per process; every later call does nothing.
// Call it before the first connection is opened.
void guard_side_files();

// A side file the guard refused: its path as SQLite named it, and why
// ("owned by another user", "not a regular file", "has other links").
struct side_file_refusal {
  std::string path;
  std::string reason;
};

// The first side file of the database at `database` (its full path, as
// SQLite names it) that the guard would refuse, looked up by name: a new
// record is refused so before anything is written into it. The guard
// still checks what SQLite opens.
std::optional<side_file_refusal> side_file_refusal_at(const std::string& database);

// The first refusal the calling thread met since its last call, if any,
// which the call forgets. SQLite opens and removes a connection's files
// on the thread that uses the connection.
std::optional<side_file_refusal> take_side_file_refusal();

}  // namespace neocand
