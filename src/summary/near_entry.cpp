#include "near_entry.h"

#include <string>
#include <vector>

#include "language_res.h"
#include "word_hash.h"
#include "word_rules.h"

namespace neocand {

namespace {

// The 63 characters a folded word is made of, in byte order.
constexpr std::string_view folded_word_chars =
    "-0123456789abcdefghijklmnopqrstuvwxyz\xAA\xB0"
    "\xE0\xE1\xE2\xE3\xE4\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
    "\xF1\xF2\xF3\xF4\xF5\xF6\xF9\xFA\xFB\xFC";

}  // namespace

std::string near_entry(std::string_view word, const word_set& dictionary) {
  // One edit changes the length by one at most: a word longer than every
  // entry but by one has none, and is not edited at all (which would take
  // time in the square of its length).
  if (word.size() < 4 || word.size() > dictionary.longest() + 1) return "";
  std::string best;
  bool found = false;
  // The edits of one kind at one place are looked up together: their
  // hashes first, each slot asked for, then the lookups, whose waits for
  // memory then overlap (measured: 31 ns a lookup against 50 to 67 ns one
  // at a time).
  struct variant {
    std::string text;
    std::uint64_t hash;
  };
  std::vector<variant> batch;
  auto add = [&](std::string_view w) {
    if (found && w >= best) return;
    batch.push_back(variant{std::string(w), hash_word(w)});
    dictionary.prefetch(batch.back().hash);
  };
  auto settle = [&] {
    for (const variant& v : batch) {
      if (found && v.text >= best) continue;
      if (dictionary.contains(v.text, v.hash) == 0) continue;
      best = v.text;
      found = true;
    }
    batch.clear();
  };
  std::string edit;
  std::size_t n = word.size();

  // The word with the diacritic of one letter added, dropped or changed:
  // the likeliest correction, preferred to every other.
  edit = word;
  for (std::size_t i = 0; i < n && dictionary.holds_length(n); ++i) {
    for (char c : folded_word_chars) {
      if (c == word[i] || base_letter(c) != base_letter(word[i])) continue;
      edit[i] = c;
      add(edit);
    }
    edit[i] = word[i];
  }
  settle();
  if (found) return best;

  // Edits of a length that no entry has are not tried.
  bool same_length = dictionary.holds_length(n);
  // One character deleted.
  for (std::size_t i = 0; i < n && dictionary.holds_length(n - 1); ++i) {
    edit.assign(word.substr(0, i)).append(word.substr(i + 1));
    add(edit);
  }
  // Two adjacent characters swapped.
  edit = word;
  for (std::size_t i = 0; i + 1 < n && same_length; ++i) {
    if (word[i] == word[i + 1]) continue;
    std::swap(edit[i], edit[i + 1]);
    add(edit);
    std::swap(edit[i], edit[i + 1]);
  }
  settle();
  // One character replaced by another, not of the same letter.
  for (std::size_t i = 0; i < n && same_length; ++i) {
    for (char c : folded_word_chars) {
      if (base_letter(c) == base_letter(word[i])) continue;
      edit[i] = c;
      add(edit);
    }
    edit[i] = word[i];
    settle();
  }
  // One character inserted.
  edit = ' ';
  edit += word;
  for (std::size_t i = 0; i <= n && dictionary.holds_length(n + 1); ++i) {
    // `edit` is the word with a gap at i.
    for (char c : folded_word_chars) {
      edit[i] = c;
      add(edit);
    }
    if (i < n) edit[i] = word[i];
    settle();
  }
  return found ? best : "";
}

}  // namespace neocand
