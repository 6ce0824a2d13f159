#include "word_tables.h"

#include <array>
#include <cstring>
#include <new>

#include "console.h"
#include "fatal.h"
#include "text_reader.h"
#include "word_hash.h"
#include "word_rules.h"

namespace neocand {

word_set dic;
word_set new_;

namespace {

// Words live in shared blocks of `block_size` bytes, each as a varint
// length followed by its bytes; a word too big to share a block gets a block
// of its own. A slot packs the word's place (block and offset, plus one so
// that 0 means empty) in its low 40 bits and 24 bits of its hash above them.
constexpr unsigned offset_bits = 20;
constexpr std::size_t block_size = std::size_t{1} << offset_bits;
constexpr std::size_t max_blocks = (std::size_t{1} << 20) - 1;
constexpr std::uint64_t place_mask = (std::uint64_t{1} << 40) - 1;
constexpr unsigned tag_shift = 40;

inline std::uint64_t tag_of(std::uint64_t hash) {
  return hash >> tag_shift << tag_shift;
}

std::size_t varint_size(std::size_t n) {
  std::size_t size = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++size;
  }
  return size;
}

}  // namespace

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

// The index of the slot holding `word`, or of the empty slot where it
// belongs. The table is never full, so the probe ends.
std::uint64_t word_set::find_slot(std::string_view word, std::uint64_t hash) const {
  std::uint64_t mask = slots_.size() - 1;
  std::uint64_t tag = tag_of(hash);
  for (std::uint64_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint64_t slot = slots_[i];
    if (slot == 0) return i;
    if ((slot & ~place_mask) == tag && same_word(word_at(slot), word)) return i;
  }
}

int word_set::lookup_slots(std::string_view word, std::uint64_t hash) const {
  return slots_[find_slot(word, hash)] != 0 ? 1 : 0;
}

int word_set::contains_slow(std::string_view word, std::uint64_t hash) const {
  if (count_ == 0) return 0;
  std::size_t n = word.size();
  int found = lookup_slots(word, hash);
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

// Copies `word` into the blocks and returns its place plus one.
std::uint64_t word_set::store(std::string_view word) {
  std::size_t need = varint_size(word.size()) + word.size();
  bool own_block = need > block_size / 8;
  if (own_block || shared_ == no_block || used_ + need > block_size) {
    if (blocks_.size() >= max_blocks) throw std::bad_alloc();
    std::size_t size = own_block ? need : block_size;
    blocks_.push_back(std::make_unique<char[]>(size));
    block_sizes_.push_back(size);
    if (!own_block) {
      shared_ = blocks_.size() - 1;
      used_ = 0;
    }
  }
  std::size_t block = own_block ? blocks_.size() - 1 : shared_;
  std::size_t offset = own_block ? 0 : used_;
  if (!own_block) used_ += need;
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

void word_set::grow() {
  std::size_t capacity = slots_.empty() ? 1024 : slots_.size() * 2;
  std::vector<std::uint64_t> old(capacity, 0);
  old.swap(slots_);
  std::uint64_t mask = capacity - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::uint64_t i = hash_word(word_at(slot)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

int word_set::insert(std::string_view word, std::uint64_t hash) {
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  std::uint64_t i = find_slot(word, hash);
  if (slots_[i] != 0) return 0;
  slots_[i] = tag_of(hash) | store(word);
  ++count_;
  if (!short_.empty()) short_.clear();
  if (!hot_.empty()) hot_.clear();
  return 1;
}

std::size_t word_set::memory_bytes() const {
  std::size_t bytes = slots_.capacity() * sizeof(std::uint64_t) +
                      hot_.capacity() * sizeof(hot_entry) + short_.capacity() * sizeof(short_entry);
  for (std::size_t size : block_sizes_) bytes += size;
  return bytes;
}

void word_set::clear() {
  std::vector<std::uint64_t>().swap(slots_);
  std::vector<hot_entry>().swap(hot_);
  std::vector<short_entry>().swap(short_);
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  std::vector<std::size_t>().swap(block_sizes_);
  count_ = 0;
  shared_ = no_block;
  used_ = 0;
}

void initialize_variables() {
  dic.clear();
  new_.clear();
  try {
    tmp_word.reserve(500);
  } catch (const std::bad_alloc&) {
    throw startup_out_of_memory{};
  }
}

void finalize_variables() {
  dic.clear();
  new_.clear();
  std::string().swap(tmp_word);
}

int is_newword(std::string_view word) {
  return new_.insert(word);
}

void read_dictionary(const std::string& filename) {
  text_reader fin(filename);
  std::uint64_t counter = 0;
  // Entries wait in a short queue, their slots asked for, so that each
  // insertion finds its memory already fetched.
  constexpr std::size_t queue_size = 16;
  struct queued {
    std::string word;
    std::uint64_t hash = 0;
  };
  std::array<queued, queue_size> queue;
  std::size_t head = 0;
  std::size_t waiting = 0;
  while (!fin.at_end()) {
    std::string_view entry = fin.read_line();
    if (++counter % 10000 == 0) progress_dot();
    if (!entry.empty()) {
      std::string_view folded = lowercase(entry);
      std::uint64_t hash = hash_word(folded);
      dic.prefetch(hash);
      if (waiting == queue_size) {
        dic.insert(queue[head].word, queue[head].hash);
        head = (head + 1) % queue_size;
        --waiting;
      }
      queued& q = queue[(head + waiting) % queue_size];
      q.word.assign(folded);
      q.hash = hash;
      ++waiting;
    }
    fin.skip_line_ends(false);
  }
  for (; waiting > 0; --waiting, head = (head + 1) % queue_size) {
    dic.insert(queue[head].word, queue[head].hash);
  }
  fin.close();
}

}  // namespace neocand
