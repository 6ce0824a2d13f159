#include "test_util.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace neocand_test {

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "neocand-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Directories a test made unreadable or unwritable are opened up first.
  std::system(("chmod -R u+rwx " + shell_quote(path_) + " 2>/dev/null").c_str());
  std::filesystem::remove_all(path_, ec);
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

bool is_regular_file(const std::string& path) {
  return std::filesystem::is_regular_file(path);
}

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

run_result run_in(const temp_dir& dir, const std::string& command) {
  std::string base = dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string();
  std::string console = base + ".console";
  std::string errors = base + ".errors";
  std::string full = "cd " + shell_quote(dir.path()) +
                     " && NEOCAND=" + shell_quote(NEOCAND_BINARY) + " && export NEOCAND && (" +
                     command + ") > " + shell_quote(console) + " 2> " + shell_quote(errors);
  int raw = std::system(full.c_str());
  run_result result{};
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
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

}  // namespace neocand_test
