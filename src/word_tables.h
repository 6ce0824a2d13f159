// The two word tables and the dictionary loader.
//
// `dic` holds every distinct folded entry of the dictionaries, `new_` every
// distinct folded candidate met so far. Both are hash sets that grow with
// their contents: lookups cost the same for ten words or ten million.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "word_hash.h"

namespace neocand {

// A set of byte strings, compared exactly. Words are copied into large
// blocks owned by the set; the slots are open-addressed with linear probing.
class word_set {
 public:
  // 1 when the set holds `word`, else 0.
  int contains(std::string_view word) const { return contains(word, hash_word(word)); }
  // The same, for a word whose hash_word is known.
  int contains(std::string_view word, std::uint64_t hash) const {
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
  // Adds `word` unless the set holds it already; 1 when it was added.
  int insert(std::string_view word) { return insert(word, hash_word(word)); }
  // The same, for a word whose hash_word is known.
  int insert(std::string_view word, std::uint64_t hash);
  // Asks for the slot memory that a lookup of a word with this hash reads
  // first, so that it is at hand when the lookup comes.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  std::size_t size() const { return count_; }
  // Heap bytes held by the slots and the word blocks.
  std::size_t memory_bytes() const;
  // Forgets every word and releases all memory.
  void clear();

 private:
  std::uint64_t find_slot(std::string_view word, std::uint64_t hash) const;
  std::string_view word_at(std::uint64_t slot) const;
  std::uint64_t store(std::string_view word);
  void grow();

  // Small direct-mapped caches of recent lookups, in front of the slots:
  // the few thousand words that make up most of a text are then answered
  // from memory close to the processor. Words of up to 8 bytes take 16
  // bytes an entry, packed; words of 9 to 14 bytes 24. Both are emptied
  // whenever a word is added.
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
  int lookup_slots(std::string_view word, std::uint64_t hash) const;
  int contains_slow(std::string_view word, std::uint64_t hash) const;

  mutable std::vector<short_entry> short_;
  mutable std::vector<hot_entry> hot_;

  std::vector<std::uint64_t> slots_;  // 0 = empty
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> block_sizes_;
  static constexpr std::size_t no_block = ~std::size_t{0};
  std::size_t shared_ = no_block;  // the block that small words share now
  std::size_t used_ = 0;           // bytes used in it
};

extern word_set dic;
extern word_set new_;

// Empties both tables and allocates the folding buffer. Called once, first.
void initialize_variables();
// Releases both tables and the folding buffer.
void finalize_variables();

// 1 when the folded `word` is a dictionary entry, else 0.
inline int consult(std::string_view word) {
  return dic.contains(word);
}
inline int consult(std::string_view word, std::uint64_t hash) {
  return dic.contains(word, hash);
}
// 1 the first time the folded `word` is met as a candidate (it is then
// recorded in `new_`), 0 on every later call.
int is_newword(std::string_view word);

// Adds every non-empty line of the file, folded, to `dic`. Prints a
// progress dot every 10000 lines.
void read_dictionary(const std::string& filename);

}  // namespace neocand
