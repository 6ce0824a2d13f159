// A file opened for reading, its bytes read at any offset.
//
// Every input is opened without waiting (a FIFO with no writer would hold
// the open forever) and looked at before a byte is read. A text must be a
// regular file. A word list may also come through a pipe (<(sort w)), a
// FIFO or a terminal: such a file, and a regular file that says it is
// empty (a file of /proc), is first copied, as it is read, into an unnamed
// temporary file, within the room its file system has; every reader then
// sees a plain file of known size.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace neocand {

enum class input_kind {
  regular_file,  // a text: anything else is refused
  stream_too,    // a list: a pipe, a FIFO or a terminal is read to its end
};

// Opens `path` for reading without waiting on it, and fills `st` from the
// descriptor; ends the run with "can not open file" when it cannot be
// opened and with "can not read file" when it is a directory or cannot be
// looked at. The descriptor is returned with O_NONBLOCK still set.
int open_without_waiting(const std::string& path, struct stat& st);

// Makes reads of `fd`, which is not a regular file, wait for its bytes as
// usual; a FIFO that no writer has opened yet is waited for, as a plain
// open would have waited.
void wait_for_bytes(int fd, const struct stat& st, const std::string& path);

class input_file {
 public:
  // Opens `path`; ends the run with "can not open file" when it cannot be
  // opened and with "can not read file" when it is a directory, cannot be
  // read, or (for a regular_file) is not a regular file.
  explicit input_file(const std::string& path, input_kind kind = input_kind::regular_file);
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
