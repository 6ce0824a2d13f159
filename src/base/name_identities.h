// Names told apart by what they would name, whether or not a file has
// them yet: the directory they are in (device and inode) and their last
// component, so that two spellings of one name (./c.db, d/../c.db) are the
// same, and a file that a run will make can be told from another's.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace neocand {

class name_identities {
 public:
  // A name whose directory cannot be found is left out: nothing can be
  // made there.
  void add(const std::string& path) {
    if (auto k = key_of(path)) keys_.push_back(*k);
  }

  bool holds(const std::string& path) const {
    auto k = key_of(path);
    if (!k) return false;
    for (const key& held : keys_) {
      if (held == *k) return true;
    }
    return false;
  }

 private:
  using key = std::tuple<dev_t, ino_t, std::string>;

  static std::optional<key> key_of(const std::string& path) {
    std::filesystem::path p(path);
    std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    std::string dir = p.parent_path().string();
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return std::nullopt;
    return key{st.st_dev, st.st_ino, last};
  }

  std::vector<key> keys_;
};

}  // namespace neocand
