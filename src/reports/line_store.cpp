#include "line_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace neocand {

namespace {

// Blocks are mapped in pieces of a few megabytes, whole pages of 2 MiB.
// They are not asked for huge pages: where memory is cut up by the page
// cache (after any job that wrote gigabytes), the kernel would compact it
// on each fault and the scan would wait for that, twice as long as the
// small pages cost.
constexpr std::size_t block_size = std::size_t{4} << 20;
constexpr std::size_t size_step = std::size_t{2} << 20;
constexpr std::size_t long_length_bytes = 8;  // before a line of 0xFFFF bytes or more

char* map_block(std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

void line_store::block_release::operator()(block* b) const {
  ::munmap(b->bytes, b->size);
  delete b;
}

// The next block of at least `at_least` bytes: a kept one where it is big
// enough, else a new one in its place.
void line_store::take_block(std::size_t at_least) {
  if (current_ == blocks_.size() || blocks_[current_]->size < at_least) {
    std::size_t size = std::max(block_size, (at_least * 2 + size_step - 1) / size_step * size_step);
    std::unique_ptr<block, block_release> fresh(new block{map_block(size), size});
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(current_), std::move(fresh));
  }
  block_ = blocks_[current_]->bytes;
  capacity_ = blocks_[current_]->size;
  taken_bytes_ += capacity_;
  used_ = 0;
  line_start_ = 0;
  ++current_;
}

void line_store::make_room(std::size_t more) {
  // The line written so far moves along to the new block; the old one is
  // left as it is.
  const char* partial = block_ + line_start_;
  std::size_t partial_size = used_ - line_start_;
  take_block(partial_size + more + long_length_bytes);
  if (partial_size > 0) std::memcpy(block_, partial, partial_size);
  used_ = partial_size;
}

void line_store::end_line() {
  if (block_ == nullptr) take_block(0);
  std::size_t size = used_ - line_start_;
  if (size > 0 && block_[used_ - 1] == '\n') {
    --used_;
    --size;
  }
  char* start = block_ + line_start_;
  std::uint64_t length_field = size;
  if (size >= long_line) {
    // A long line carries its length in the 8 bytes before it.
    if (capacity_ - used_ < long_length_bytes) {
      make_room(long_length_bytes);
      start = block_ + line_start_;
    }
    std::memmove(start + long_length_bytes, start, size);
    std::uint64_t long_size = size;
    std::memcpy(start, &long_size, 8);
    start += long_length_bytes;
    used_ += long_length_bytes;
    length_field = long_line;
  }
  std::uint64_t address = reinterpret_cast<std::uintptr_t>(start);
  if (address >> 48 != 0) throw std::bad_alloc();  // no room for the length beside it
  line_entry e{line_key(std::string_view(start, size), key_offset_), address << 16 | length_field};
  entries_.push_back(e);
  line_start_ = used_;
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
