// The files a run reads, told apart by what they are (device and inode),
// so that none of them is ever one of the files the run writes: a word
// list named like a report, or a report linked to a text.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace neocand {

class input_identities {
 public:
  input_identities() = default;
  explicit input_identities(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) add(p);
  }

  // The file at `path`, and the name itself when it is a link.
  void add(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
    if (::lstat(path.c_str(), &st) == 0) ids_.emplace_back(st.st_dev, st.st_ino);
  }

  // Whether the file `st` describes is one of them.
  bool holds(const struct stat& st) const {
    for (const auto& [device, inode] : ids_) {
      if (device == st.st_dev && inode == st.st_ino) return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

}  // namespace neocand
