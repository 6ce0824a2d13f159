// The distinct words one thread meets, numbered in the order it met them,
// each with a count.
//
// Layout. Slots are a power-of-two array, open-addressed with linear
// probing from the word's hash_word, which the caller has at hand, so that
// finding a word costs one probe sequence and no hashing: 0 is an empty
// slot, otherwise the top 32 bits hold the top 32 bits of the hash and the
// low 32 the word's number plus one, so that a probe reads a word only on
// a match of those bits. The counts, which every occurrence updates, lie
// apart from the words, which few lookups read. The slots double at a load
// of 1/2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "word_hash.h"

namespace neocand {

class form_table {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  // The number of `word`, or `none`.
  std::uint32_t find(std::string_view word, std::uint64_t hash) const {
    if (slots_.empty()) return none;
    std::uint64_t tag = tag_of(hash);
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      std::uint64_t s = slots_[i];
      if (s == 0) return none;
      if ((s & ~number_mask) == tag) {
        std::uint32_t k = static_cast<std::uint32_t>((s & number_mask) - 1);
        if (same_word(words_[k], word)) return k;
      }
    }
  }

  // The number of `word`, added with a count of 0 when it is new.
  std::uint32_t find_or_add(std::string_view word, std::uint64_t hash) {
    std::uint32_t k = find(word, hash);
    return k != none ? k : add(word, hash);
  }

  // Adds `word`, which the table does not hold, and returns its number.
  std::uint32_t add(std::string_view word, std::uint64_t hash) {
    if (words_.size() >= number_mask - 1) throw std::bad_alloc();
    if (2 * (words_.size() + 1) > slots_.size()) grow();
    words_.emplace_back(word);
    counts_.push_back(0);
    hashes_.push_back(hash);
    place(static_cast<std::uint32_t>(words_.size() - 1));
    return static_cast<std::uint32_t>(words_.size() - 1);
  }

  std::size_t size() const { return words_.size(); }
  const std::string& word(std::uint32_t k) const { return words_[k]; }
  std::uint64_t hash(std::uint32_t k) const { return hashes_[k]; }
  std::uint64_t& count(std::uint32_t k) { return counts_[k]; }
  std::uint64_t count(std::uint32_t k) const { return counts_[k]; }

 private:
  static constexpr std::uint64_t number_mask = 0xFFFFFFFF;
  static std::uint64_t tag_of(std::uint64_t hash) { return hash & ~number_mask; }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::uint32_t k) {
    std::uint64_t hash = hashes_[k];
    std::size_t i = hash & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = tag_of(hash) | (std::uint64_t{k} + 1);
  }

  void grow() {
    slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
    for (std::uint32_t k = 0; k < words_.size(); ++k) place(k);
  }

  std::vector<std::uint64_t> slots_;
  std::vector<std::uint64_t> counts_;
  std::vector<std::string> words_;
  std::vector<std::uint64_t> hashes_;
};

}  // namespace neocand
