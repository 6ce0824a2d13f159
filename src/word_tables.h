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
    if (word.size() <= hot_word_max && !hot_.empty()) {
      const hot_entry& e = hot_[hot_index(hash)];
      if (e.hash == hash && e.size == word.size() &&
          equal_bytes(e.bytes, word.data(), word.size())) {
        return e.found;
      }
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

  // A small direct-mapped cache of recent lookups of short words, in front
  // of the slots: the few thousand words that make up most of a text are
  // then answered from memory close to the processor. Emptied whenever a
  // word is added.
  static constexpr std::size_t hot_word_max = 14;
  struct hot_entry {
    std::uint64_t hash;
    std::uint8_t size;  // 0xFF: unused
    std::uint8_t found;
    char bytes[hot_word_max];
  };
  static constexpr std::size_t hot_entries = 32768;
  static std::size_t hot_index(std::uint64_t hash) { return (hash >> 20) & (hot_entries - 1); }
  int lookup_slots(std::string_view word, std::uint64_t hash) const;
  int contains_slow(std::string_view word, std::uint64_t hash) const;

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
