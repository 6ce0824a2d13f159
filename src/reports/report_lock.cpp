#include "report_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fatal.h"
#include "interrupts.h"
#include "test_points.h"

namespace neocand {

namespace {

// How often a run tries again when the name changed under it: another run
// took it or removed a stale one meanwhile.
constexpr int lock_attempts = 100;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What stands at `name`, which exists and is not this run's: a killed
// run's lock file is removed, a live run's ends this one.
void remove_stale(const std::string& name, const std::string& text) {
  struct stat named {};
  if (::lstat(name.c_str(), &named) != 0) {
    if (errno == ENOENT) return;
    fatal_file("create", name, errno);
  }
  if (S_ISDIR(named.st_mode)) fatal_file("create", name, EISDIR);
  if (S_ISREG(named.st_mode)) {
    // Opened only to try its lock: for reading, without following a link
    // or waiting on a FIFO that took its place meanwhile.
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !same_file(held, named)) {
      ::close(fd);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        fatal_file_because("create", name, "another run is writing the reports of " + text);
      }
      fatal_file("create", name, error);
    }
    // Holding its lock, no other run removes it meanwhile; the name is
    // removed only while it still names this file.
    struct stat still {};
    int error = 0;
    if (::lstat(name.c_str(), &still) == 0 && same_file(still, held) &&
        ::unlink(name.c_str()) != 0) {
      error = errno;
    }
    ::close(fd);
    if (error != 0) fatal_file("create", name, error);
    return;
  }
  // A link, a FIFO, a socket or a device: no run's lock, removed as a name.
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) fatal_file("create", name, errno);
}

}  // namespace

report_lock::report_lock(const std::string& name, const std::string& text) {
  for (int attempt = 0; attempt < lock_attempts; ++attempt) {
    std::unique_ptr<new_file> made = new_file::attempt(name);
    if (!made) {
      if (errno != EEXIST) fatal_file("create", name, errno);
      remove_stale(name, text);
      continue;
    }
    // A run that found this file before it was locked may take it for a
    // stale one: then the name no longer names it, and this run starts
    // again, leaving the name to the other.
    struct stat held {};
    struct stat named {};
    if (::flock(made->fd(), LOCK_EX | LOCK_NB) == 0 && ::fstat(made->fd(), &held) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && same_file(held, named)) {
      file_ = std::move(made);
      test_point("locked");
      return;
    }
    made->forget_name();
  }
  fatal_file("create", name, EAGAIN);
}

}  // namespace neocand
