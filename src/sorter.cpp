#include "sorter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace neocand {

namespace {

// The caller's environment with LC_ALL=C in place of any LC_ALL, so that
// the order is the same whatever the user's locale.
std::vector<std::string> c_locale_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

pid_t start_sort(const sort_job& job, int out_fd, const std::vector<std::string>& env) {
  // "--" keeps a path that starts with '-' from being read as an option.
  std::string program = "sort";
  std::string end_of_options = "--";
  std::string input = job.input;
  char* argv[] = {program.data(), end_of_options.data(), input.data(), nullptr};
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (std::string& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  if (posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_addclose(&actions, out_fd) == 0) {
    if (posix_spawnp(&pid, "sort", &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool wait_ok(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<sort_result> sort_files(const std::vector<sort_job>& jobs) {
  std::vector<std::string> env = c_locale_environment();
  std::vector<sort_result> results(jobs.size(), sort_result::ok);
  std::vector<pid_t> pids(jobs.size(), -1);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    int fd = ::open(jobs[k].output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0 && fd <= STDERR_FILENO) {
      // Standard output was closed; keep the redirection clear of 0-2.
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      fd = moved;
    }
    if (fd < 0) {
      results[k] = sort_result::cannot_create_output;
      continue;
    }
    pids[k] = start_sort(jobs[k], fd, env);
    ::close(fd);
    if (pids[k] < 0) results[k] = sort_result::failed;
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (pids[k] >= 0 && !wait_ok(pids[k])) results[k] = sort_result::failed;
  }
  return results;
}

}  // namespace neocand
