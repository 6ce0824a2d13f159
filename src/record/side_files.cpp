#include "side_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "fatal.h"

namespace neocand {

namespace {

using open_call = int (*)(const char*, int, int);
using unlink_call = int (*)(const char*);

open_call system_open = nullptr;
unlink_call system_unlink = nullptr;

struct pending_refusal {
  bool set = false;
  std::string path;
  const char* reason = nullptr;
};
thread_local pending_refusal pending;

// The owner of each database, from the descriptor SQLite opened it on,
// not from its name, which another user who can write to the directory
// could give to a file of theirs meanwhile.
std::mutex owners_lock;
std::map<std::string, uid_t, std::less<>> owners;

void note_owner(const char* name, uid_t owner) noexcept {
  try {
    std::lock_guard<std::mutex> hold(owners_lock);
    owners.insert_or_assign(std::string(name), owner);
  } catch (...) {
    // Without memory for its name, the database's side files can only be
    // the running user's.
  }
}

// The length of the database's name when `name` is one of its side files,
// 0 otherwise.
std::size_t database_length(std::string_view name) {
  for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      return name.size() - suffix.size();
    }
  }
  return 0;
}

// Why the side file `name` of the database of `length` bytes of it, which
// is `st`, is refused; nullptr when it is not.
const char* refusal_of(const char* name, std::size_t length, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink != 1) return "has other links";
  if (st.st_uid == ::geteuid()) return nullptr;
  std::lock_guard<std::mutex> hold(owners_lock);
  auto database = owners.find(std::string_view(name, length));
  if (database != owners.end() && database->second == st.st_uid) return nullptr;
  return "owned by another user";
}

// Called from within SQLite, which must not see an exception.
void note_refusal(const char* name, const char* reason) noexcept {
  if (pending.set) return;
  pending.set = true;
  pending.reason = reason;
  try {
    pending.path = name;
  } catch (...) {
    pending.path.clear();
  }
}

int guarded_open(const char* name, int flags, int mode) {
  int fd = system_open(name, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  std::size_t length = database_length(name);
  if (length == 0) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) note_owner(name, st.st_uid);
    return fd;
  }
  if (fd < 0) {
    // O_NOFOLLOW met a symbolic link.
    if (errno == ELOOP) {
      note_refusal(name, "not a regular file");
      errno = ELOOP;
    }
    return fd;
  }
  // O_NONBLOCK stays on the descriptor: it changes nothing for a regular
  // file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  const char* reason = refusal_of(name, length, st);
  if (reason == nullptr) return fd;
  ::close(fd);
  note_refusal(name, reason);
  errno = EPERM;
  return -1;
}

// SQLite removes a stale journal or log. A side file that is not the
// record's own keeps its name. The name is looked at, then removed: what
// is put at the name between the two was put there by a user who can
// write to the directory, and so could remove it as well; and removing a
// name never changes the file behind another link.
int guarded_unlink(const char* name) {
  std::size_t length = database_length(name);
  if (length != 0) {
    struct stat st {};
    if (::lstat(name, &st) == 0) {
      if (const char* reason = refusal_of(name, length, st)) {
        note_refusal(name, reason);
        errno = EPERM;
        return -1;
      }
    }
  }
  return system_unlink(name);
}

}  // namespace

void guard_side_files() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr) {
      throw fatal_error("", reason_line("", "SQLite's file system layer cannot be guarded"));
    }
    system_open = reinterpret_cast<open_call>(vfs->xGetSystemCall(vfs, "open"));
    system_unlink = reinterpret_cast<unlink_call>(vfs->xGetSystemCall(vfs, "unlink"));
    if (system_open == nullptr || system_unlink == nullptr ||
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(guarded_open)) !=
            SQLITE_OK ||
        vfs->xSetSystemCall(vfs, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(guarded_unlink)) !=
            SQLITE_OK) {
      throw fatal_error("", reason_line("", "SQLite's file system layer cannot be guarded"));
    }
  });
}

std::optional<side_file_refusal> side_file_refusal_at(const std::string& database) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string name = database + suffix;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) continue;
    if (const char* reason = refusal_of(name.c_str(), database.size(), st)) {
      return side_file_refusal{name, reason};
    }
  }
  return std::nullopt;
}

std::optional<side_file_refusal> take_side_file_refusal() {
  if (!pending.set) return std::nullopt;
  side_file_refusal r{std::move(pending.path), pending.reason};
  pending = pending_refusal();
  return r;
}

}  // namespace neocand
