/*
 * Collects small writes in one buffer and passes them on when it is full, in the order written.
 */
#include "output_file.h"

#include "fatal.h"

namespace neocand {

namespace {
constexpr std::size_t buffer_size = 1 << 20;
}

output_file::~output_file() {
  // Only a failed run leaves a file open; what it wrote is not checked.
  if (file_ != nullptr) std::fclose(file_);
}

bool output_file::open(const std::string& path, bool append) {
  path_ = path;
  if (!buffer_) {
    buffer_ = std::make_unique<char[]>(buffer_size);
    capacity_ = buffer_size;
  }
  used_ = 0;
  file_ = std::fopen(path_.c_str(), append ? "ab" : "wb");
  // The class buffers by itself, so a second buffer in stdio would only copy the bytes again.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  return file_ != nullptr;
}

void output_file::fail() {
  fatal_file("write", path_);
}

void output_file::flush() {
  if (used_ > 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_) fail();
  used_ = 0;
}

void output_file::write_slow(std::string_view bytes) {
  // What is buffered goes out first, or a large block would overtake it.
  flush();
  if (bytes.size() >= capacity_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail();
    return;
  }
  std::char_traits<char>::copy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void output_file::close() {
  if (file_ == nullptr) return;
  flush();
  std::FILE* file = file_;
  // Cleared before fclose, so the destructor cannot close the file a second time if fail() throws.
  file_ = nullptr;
  if (std::fclose(file) != 0) fail();
}

}  // namespace neocand
