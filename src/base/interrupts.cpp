#include "interrupts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "console.h"
#include "fatal.h"
#include "test_points.h"

namespace neocand {

namespace {

// Held while a registered name is made, removed or renamed, and by an
// interrupt, which never gives it back: nothing of the run happens after
// the interrupt has it. Recursive, so that an interrupts_held section may
// register and forget names.
std::recursive_mutex tracked_lock;
std::vector<std::string> tracked;
// What an interrupt does first (on_interrupt), under tracked_lock.
std::function<void()> interrupt_hook;

// The stop signals the run waits for: those not inherited as ignored.
sigset_t waited;
// No thread waits for them: check_interrupts takes them.
std::atomic<bool> unwatched{false};

[[noreturn]] void stop_by(int signal_number) {
  tracked_lock.lock();
  if (interrupt_hook) {
    try {
      interrupt_hook();
    } catch (...) {
    }
  }
  // A line being written goes out whole first.
  stop_console();
  for (const std::string& path : tracked) ::unlink(path.c_str());
  std::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

[[noreturn]] void wait_for_interrupt() {
  int signal_number = 0;
  while (sigwait(&waited, &signal_number) != 0) {
  }
  stop_by(signal_number);
}

}  // namespace

void handle_interrupts() {
  sigemptyset(&waited);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&waited, s);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Blocked in this thread and in every thread started after it. A signal
  // that is ignored is not blocked: a blocked one would be kept pending,
  // and taken, instead of being ignored.
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);
  try {
    if (test_fault("threads")) throw std::system_error(EAGAIN, std::generic_category());
    std::thread(wait_for_interrupt).detach();
  } catch (const std::system_error&) {
    unwatched = true;
  }
}

void check_interrupts() {
  if (!unwatched.load(std::memory_order_relaxed)) return;
  timespec now{0, 0};
  int signal_number = sigtimedwait(&waited, nullptr, &now);
  if (signal_number > 0) stop_by(signal_number);
}

void on_interrupt(std::function<void()> fn) {
  std::lock_guard<std::recursive_mutex> hold(tracked_lock);
  interrupt_hook = std::move(fn);
}

int create_tracked(const std::string& path) {
  std::string name = path;
  std::lock_guard<std::recursive_mutex> hold(tracked_lock);
  // Room first, so that the file is never made without being registered.
  tracked.reserve(tracked.size() + 1);
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  tracked.push_back(std::move(name));
  return fd;
}

void remove_tracked(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(tracked_lock);
  auto at = std::find(tracked.begin(), tracked.end(), path);
  if (at == tracked.end()) return;
  ::unlink(path.c_str());
  tracked.erase(at);
}

void untrack(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(tracked_lock);
  tracked.erase(std::remove(tracked.begin(), tracked.end(), path), tracked.end());
}

interrupts_held::interrupts_held() {
  tracked_lock.lock();
}

interrupts_held::~interrupts_held() {
  tracked_lock.unlock();
}

}  // namespace neocand
