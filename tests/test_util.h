// Helpers for tests that work on real files: a fresh temporary directory,
// writing and reading files byte for byte, and running the built binary.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace neocand_test {

// A temporary directory, removed with its contents when the object dies.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // A name beside the directory, outside it and of it alone (tests that
  // run at once each have theirs), removed with it.
  std::string beside(std::string_view name) const {
    besides_.push_back(path_ + "-" + std::string(name));
    return besides_.back();
  }

 private:
  std::string path_;
  mutable std::vector<std::string> besides_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// Every name in `dir` with what it is: for a regular file its inode and
// bytes, for a link its target, for anything else its kind and inode.
// Nothing is opened but regular files.
std::map<std::string, std::string> snapshot(const temp_dir& dir);
bool is_regular_file(const std::string& path);

// The console up to the dictionary phase's line, and up to the scan's.
inline const std::string console_head = "initializing variables\nloading dictionary";
inline const std::string console_scan = console_head + "\nlooking for new words";

struct run_result {
  int status;           // exit status; 128 + N when the signal N ended the run
  std::string console;  // standard output
  std::string errors;   // standard error
};

// Runs `command` with /bin/sh inside `dir`; $NEOCAND names the binary,
// $NEOCAND_TESTING the build of it that reads the NEOCAND_TEST_* switches
// (src/base/test_points.h).
run_result run_in(const temp_dir& dir, const std::string& command);

// Runs the binary in `dir` with the given arguments (quoted for the shell).
run_result run_neocand(const temp_dir& dir, std::initializer_list<std::string> args);

std::string shell_quote(std::string_view s);

// What child::wait_end gives for a process that the signal N ended.
constexpr int killed_by(int signal_number) {
  return 1000 + signal_number;
}

// The rows `sql` gives in the SQLite database at `path` (created when
// missing), each a line of its columns separated by '|' (NULL as "NULL");
// or "error: REASON".
std::string query(const std::string& path, const std::string& sql);

// A run of the binary that goes on while the test watches it.
class child {
 public:
  // Starts the binary in `dir` with `args` and, added to the environment,
  // `env` ("NAME=value"). Its standard output goes to `console_path`.
  // When `env` sets a NEOCAND_TEST_* switch, the binary is neocand-testing.
  child(const temp_dir& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& env, const std::string& console_path,
        const std::vector<int>& ignored = {});
  // With `ignored`, it starts with those signals ignored, as under nohup
  // or in the background of a script.
  ~child();
  child(const child&) = delete;
  child& operator=(const child&) = delete;

  // Reads its standard error until `text` has appeared; false when it
  // ended first.
  bool wait_for(const std::string& text);
  // Waits until it has stopped itself (SIGSTOP).
  bool wait_stopped();
  void signal(int number);
  // Waits for its end: the exit status, or killed_by(N) when the signal N
  // ended it (an exit with status 128 + N is not that).
  int wait_end();
  // What it wrote on standard error so far.
  const std::string& errors() const { return errors_; }

 private:
  int pid_ = -1;
  int errors_fd_ = -1;
  std::string errors_;
  bool ended_ = false;
};

}  // namespace neocand_test
