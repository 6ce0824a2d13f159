// The lines of one report held in memory until they are sorted.
//
// Their bytes lie one after another in large blocks, without their line
// feeds. An entry per line holds its place and length, and a sort key:
// 8 bytes of the line, big-endian and zero-padded, first those after the
// `key_offset` bytes that all lines of the report share (none for the
// list, the row's opening for the table). Lines never hold a NUL byte, so
// the padding sorts a shorter line before a longer one that starts with
// it, as byte order does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace neocand {

struct line_entry {
  std::uint64_t key;
  // The address of the line's bytes << 16 | its length; a length of
  // 0xFFFF or more reads 0xFFFF here and stands in 8 bytes before them.
  std::uint64_t place;
};

inline constexpr std::uint64_t long_line = 0xFFFF;

// Entries are made without being zeroed first: a vector of millions of
// them is then filled where it is written, by whichever threads write it,
// instead of being cleared by one thread beforehand.
template <class T>
struct uninitialized_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialized_allocator<U>;
  };
  uninitialized_allocator() = default;
  template <class U>
  uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using line_entries = std::vector<line_entry, uninitialized_allocator<line_entry>>;

inline std::string_view line_of(const line_entry& e) {
  const char* data = reinterpret_cast<const char*>(e.place >> 16);
  std::uint64_t size = e.place & long_line;
  if (size == long_line) std::memcpy(&size, data - 8, 8);
  return std::string_view(data, static_cast<std::size_t>(size));
}

// The sort key of a line: 8 bytes from `offset`, big-endian, zero-padded.
inline std::uint64_t line_key(std::string_view line, std::size_t offset) {
  std::uint64_t key = 0;
  if (offset + 8 <= line.size()) {
    std::memcpy(&key, line.data() + offset, 8);
    return __builtin_bswap64(key);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    unsigned char c = offset + k < line.size() ? static_cast<unsigned char>(line[offset + k]) : 0;
    key = key << 8 | c;
  }
  return key;
}

// Byte order of the lines, which the keys give wherever they differ (the
// keys of both taken at the same offset).
struct line_order {
  bool operator()(const line_entry& a, const line_entry& b) const {
    if (a.key != b.key) return a.key < b.key;
    return line_of(a) < line_of(b);
  }
};

class line_store {
 public:
  explicit line_store(std::size_t key_offset) : key_offset_(key_offset) {}
  line_store(const line_store&) = delete;
  line_store& operator=(const line_store&) = delete;

  // A line is written piece by piece and ended by end_line, which drops
  // its final line feed.
  void write(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) make_room(bytes.size());
    std::memcpy(block_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == capacity_) make_room(1);
    block_[used_++] = c;
  }
  void end_line();

  // Keeps only the lines k, counted from 0 since the last clear, for which
  // keep(k) is true, in their order.
  template <class Keep>
  void keep_lines(Keep&& keep) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (keep(k)) entries_[kept++] = entries_[k];
    }
    entries_.resize(kept);
  }

  std::size_t key_offset() const { return key_offset_; }
  line_entries& entries() { return entries_; }
  // Bytes of memory the lines held now and their entries take.
  std::size_t memory_bytes() const { return taken_bytes_ + entries_.size() * sizeof(line_entry); }
  // The same without the part of the current block not yet written, which
  // is address space, not memory.
  std::size_t held_bytes() const {
    return taken_bytes_ - capacity_ + used_ + entries_.size() * sizeof(line_entry);
  }
  // Forgets every line; the blocks are kept for the next ones.
  void clear();

 private:
  void make_room(std::size_t more);
  void take_block(std::size_t at_least);

  std::size_t key_offset_;
  struct block {
    char* bytes;
    std::size_t size;
  };
  struct block_release {
    void operator()(block* b) const;
  };
  std::vector<std::unique_ptr<block, block_release>> blocks_;
  std::size_t current_ = 0;  // blocks_[current_ - 1] is being filled
  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t line_start_ = 0;   // where the line being written starts
  std::size_t taken_bytes_ = 0;  // blocks taken since the last clear
  line_entries entries_;
};

}  // namespace neocand
