// Helpers for tests that work on real files: a fresh temporary directory,
// writing and reading files byte for byte, and running the built binary.
#pragma once

#include <string>
#include <string_view>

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

 private:
  std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
bool is_regular_file(const std::string& path);

// The console up to the dictionary phase's line, and up to the scan's.
inline const std::string console_head = "initializing variables\nloading dictionary";
inline const std::string console_scan = console_head + "\nlooking for new words";

struct run_result {
  int status;           // exit status, or 128 + signal
  std::string console;  // standard output
  std::string errors;   // standard error
};

// Runs `command` with /bin/sh inside `dir`; $NEOCAND names the binary.
run_result run_in(const temp_dir& dir, const std::string& command);

// Runs the binary in `dir` with the given arguments (quoted for the shell).
run_result run_neocand(const temp_dir& dir, std::initializer_list<std::string> args);

std::string shell_quote(std::string_view s);

}  // namespace neocand_test
