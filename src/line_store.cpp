#include "line_store.h"

#include <algorithm>

namespace neocand {

namespace {

constexpr std::size_t block_size = std::size_t{4} << 20;
constexpr std::size_t length_bytes = 4;        // a line's length before its bytes
constexpr std::size_t long_length_bytes = 12;  // 0xFFFFFFFF and 8 bytes, for 4 GiB or more

}  // namespace

std::uint64_t line_key(std::string_view line, std::size_t offset) {
  std::uint64_t key = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    unsigned char c = offset + k < line.size() ? static_cast<unsigned char>(line[offset + k]) : 0;
    key = key << 8 | c;
  }
  return key;
}

// The next block of at least `at_least` bytes: a kept one where it is big
// enough, else a new one in its place.
void line_store::take_block(std::size_t at_least) {
  if (current_ == blocks_.size() || block_sizes_[current_] < at_least) {
    std::size_t size = std::max(block_size, at_least * 2);
    auto at = static_cast<std::ptrdiff_t>(current_);
    blocks_.insert(blocks_.begin() + at, std::unique_ptr<char[]>(new char[size]));
    block_sizes_.insert(block_sizes_.begin() + at, size);
  }
  taken_bytes_ += block_sizes_[current_];
  block_ = blocks_[current_].get();
  capacity_ = block_sizes_[current_];
  used_ = 0;
  ++current_;
}

void line_store::start_line() {
  if (block_ == nullptr || capacity_ - used_ < length_bytes) take_block(length_bytes);
  line_start_ = used_;
  used_ += length_bytes;
}

void line_store::make_room(std::size_t more) {
  if (block_ == nullptr) {
    start_line();
    if (capacity_ - used_ >= more) return;
  }
  // The line written so far moves along to the new block; the old one is
  // left as it is.
  const char* partial = block_ + line_start_;
  std::size_t partial_size = used_ - line_start_;
  take_block(partial_size + more + long_length_bytes);
  std::memcpy(block_, partial, partial_size);
  line_start_ = 0;
  used_ = partial_size;
}

void line_store::end_line() {
  if (block_ == nullptr) start_line();
  std::size_t size = used_ - line_start_ - length_bytes;
  if (size > 0 && block_[used_ - 1] == '\n') {
    --used_;
    --size;
  }
  if (size >= 0xFFFFFFFF) {
    // A line of 4 GiB or more carries its length in 8 more bytes.
    if (capacity_ - used_ < long_length_bytes - length_bytes) make_room(long_length_bytes);
    char* start = block_ + line_start_;
    std::memmove(start + long_length_bytes, start + length_bytes, size);
    std::uint32_t mark = 0xFFFFFFFF;
    std::uint64_t long_size = size;
    std::memcpy(start, &mark, 4);
    std::memcpy(start + 4, &long_size, 8);
    used_ = line_start_ + long_length_bytes + size;
  } else {
    std::uint32_t short_size = static_cast<std::uint32_t>(size);
    std::memcpy(block_ + line_start_, &short_size, 4);
  }
  line_entry e{0, block_ + line_start_};
  e.key = line_key(line_of(e), key_offset_);
  entries_.push_back(e);
  start_line();
}

void line_store::clear() {
  entries_.clear();
  current_ = 0;
  block_ = nullptr;
  capacity_ = 0;
  used_ = 0;
  line_start_ = 0;
  taken_bytes_ = 0;
}

}  // namespace neocand
