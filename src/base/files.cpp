/*
 * Makes new files, writes them and renames them over final names, keeping each name registered for
 * removal on an interrupt until it is renamed or given up. new_file ties a name and descriptor to
 * an object's life; replace_file goes through a temporary, so `path` changes only by the rename.
 */
#include "files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fatal.h"
#include "interrupts.h"
#include "test_points.h"

namespace neocand {

int create_new(const std::string& path) {
  int fd = create_tracked(path);
  if (fd < 0) return -1;
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
  if (error != 0) {
    ::close(fd);
    remove_tracked(path);
    // Set again because the close and the removal may have changed it.
    errno = error;
    return -1;
  }
  return fd;
}

new_file::new_file(const std::string& name) : name_(name) {
  fd_ = create_new(name_);
  if (fd_ < 0) fatal_file("create", name_, errno);
}

std::unique_ptr<new_file> new_file::attempt(const std::string& name) {
  // The object is made before the file, so a failed allocation leaves no file behind.
  auto made = std::unique_ptr<new_file>(new new_file(name, -1));
  made->fd_ = create_new(made->name_);
  if (made->fd_ < 0) {
    // Otherwise the destructor would remove whatever already stands at the name.
    made->named_ = false;
    return nullptr;
  }
  return made;
}

new_file::~new_file() {
  if (named_) remove_tracked(name_);
  if (fd_ >= 0) ::close(fd_);
}

void new_file::forget_name() {
  untrack(name_);
  named_ = false;
}

// A write may be partial: if 4 of 10 bytes go out at offset 100, the next round writes 6 at 104. A
// write of 0 bytes counts as a full disk, as retrying could loop forever.
int write_at(int fd, std::uint64_t offset, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return 0;
}

void write_temporary(const std::string& path, const std::string& temporary,
                     std::string_view bytes) {
  // create_new refuses a name that exists, so a leftover has to go first; finding none is no
  // error.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) fatal_file("create", path, errno);
  int fd = create_new(temporary);
  if (fd < 0) fatal_file("create", path, errno);
  int error =
      test_fault("corpus-summary-write") ? ENOSPC : write_at(fd, 0, bytes.data(), bytes.size());
  // A close can report a late write failure; an earlier error is kept over it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    remove_tracked(temporary);
    fatal_file("write", path, error);
  }
}

void put_in_place(const std::string& path, const std::string& temporary) {
  int error = 0;
  {
    // An interrupt comes before the rename or after it.
    interrupts_held hold;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      error = errno;
    } else {
      // Within the same hold as the rename, so that no interrupt finds `temporary` still
      // registered after its file has moved to `path`.
      untrack(temporary);
    }
  }
  if (error != 0) {
    remove_tracked(temporary);
    fatal_file("create", path, error);
  }
}

void replace_file(const std::string& path, const std::string& temporary, std::string_view bytes) {
  write_temporary(path, temporary, bytes);
  put_in_place(path, temporary);
}

}  // namespace neocand
