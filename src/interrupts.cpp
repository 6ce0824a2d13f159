/*
 * Keeps the paths a run would have to clean up, and has a detached thread that waits for a stop
 * signal, removes them and raises the signal again. One mutex covers both the lists and the file
 * operations that go with them, so the cleaning never sees a path halfway through a change.
 */
#include "interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace neocand {

namespace {

std::mutex tracked_lock;
std::vector<std::string> tracked;
std::vector<std::string> tracked_directories;

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void wait_for_interrupt() {
  // sigwait() needs these signals blocked; this thread inherits the mask handle_interrupts() set
  // just before starting it.
  sigset_t set = interrupt_signals();
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  // The lock is never given back: nothing is renamed or created after this.
  tracked_lock.lock();
  // Files go first because rmdir() removes only an empty directory.
  for (const std::string& path : tracked) ::unlink(path.c_str());
  for (const std::string& path : tracked_directories) ::rmdir(path.c_str());
  // The default action is restored and the signal unblocked before raise(): while blocked, it
  // would only stay pending and the process would not die of it.
  std::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal_number);
  // Reached only if raise() returns; the status follows the shell's convention, 130 for SIGINT
  // (128 + 2).
  _exit(128 + signal_number);
}

}  // namespace

void handle_interrupts() {
  sigset_t set = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(wait_for_interrupt).detach();
}

void track_file(const std::string& path) {
  std::lock_guard<std::mutex> hold(tracked_lock);
  tracked.push_back(path);
}

void untrack_file(const std::string& path) {
  std::lock_guard<std::mutex> hold(tracked_lock);
  tracked.erase(std::remove(tracked.begin(), tracked.end(), path), tracked.end());
}

void remove_tracked(const std::string& path) {
  // Removing and forgetting are one step under the lock, so an interruption cannot later unlink a
  // new file made under the same name.
  std::lock_guard<std::mutex> hold(tracked_lock);
  ::unlink(path.c_str());
  tracked.erase(std::remove(tracked.begin(), tracked.end(), path), tracked.end());
}

void track_directory(const std::string& path) {
  std::lock_guard<std::mutex> hold(tracked_lock);
  tracked_directories.push_back(path);
}

void remove_tracked_directory(const std::string& path) {
  std::lock_guard<std::mutex> hold(tracked_lock);
  ::rmdir(path.c_str());
  tracked_directories.erase(
      std::remove(tracked_directories.begin(), tracked_directories.end(), path),
      tracked_directories.end());
}

int rename_tracked(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(tracked_lock);
  // After a failed rename `from` stays tracked, so an interruption still removes it.
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  tracked.erase(std::remove(tracked.begin(), tracked.end(), from), tracked.end());
  return 0;
}

}  // namespace neocand
