// Preloaded into a run of the binary (LD_PRELOAD), makes the system's
// close() fail as a file system that reports its write errors at the
// close does (NFS, a full quota): every close of a descriptor whose file's
// name ends with $FAILING_CLOSE_OF closes it and gives -1 with EIO. The
// binary is the release one, unchanged: what fails is the call itself.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool fails(int fd) {
  const char* suffix = std::getenv("FAILING_CLOSE_OF");
  if (suffix == nullptr || *suffix == '\0') return false;
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  ssize_t got = ::readlink(link.c_str(), target.data(), target.size());
  if (got <= 0) return false;
  target.resize(static_cast<std::size_t>(got));
  return std::string_view(target).ends_with(suffix);
}

}  // namespace

extern "C" int close(int fd) {
  using close_function = int (*)(int);
  static const close_function real = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "close"));
  bool fail = fails(fd);
  int result = real(fd);
  if (fail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}
