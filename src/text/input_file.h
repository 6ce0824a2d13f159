// A file opened for reading, its bytes read at any offset.
//
// A file that is not a regular file with a size (a pipe, a terminal, a
// file of /proc) is first copied, as it is read, into an unnamed temporary
// file; every reader then sees a plain file of known size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace neocand {

class input_file {
 public:
  // Opens `path`; ends the run with "can not open file" when it cannot be
  // opened and with "can not read file" when it is a directory or cannot
  // be read.
  explicit input_file(const std::string& path);
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  std::uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

  // Reads the n bytes at `offset`, which lie within the size, into `out`;
  // ends the run with "can not read file" when they cannot all be read.
  // May be called from several threads at once.
  void read_at(std::uint64_t offset, char* out, std::size_t n) const;

 private:
  void copy_to_temporary();

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace neocand
