#include "late_release.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <system_error>

#include "test_points.h"

namespace neocand {

namespace {

// Below this the blocks are freed at once, for less than starting a
// process costs.
constexpr off_t large_file_bytes = off_t{16} << 20;

// The processes started, reaped once they have ended.
std::mutex started_lock;
std::vector<pid_t> started;

// Whether some of the file's pages in memory are not on disk yet: asked of
// the system where it can tell (Linux 6.5 and later), taken as no
// elsewhere, where dropping them writes them first.
bool has_unwritten_pages(int fd) {
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr long cachestat_call = 451;  // the same number on both
  struct {
    std::uint64_t offset, length;  // 0, 0: the whole file
  } range{0, 0};
  struct {
    std::uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } pages{};
  if (::syscall(cachestat_call, fd, &range, &pages, 0) == 0) return pages.dirty > 0;
#endif
  (void)fd;
  return false;
}

void reap() {
  std::lock_guard<std::mutex> hold(started_lock);
  std::erase_if(started, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Starts `cat` reading a pipe, with the descriptors `fds` inherited: it
// ends when the pipe is closed, after this process has closed its own
// copies, so its end is the last reference. False when it cannot start.
bool hand_over(const std::vector<int>& fds) {
  if (test_fault("threads")) return false;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // With no signal blocked and the defaults restored, whatever this run
  // had set.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  for (int fd : fds) ::fcntl(fd, F_SETFD, 0);
  char name[] = "cat";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  bool started_it = posix_spawn(&pid, "/bin/cat", &actions, &attributes, argv, envp) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[0]);
  for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (started_it) {
    for (int fd : fds) ::close(fd);
    std::lock_guard<std::mutex> hold(started_lock);
    started.push_back(pid);
  }
  ::close(pipe_fds[1]);
  return started_it;
}

}  // namespace

void late_release::keep(int fd) {
  struct stat st {};
  bool large = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= large_file_bytes;
  (large ? large_ : small_).push_back(fd);
}

void late_release::drop_cached_pages(std::vector<std::string> names) {
  if (dropping_.joinable() || test_fault("threads")) return;
  auto drop = [names = std::move(names)] {
    for (const std::string& name : names) {
      int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= large_file_bytes &&
          !has_unwritten_pages(fd)) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      }
      ::close(fd);
    }
  };
  try {
    dropping_ = std::thread(std::move(drop));
  } catch (const std::system_error&) {
  }
}

void late_release::release() {
  if (dropping_.joinable()) dropping_.join();
  for (int fd : small_) ::close(fd);
  small_.clear();
  if (large_.empty()) return;
  reap();
  if (!hand_over(large_)) {
    for (int fd : large_) ::close(fd);
  }
  large_.clear();
}

}  // namespace neocand
