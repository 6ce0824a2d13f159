#include "word_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "run_parallel.h"

namespace neocand {

namespace {

// Notes that a word of `length` bytes is held, in the bits of the short
// lengths or among the long ones (which few words have).
void note_length(std::size_t length, std::uint64_t& short_lengths,
                 std::vector<std::size_t>& long_lengths) {
  if (length < 64) {
    short_lengths |= std::uint64_t{1} << length;
  } else if (std::find(long_lengths.begin(), long_lengths.end(), length) == long_lengths.end()) {
    long_lengths.push_back(length);
  }
}

constexpr unsigned offset_bits = 20;
constexpr std::size_t block_size = std::size_t{1} << offset_bits;
constexpr std::size_t max_blocks = (std::size_t{1} << 20) - 1;
constexpr std::uint64_t place_mask = (std::uint64_t{1} << 40) - 1;
constexpr unsigned tag_shift = 40;
constexpr std::size_t first_capacity = 1024;
// Fewer slots than this are filled on one thread.
constexpr std::size_t parallel_slots = std::size_t{1} << 18;

inline std::uint64_t tag_of(std::uint64_t hash) {
  return hash >> tag_shift << tag_shift;
}

// A word's first slot: the low 40 bits of its hash scaled to the capacity
// (a multiply, not a division), so that the capacity need not be a power
// of two and the tag, the top bits, tells apart the words near a slot.
inline std::uint64_t home(std::uint64_t hash, std::size_t capacity) {
  return static_cast<std::uint64_t>(
      (static_cast<unsigned __int128>(hash & place_mask) * capacity) >> tag_shift);
}

inline std::uint64_t after(std::uint64_t i, std::size_t capacity) {
  return i + 1 == capacity ? 0 : i + 1;
}

std::size_t varint_size(std::size_t n) {
  std::size_t size = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++size;
  }
  return size;
}

// Zeroed slot arrays. Large ones are mapped, so that their pages are zero
// until first touched and come as huge pages where the system gives them.
constexpr std::size_t map_threshold = std::size_t{2} << 20;

std::uint64_t* allocate_slots(std::size_t count) {
  std::size_t bytes = count * sizeof(std::uint64_t);
  if (bytes < map_threshold) {
    void* p = std::calloc(count, sizeof(std::uint64_t));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::uint64_t*>(p);
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  ::madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<std::uint64_t*>(p);
}

void release_slots(std::uint64_t* slots, std::size_t count) {
  if (slots == nullptr) return;
  std::size_t bytes = count * sizeof(std::uint64_t);
  if (bytes < map_threshold) {
    std::free(slots);
  } else {
    ::munmap(slots, bytes);
  }
}

}  // namespace

word_set::~word_set() {
  release_slots(slots_, capacity_);
}

std::string_view word_set::word_at(std::uint64_t slot) const {
  std::uint64_t place = (slot & place_mask) - 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(
      blocks_[place >> offset_bits].get() + (place & (block_size - 1)));
  std::size_t len = 0;
  unsigned shift = 0;
  while (*p & 0x80) {
    len |= static_cast<std::size_t>(*p++ & 0x7F) << shift;
    shift += 7;
  }
  len |= static_cast<std::size_t>(*p++) << shift;
  return std::string_view(reinterpret_cast<const char*>(p), len);
}

int word_set::contains(std::string_view word, std::uint64_t hash) const {
  if (count_ == 0) return 0;
  std::uint64_t tag = tag_of(hash);
  for (std::uint64_t i = home(hash, capacity_);; i = after(i, capacity_)) {
    std::uint64_t slot = slots_[i];
    if (slot == 0) return 0;
    if ((slot & ~place_mask) == tag && same_word(word_at(slot), word)) return 1;
  }
}

void word_set::prefetch(std::uint64_t hash) const {
  if (capacity_ != 0) __builtin_prefetch(&slots_[home(hash, capacity_)]);
}

std::size_t word_set::new_block(std::size_t size) {
  std::lock_guard<std::mutex> hold(blocks_lock_);
  if (blocks_.size() >= max_blocks) throw std::bad_alloc();
  blocks_.push_back(std::unique_ptr<char[]>(new char[size]));  // not zeroed: written before read
  block_bytes_ += size;
  return blocks_.size() - 1;
}

std::uint64_t word_set::write_word(cursor at, std::string_view word) {
  std::size_t need = varint_size(word.size()) + word.size();
  std::size_t block;
  std::size_t offset;
  if (need > block_size / 8) {
    // A block of its own; the cursor stays where it is.
    block = new_block(need);
    offset = 0;
  } else {
    if (at.block == no_block || at.used + need > block_size) {
      at.block = new_block(block_size);
      at.used = 0;
    }
    block = at.block;
    offset = at.used;
  }
  unsigned char* p = reinterpret_cast<unsigned char*>(blocks_[block].get() + offset);
  std::size_t n = word.size();
  while (n >= 0x80) {
    *p++ = static_cast<unsigned char>(n | 0x80);
    n >>= 7;
  }
  *p++ = static_cast<unsigned char>(n);
  if (!word.empty()) std::memcpy(p, word.data(), word.size());
  return ((static_cast<std::uint64_t>(block) << offset_bits) | offset) + 1;
}

void word_set::keep(cursor at, std::string_view word) {
  std::size_t need = varint_size(word.size()) + word.size();
  if (need <= block_size / 8) at.used += need;
}

void word_set::grow(std::size_t capacity, unsigned threads) {
  std::uint64_t* old = slots_;
  std::size_t old_capacity = capacity_;
  slots_ = allocate_slots(capacity);
  capacity_ = capacity;
  if (threads <= 1 || capacity < parallel_slots) {
    for (std::size_t k = 0; k < old_capacity; ++k) {
      std::uint64_t slot = old[k];
      if (slot == 0) continue;
      std::uint64_t i = home(hash_word(word_at(slot)), capacity);
      while (slots_[i] != 0) i = after(i, capacity);
      slots_[i] = slot;
    }
  } else {
    // Each thread first touches its share of the new slots, so that the
    // pages are not faulted in by all threads at once (which then wait
    // for each other), then moves its share of the old ones, claiming
    // slots as inserters do (measured: the benchmark's two lists load in
    // 23 to 35 ms instead of 37 to 50).
    run_parallel(threads, [&](unsigned t) {
      std::size_t from = capacity * t / threads;
      std::size_t to = capacity * (t + 1) / threads;
      for (std::size_t k = from; k < to; k += 512) slots_[k] = 0;
    });
    run_parallel(threads, [&](unsigned t) {
      for (std::size_t k = old_capacity * t / threads, end = old_capacity * (t + 1) / threads;
           k < end; ++k) {
        std::uint64_t slot = old[k];
        if (slot == 0) continue;
        for (std::uint64_t i = home(hash_word(word_at(slot)), capacity);; i = after(i, capacity)) {
          std::uint64_t empty = 0;
          if (std::atomic_ref<std::uint64_t>(slots_[i]).compare_exchange_strong(
                  empty, slot, std::memory_order_relaxed)) {
            break;
          }
        }
      }
    });
  }
  release_slots(old, old_capacity);
}

void word_set::reserve(std::size_t more, unsigned threads) {
  // Inserters read the array of blocks while others add to it: it must
  // never move.
  if (blocks_.capacity() < max_blocks) blocks_.reserve(max_blocks);
  // A load of 3/4 at most, and no more slots than that needs: for the
  // 83 million words of a large list, 0.9 GB of slots instead of the 1.1 GB
  // of the next power of two.
  std::size_t want = count_ + more;
  if (want * 4 > capacity_ * 3) grow(std::max(first_capacity, want / 3 * 4 + 4), threads);
}

int word_set::insert(std::string_view word, std::uint64_t hash) {
  if ((count_ + 1) * 4 > capacity_ * 3) grow(capacity_ == 0 ? first_capacity : capacity_ * 2);
  std::uint64_t tag = tag_of(hash);
  std::uint64_t i = home(hash, capacity_);
  for (;; i = after(i, capacity_)) {
    std::uint64_t slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~place_mask) == tag && same_word(word_at(slot), word)) return 0;
  }
  cursor at{shared_, used_};
  slots_[i] = tag | write_word(at, word);
  keep(at, word);
  ++count_;
  longest_ = std::max(longest_, word.size());
  note_length(word.size(), short_lengths_, long_lengths_);
  std::sort(long_lengths_.begin(), long_lengths_.end());
  ++version_;
  return 1;
}

