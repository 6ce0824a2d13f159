// A report file written in large blocks. Every failed write, flush or close
// ends the run with "can not write file".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace neocand {

class output_file {
 public:
  output_file() = default;
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Creates or truncates `path`, or appends to it; false when it cannot be
  // opened.
  bool open(const std::string& path, bool append);

  void write(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) {
      write_slow(bytes);
      return;
    }
    std::char_traits<char>::copy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == capacity_) flush();
    buffer_[used_++] = c;
  }

  // Flushes and closes the file.
  void close();
  const std::string& path() const { return path_; }

 private:
  void write_slow(std::string_view bytes);
  void flush();
  void fail();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace neocand
