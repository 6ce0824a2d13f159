/*
 * Keeps two word sets for the program: one filled from dictionary files, the other recording
 * candidates as they are met. Loading surveys a file first, sizes the set from the line count,
 * then lets several threads convert, fold and insert the entries. Lookups fold nothing, so callers
 * pass words already folded.
 */
#include "word_tables.h"

#include <algorithm>
#include <new>

#include "chunk_lines.h"
#include "console.h"
#include "encoding.h"
#include "fatal.h"
#include "input_file.h"
#include "run_parallel.h"
#include "text_layout.h"
#include "word_rules.h"

namespace neocand {

namespace {

word_set dic;
word_set new_;

}  // namespace

void initialize_variables() {
  dic.clear();
  new_.clear();
  try {
    reserve_tmp_word();
  } catch (const std::bad_alloc&) {
    throw startup_out_of_memory{};
  }
}

void finalize_variables() {
  dic.clear();
  new_.clear();
  release_tmp_word();
}

int consult(std::string_view word) {
  return dic.contains(word);
}

int is_newword(std::string_view word) {
  return new_.insert(word);
}

std::size_t new_words() {
  return new_.size();
}

const word_set& dictionary() {
  return dic;
}

// Stores the bytes as given: an unfolded word would not be found by lookups of its folded form. A
// duplicate changes nothing.
void add_to_dictionary(std::string_view word) {
  dic.insert(word);
}

void read_dictionary(const std::string& filename) {
  set_activity(filename, "loading the dictionary");
  input_file in(filename);
  unsigned threads = usable_cores();
  // The line feeds are counted because the reserve below needs an upper bound: 3 feeds can
  // separate 4 entries, hence its plus one.
  text_layout layout = survey(in, threads, line_feeds::counted);
  mixed_check mixed(layout);
  bool utf8 = layout.encoding == text_encoding::utf8;
  // Each line adds at most one word: the slots never grow while the
  // threads insert.
  dic.reserve(layout.line_feeds + 1, threads);
  chunk_reader reader(in, layout);
  progress dots(10000);
  // With 8 threads and 3 chunks, 3 workers run; with no chunks, none do.
  unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, layout.chunks.size()));
  if (workers > 0) {
    run_parallel(workers, [&](unsigned) {
      word_set::inserter inserter(dic);
      std::string buffer;
      std::string scratch;
      std::string key;
      chunk_reader::piece piece;
      while (reader.next(buffer, piece)) {
        mixed.look_at(piece.bytes);
        std::uint64_t lines = for_each_line(piece.bytes, piece.at_start, blank_skip::line_feeds,
                                            scratch, [&](std::string_view entry) {
                                              if (entry.empty()) return;
                                              if (utf8) {
                                                // An entry that fails to convert is skipped and the
                                                // load goes on.
                                                if (!utf8_to_latin1(entry, key)) return;
                                              } else {
                                                key.assign(entry);
                                              }
                                              // Folds in place, before hashing, since consult
                                              // hashes the folded word.
                                              fold_word(key, key.data());
                                              inserter.insert(key, hash_word(key));
                                            });
        dots.add(lines);
      }
    });
  }
  warn(mixed.note(in, layout));
}

}  // namespace neocand