word_set::inserter::~inserter() {
  std::lock_guard<std::mutex> hold(set_.blocks_lock_);
  set_.count_ += added_;
  set_.longest_ = std::max(set_.longest_, longest_);
  set_.short_lengths_ |= short_lengths_;
  for (std::size_t n : long_lengths_) note_length(n, set_.short_lengths_, set_.long_lengths_);
  std::sort(set_.long_lengths_.begin(), set_.long_lengths_.end());
  if (added_ > 0) ++set_.version_;
}

int word_set::inserter::insert(std::string_view word, std::uint64_t hash) {
  std::size_t capacity = set_.capacity_;
  std::uint64_t tag = tag_of(hash);
  // Looked for first, so that a word the set holds (a list named twice, a
  // long entry repeated) is not copied for nothing.
  std::uint64_t i = home(hash, capacity);
  for (;; i = after(i, capacity)) {
    std::uint64_t seen =
        std::atomic_ref<std::uint64_t>(set_.slots_[i]).load(std::memory_order_acquire);
    if (seen == 0) break;
    if ((seen & ~place_mask) == tag && same_word(set_.word_at(seen), word)) return 0;
  }
  // The word is copied before its slot is claimed, so that the slot that
  // names it is complete the moment another thread can see it; when
  // another thread added it meanwhile, the copy is overwritten by the next
  // word.
  cursor at{block_, used_};
  std::uint64_t value = tag | set_.write_word(at, word);
  for (;; i = after(i, capacity)) {
    std::atomic_ref<std::uint64_t> slot(set_.slots_[i]);
    std::uint64_t seen = slot.load(std::memory_order_acquire);
    if (seen == 0) {
      if (slot.compare_exchange_strong(seen, value, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        keep(at, word);
        ++added_;
        longest_ = std::max(longest_, word.size());
        note_length(word.size(), short_lengths_, long_lengths_);
        return 1;
      }
    }
    if ((seen & ~place_mask) == tag && same_word(set_.word_at(seen), word)) return 0;
  }
}

bool word_set::holds_length(std::size_t length) const {
  if (length < 64) return (short_lengths_ >> length & 1) != 0;
  return std::binary_search(long_lengths_.begin(), long_lengths_.end(), length);
}

std::size_t word_set::memory_bytes() const {
  return capacity_ * sizeof(std::uint64_t) + block_bytes_;
}

void word_set::clear() {
  release_slots(slots_, capacity_);
  slots_ = nullptr;
  capacity_ = 0;
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  block_bytes_ = 0;
  count_ = 0;
  longest_ = 0;
  short_lengths_ = 0;
  long_lengths_.clear();
  ++version_;
  shared_ = no_block;
  used_ = 0;
}

int word_lookup::contains_slow(std::string_view word, std::uint64_t hash) {
  int found = set_.contains(word, hash);
  std::size_t n = word.size();
  if (n <= short_word_max) {
    if (short_.empty()) short_.assign(short_entries, short_entry{short_unused, 0});
    short_entry& e = short_[short_index(hash)];
    e.key = short_key(hash, n) | static_cast<std::uint64_t>(found);
    e.packed = pack_short(word.data(), n);
  } else if (n <= hot_word_max) {
    if (hot_.empty()) hot_.assign(hot_entries, hot_entry{0, 0xFF, 0, {}});
    hot_entry& e = hot_[hot_index(hash)];
    e.hash = hash;
    e.size = static_cast<std::uint8_t>(n);
    e.found = static_cast<std::uint8_t>(found);
    std::memcpy(e.bytes, word.data(), n);
  }
  return found;
}

void word_lookup::forget() {
  if (!short_.empty()) short_.assign(short_entries, short_entry{short_unused, 0});
  if (!hot_.empty()) hot_.assign(hot_entries, hot_entry{0, 0xFF, 0, {}});
  version_ = set_.version();
}

std::size_t word_lookup::memory_bytes() const {
  return short_.capacity() * sizeof(short_entry) + hot_.capacity() * sizeof(hot_entry);
}

}  // namespace neocand
