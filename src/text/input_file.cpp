#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

}  // namespace

input_file::input_file(const std::string& path) : path_(path) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fatal_file("open", path_, errno);
  // A constructor that throws runs no destructor: the file is closed here.
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fatal_file("read", path_, errno);
    if (S_ISDIR(st.st_mode)) fatal_file("read", path_, EISDIR);
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      size_ = static_cast<std::uint64_t>(st.st_size);
    } else {
      copy_to_temporary();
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
  auto fail = [&](int error, const char* context) {
    if (copy >= 0) ::close(copy);
    fatal_file("read", path_, error, context);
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
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(copy, buffer.get() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) fail(put < 0 ? errno : ENOSPC, "while making a temporary copy");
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
