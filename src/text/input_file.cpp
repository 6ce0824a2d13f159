#include "input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fatal.h"

namespace neocand {

namespace {

// A file of its own in the temporary directory, with no name.
int unnamed_temporary() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = base + "/neocand-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// The bytes free for an unprivileged user in the file system of `fd`,
// or the most there can be when it does not say.
std::uint64_t free_bytes(int fd) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

}  // namespace

int open_without_waiting(const std::string& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fatal_file("open", path, errno);
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd);
    fatal_file("read", path, error);
  }
  return fd;
}

void wait_for_bytes(int fd, const struct stat& st, const std::string& path) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fatal_file("read", path, errno);
  if (!S_ISFIFO(st.st_mode)) return;
  // A read with no writer yet would end at once; poll waits until one has
  // come and written, or gone.
  struct pollfd one {
    fd, POLLIN, 0
  };
  while (::poll(&one, 1, -1) < 0) {
    if (errno != EINTR) fatal_file("read", path, errno);
  }
}

input_file::input_file(const std::string& path, input_kind kind) : path_(path) {
  struct stat st {};
  fd_ = open_without_waiting(path_, st);
  // A constructor that throws runs no destructor: the file is closed here.
  try {
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISREG(st.st_mode) || kind == input_kind::stream_too) {
      if (!S_ISREG(st.st_mode)) wait_for_bytes(fd_, st, path_);
      copy_to_temporary();
    } else {
      fatal_file_because("read", path_, "not a regular file");
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

input_file::~input_file() {
  if (fd_ >= 0) ::close(fd_);
}

void input_file::copy_to_temporary() {
  constexpr std::size_t chunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[chunk]);
  int copy = -1;
  std::uint64_t total = 0;
  // The room the copy may take: what its file system had free when it
  // began. A copy that would outgrow it fails with the room it needed by
  // then, rather than fill the file system first.
  std::uint64_t room = 0;
  auto fail = [&](int error, const std::string& context) {
    if (copy >= 0) ::close(copy);
    fatal_file("read", path_, error, context);
  };
  auto out_of_room = [&](std::uint64_t needed, std::uint64_t free) {
    fail(ENOSPC, "while making a temporary copy (the copy needs at least " +
                     std::to_string(needed) + " bytes, " + std::to_string(free) + " are free)");
  };
  for (;;) {
    ssize_t got = ::read(fd_, buffer.get(), chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno, "");
    if (got == 0) break;
    // An empty file needs no copy; the first bytes make one.
    if (copy < 0) {
      copy = unnamed_temporary();
      if (copy < 0) fail(errno, "while making a temporary copy");
      room = free_bytes(copy);
    }
    std::uint64_t needed = total + static_cast<std::uint64_t>(got);
    if (needed > room) out_of_room(needed, room);
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(copy, buffer.get() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put == 0 || (put < 0 && errno == ENOSPC)) out_of_room(needed, total + done);
      if (put < 0) fail(errno, "while making a temporary copy");
      done += put;
    }
    total += static_cast<std::uint64_t>(got);
  }
  if (copy >= 0) {
    ::close(fd_);
    fd_ = copy;
  }
  size_ = total;
}

void input_file::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  while (n > 0) {
    ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank under the run reads short: an error too.
    if (got <= 0) fatal_file("read", path_, got < 0 ? errno : EIO);
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

}  // namespace neocand
