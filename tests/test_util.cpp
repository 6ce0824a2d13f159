/*
 * Gives tests a private directory, file and SQLite access, and two ways to run the binary. One
 * builds a shell command, waits for it and reads its output back from files; the other forks and
 * execs directly, so a test can act while the process lives. There the pid, the pipe from its
 * standard error and the text gathered so far are shared state, and once the process is reaped the
 * destructor leaves its pid alone.
 */
#include "test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace neocand_test {

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "neocand-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  // Errors go into ec and are dropped, since an exception leaving a destructor would end the whole
  // test program.
  std::error_code ec;
  // Directories a test made unreadable or unwritable are opened up first.
  std::system(("chmod -R u+rwx " + shell_quote(path_) + " 2>/dev/null").c_str());
  std::filesystem::remove_all(path_, ec);
  for (const std::string& name : besides_) std::filesystem::remove(name, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing " + path + ">";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::map<std::string, std::string> snapshot(const temp_dir& dir) {
  std::map<std::string, std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string path = e.path().string();
    // lstat describes a link itself, so a dangling one is listed too. The inode in front can tell
    // a file replaced by one with equal bytes from a file left alone.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_ino) + " ";
    if (S_ISREG(st.st_mode)) {
      what += "file " + read_file(path);
    } else if (S_ISLNK(st.st_mode)) {
      what += "link " + std::filesystem::read_symlink(path).string();
    } else {
      what += S_ISDIR(st.st_mode) ? "directory" : S_ISFIFO(st.st_mode) ? "fifo" : "other";
    }
    names[e.path().filename().string()] = what;
  }
  return names;
}

bool is_regular_file(const std::string& path) {
  return std::filesystem::is_regular_file(path);
}

// Within single quotes the shell expands nothing; a quote itself closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. An empty string gives '', still one
// argument.
std::string shell_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    out = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 10000);
  char* error = nullptr;
  // Captures nothing, so that it can serve as a C callback; out arrives through the void pointer.
  // A row of 1 and NULL adds "1|NULL" and a line feed. Returning nonzero would stop the query.
  auto row = [](void* to, int n, char** values, char**) {
    std::string& rows = *static_cast<std::string*>(to);
    for (int k = 0; k < n; ++k) {
      if (k > 0) rows += '|';
      rows += values[k] != nullptr ? values[k] : "NULL";
    }
    rows += '\n';
    return 0;
  };
  if (sqlite3_exec(db, sql.c_str(), row, &out, &error) != SQLITE_OK) {
    out = std::string("error: ") + (error != nullptr ? error : "?");
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return out;
}

run_result run_in(const temp_dir& dir, const std::string& command) {
  // The output files lie beside the directory, so a snapshot of it does not show them:
  // /tmp/x/../x.console is /tmp/x.console.
  std::string base = dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string();
  std::string console = base + ".console";
  std::string errors = base + ".errors";
  std::string full = "cd " + shell_quote(dir.path()) +
                     " && NEOCAND=" + shell_quote(NEOCAND_BINARY) +
                     " && NEOCAND_TESTING=" + shell_quote(NEOCAND_TESTING_BINARY) +
                     " && export NEOCAND NEOCAND_TESTING && (" + command + ") > " +
                     shell_quote(console) + " 2> " + shell_quote(errors);
  int raw = std::system(full.c_str());
  run_result result{};
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    // The shell reports a command killed by signal N as exit status 128 + N; the same sum here
    // makes both cases agree, 137 for SIGKILL.
    result.status = 128 + WTERMSIG(raw);
  } else {
    result.status = -1;
  }
  result.console = read_file(console);
  result.errors = read_file(errors);
  std::filesystem::remove(console);
  std::filesystem::remove(errors);
  return result;
}

run_result run_neocand(const temp_dir& dir, std::initializer_list<std::string> args) {
  std::string command = "\"$NEOCAND\"";
  for (const std::string& a : args) {
    command += ' ';
    command += shell_quote(a);
  }
  return run_in(dir, command);
}

child::child(const temp_dir& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const std::string& console_path,
             const std::vector<int>& ignored) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Everything the child needs is made before fork: after it, only calls
  // that are safe in the child of a threaded process.
  bool switched = std::any_of(env.begin(), env.end(),
                              [](const std::string& e) { return e.starts_with("NEOCAND_TEST_"); });
  std::vector<std::string> argv_strings = {switched ? NEOCAND_TESTING_BINARY : NEOCAND_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // These pointers, like those in envp, refer into the string vectors, which must not grow once
  // they are taken.
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Opened before the fork, so a relative path counts from the test's own working directory, not
  // from dir. The copy dup2 makes lacks the close-on-exec flag and stays open as standard output.
  int out = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw std::runtime_error("cannot create " + console_path);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    for (int s : ignored) ::signal(s, SIG_IGN);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(pipe_fds[1]);
  errors_fd_ = pipe_fds[0];
}

child::~child() {
  // A reaped pid may by now belong to another process, so only one not yet reaped is killed.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait_end();
  }
  if (errors_fd_ >= 0) ::close(errors_fd_);
}

bool child::wait_for(const std::string& text) {
  char buffer[4096];
  // Searches all the text read so far, so a match split between two reads is found and one that
  // came earlier needs no read.
  while (errors_.find(text) == std::string::npos) {
    ssize_t got = ::read(errors_fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    errors_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool child::wait_stopped() {
  int status = 0;
  if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  // It ended instead of stopping, and this waitpid has reaped it; a later wait_end would give -1.
  ended_ = true;
  return false;
}

void child::signal(int number) {
  ::kill(pid_, number);
}

int child::wait_end() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  ended_ = true;
  char buffer[4096];
  // Bytes left in the pipe outlive the process; reading them here completes errors().
  for (ssize_t got; (got = ::read(errors_fd_, buffer, sizeof buffer)) > 0;) {
    errors_.append(buffer, static_cast<std::size_t>(got));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGKILL gives 1009, outside the 0 to 255 of exit statuses.
  if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
  return -1;
}

}  // namespace neocand_test
