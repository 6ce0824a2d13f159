// A set of words (byte strings, compared exactly), and a reader of it that
// caches its recent answers.
//
// Layout. Words are copied into blocks of 1 MiB, each as a varint length
// followed by its bytes; a word too big to share a block gets a block of its
// own. The slots are an array of 64-bit values, open-addressed with linear
// probing from a place the low 40 bits of the word's hash give: 0 is an
// empty slot; otherwise the low 40 bits hold the word's place (block << 20
// | offset, plus one) and the top 24 bits the top 24 bits of its hash. A
// probe reads a word only when those 24 bits match, so a lookup of an
// absent word reads about one word in 16 million it passes. The set doubles
// at a load of 3/4; `reserve` sizes it to the load exactly.
//
// Threads. Lookups may run on any number of threads at once as long as
// nobody inserts. `insert` is for one thread alone. Several threads insert
// at once through one `inserter` each, after `reserve` has made room for
// every word they will add: slots are then claimed with compare-and-swap
// and never move, and each inserter copies words into blocks of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "word_hash.h"

namespace neocand {

class word_set {
 public:
  word_set() = default;
  ~word_set();
  word_set(const word_set&) = delete;
  word_set& operator=(const word_set&) = delete;

  // 1 when the set holds `word`, else 0.
  int contains(std::string_view word) const { return contains(word, hash_word(word)); }
  // The same, for a word whose hash_word is known.
  int contains(std::string_view word, std::uint64_t hash) const;

  // Asks for the memory a lookup of a word with this hash reads first, so
  // that lookups one after another overlap their waits.
  void prefetch(std::uint64_t hash) const;

  // Adds `word` unless the set holds it already; 1 when it was added.
  int insert(std::string_view word) { return insert(word, hash_word(word)); }
  int insert(std::string_view word, std::uint64_t hash);

  // Makes room for `more` words beyond those held, so that neither
  // `insert` nor any inserter needs to grow the slots for them; the slots,
  // when they grow, are filled on up to `threads` threads.
  void reserve(std::size_t more, unsigned threads = 1);

  // Adds words from one of several threads at once; see above. Its count
  // joins the set's when it is destroyed.
  class inserter {
   public:
    explicit inserter(word_set& set) : set_(set) {}
    ~inserter();
    inserter(const inserter&) = delete;
    inserter& operator=(const inserter&) = delete;
    // As word_set::insert. At most the number reserved, over all inserters.
    int insert(std::string_view word, std::uint64_t hash);

   private:
    word_set& set_;
    std::size_t block_ = no_block;
    std::size_t used_ = 0;
    std::size_t added_ = 0;
    std::size_t longest_ = 0;
    std::uint64_t short_lengths_ = 0;
    std::vector<std::size_t> long_lengths_;
  };

  std::size_t size() const { return count_; }
  // The length of the longest word held.
  std::size_t longest() const { return longest_; }
  // Whether a word of `length` bytes is held.
  bool holds_length(std::size_t length) const;
  // Changes whenever a word is added: what a cache of answers is valid for.
  std::uint64_t version() const { return version_; }
  // Heap bytes held by the slots and the word blocks.
  std::size_t memory_bytes() const;
  // Forgets every word and releases all memory.
  void clear();

  // Calls fn(word) for every word, in no particular order.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for_each_in(0, 1, fn);
  }
  // The same for the words of the k-th of `parts` slices of the set, so
  // that threads can share the walk.
  template <class Fn>
  void for_each_in(std::size_t k, std::size_t parts, Fn&& fn) const {
    std::size_t to = capacity_ / parts * (k + 1) + (k + 1 == parts ? capacity_ % parts : 0);
    for (std::size_t i = capacity_ / parts * k; i < to; ++i) {
      if (slots_[i] != 0) fn(word_at(slots_[i]));
    }
  }

 private:
  static constexpr std::size_t no_block = ~std::size_t{0};
  // Where a word is written: the block and the bytes used in it.
  struct cursor {
    std::size_t& block;
    std::size_t& used;
  };

  std::string_view word_at(std::uint64_t slot) const;
  // Copies `word` at the cursor, without moving it past, and returns its
  // place plus one; `keep` then moves the cursor past it.
  std::uint64_t write_word(cursor at, std::string_view word);
  static void keep(cursor at, std::string_view word);
  std::size_t new_block(std::size_t size);
  void grow(std::size_t capacity, unsigned threads = 1);

  std::uint64_t* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  std::size_t longest_ = 0;
  // The lengths held: below 64 as bits, the others sorted.
  std::uint64_t short_lengths_ = 0;
  std::vector<std::size_t> long_lengths_;
  std::uint64_t version_ = 0;

  // Blocks are only added, under the lock. `reserve` gives the array room
  // for the most blocks there can be, so that it never moves while
  // inserters read it.
  std::mutex blocks_lock_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_bytes_ = 0;
  std::size_t shared_ = no_block;  // the block that `insert` writes to
  std::size_t used_ = 0;
};

// A reader of a word set, for one thread: in front of the set it keeps two
// small direct-mapped caches of its recent answers, so that the few
// thousand words that make up most of a text are answered from memory close
// to the processor (on the benchmark corpus they answer nine lookups in
// ten). Words of up to 8 bytes take 16 bytes an entry, packed; words of 9
// to 14 bytes 24. Both are emptied when the set has changed since they were
// filled.
class word_lookup {
 public:
  explicit word_lookup(const word_set& set) : set_(set) {}

  // As word_set::contains, for a word whose hash_word is known.
  int contains(std::string_view word, std::uint64_t hash) {
    if (version_ != set_.version()) forget();
    std::size_t n = word.size();
    if (n <= short_word_max) {
      if (!short_.empty()) {
        const short_entry& e = short_[short_index(hash)];
        if ((e.key & ~std::uint64_t{1}) == short_key(hash, n) &&
            e.packed == pack_short(word.data(), n)) {
          return static_cast<int>(e.key & 1);
        }
      }
    } else if (n <= hot_word_max && !hot_.empty()) {
      const hot_entry& e = hot_[hot_index(hash)];
      if (e.hash == hash && e.size == n && equal_bytes(e.bytes, word.data(), n)) return e.found;
    }
    return contains_slow(word, hash);
  }

  // Heap bytes held by the caches.
  std::size_t memory_bytes() const;

 private:
  static constexpr std::size_t short_word_max = 8;
  struct short_entry {
    std::uint64_t key;  // the hash, its low 5 bits replaced by size << 1 | found
    std::uint64_t packed;
  };
  static constexpr std::size_t short_entries = 16384;
  static std::size_t short_index(std::uint64_t hash) { return (hash >> 24) & (short_entries - 1); }
  static std::uint64_t short_key(std::uint64_t hash, std::size_t size) {
    return (hash & ~std::uint64_t{0x1F}) | (std::uint64_t{size} << 1);
  }
  static constexpr std::uint64_t short_unused = 0x1E;  // size 15: matches no word

  static constexpr std::size_t hot_word_max = 14;
  struct hot_entry {
    std::uint64_t hash;
    std::uint8_t size;  // 0xFF: unused
    std::uint8_t found;
    char bytes[hot_word_max];
  };
  static constexpr std::size_t hot_entries = 8192;
  static std::size_t hot_index(std::uint64_t hash) { return (hash >> 20) & (hot_entries - 1); }

  int contains_slow(std::string_view word, std::uint64_t hash);
  void forget();

  const word_set& set_;
  std::uint64_t version_ = 0;
  std::vector<short_entry> short_;
  std::vector<hot_entry> hot_;
};

}  // namespace neocand
