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

namespace neocand {

// A set of byte strings, compared exactly. Words are copied into large
// blocks owned by the set; the slots are open-addressed with linear probing.
class word_set {
 public:
  // 1 when the set holds `word`, else 0.
  int contains(std::string_view word) const;
  // Adds `word` unless the set holds it already; 1 when it was added.
  int insert(std::string_view word);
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

  std::vector<std::uint64_t> slots_;  // 0 = empty
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> block_sizes_;
  static constexpr std::size_t no_block = ~std::size_t{0};
  std::size_t shared_ = no_block;  // the block that small words share now
  std::size_t used_ = 0;           // bytes used in it
};

// A well-mixed 64-bit hash of the bytes of `word`.
std::uint64_t hash_word(std::string_view word);

extern word_set dic;
extern word_set new_;

// Empties both tables and allocates the folding buffer. Called once, first.
void initialize_variables();
// Releases both tables and the folding buffer.
void finalize_variables();

// 1 when the folded `word` is a dictionary entry, else 0.
int consult(std::string_view word);
// 1 the first time the folded `word` is met as a candidate (it is then
// recorded in `new_`), 0 on every later call.
int is_newword(std::string_view word);

// Adds every non-empty line of the file, folded, to `dic`. Prints a
// progress dot every 10000 lines.
void read_dictionary(const std::string& filename);

}  // namespace neocand
