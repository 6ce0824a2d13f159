/*
 * Turns a list of paths, from a file or standard input, into the distinct texts to run. The bytes
 * are read whole, cut at line feeds or NULs, and the paths then thinned of repeats by name and by
 * device and inode. Order is kept throughout, and of several names for one file the first stays.
 */
#include "text_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "fatal.h"
#include "input_file.h"

namespace neocand {

std::string read_list_bytes(const std::string& path) {
  bool standard_input = path == "-";
  std::string name = standard_input ? "standard input" : path;
  int fd = STDIN_FILENO;
  if (!standard_input) {
    // A list may be a pipe or a FIFO: looked at first, then waited for.
    struct stat st {};
    fd = open_without_waiting(path, st);
    try {
      if (!S_ISREG(st.st_mode)) wait_for_bytes(fd, st, path);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before the close, which may set errno itself.
      int error = errno;
      if (!standard_input) ::close(fd);
      fatal_file("read", name, error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (!standard_input) ::close(fd);
  return bytes;
}

std::vector<std::string> read_text_list(const std::string& path, list_separator separator) {
  std::string bytes = read_list_bytes(path);
  char end = separator == list_separator::nul ? '\0' : '\n';
  std::vector<std::string> paths;
  std::size_t from = 0;
  // With line feeds, "a\n\nb" gives "a", skips the empty piece at 2, then takes "b" up to the
  // size, 4; `from` becomes 5 and ends the loop, so the last path needs no separator.
  while (from < bytes.size()) {
    std::size_t to = bytes.find(end, from);
    if (to == std::string::npos) to = bytes.size();
    if (to > from) paths.emplace_back(bytes, from, to - from);
    from = to + 1;
  }
  return paths;
}

std::vector<std::string> distinct_texts(const std::vector<std::string>& list,
                                        std::vector<repeated_text>& repeated) {
  std::vector<std::string> texts;
  std::map<std::pair<dev_t, ino_t>, std::size_t> files;
  std::map<std::string, std::size_t> paths;
  for (const std::string& path : list) {
    // A file that cannot be looked at is told apart by its path only; its
    // run then fails with its reason.
    auto by_path = paths.find(path);
    if (by_path != paths.end()) {
      repeated.push_back({path, texts[by_path->second]});
      continue;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      // texts.size() is the index this path gets if it is pushed below. For the list a, ./a the
      // second has the same device and inode, so it is not added and is reported as repeating
      // texts[0], a.
      auto [at, added] = files.emplace(std::make_pair(st.st_dev, st.st_ino), texts.size());
      if (!added) {
        repeated.push_back({path, texts[at->second]});
        continue;
      }
    }
    paths.emplace(path, texts.size());
    texts.push_back(path);
  }
  return texts;
}

}  // namespace neocand
