/*
 * Holds three word sets for the whole program and fills them from list files. A load surveys the
 * file once for its encoding, chunks and line feeds, then worker threads pull chunks from one
 * shared reader, fold each entry and insert it into the chosen set. Lookups compare folded bytes,
 * so callers must fold a word before asking.
 */
#include "word_tables.h"

#include <algorithm>
#include <atomic>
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
word_set foreign_;

}  // namespace

// Clears `foreign_` along with the other two sets. Running out of memory for the folding buffer is
// rethrown as `startup_out_of_memory`, so the caller can tell it from a later `bad_alloc`.
void initialize_variables() {
  dic.clear();
  new_.clear();
  foreign_.clear();
  try {
    reserve_tmp_word();
  } catch (const std::bad_alloc&) {
    throw startup_out_of_memory{};
  }
}

void finalize_variables() {
  dic.clear();
  new_.clear();
  foreign_.clear();
  release_tmp_word();
}

int consult(std::string_view word) {
  return dic.contains(word);
}

// The insertion's own result is the answer, so testing a word and recording it are one step.
int is_newword(std::string_view word) {
  return new_.insert(word);
}

std::size_t new_words() {
  return new_.size();
}

// This is the live set, not a copy: a later load, `add_to_dictionary` or `finalize_variables`
// changes what the holder sees.
const word_set& dictionary() {
  return dic;
}

const word_set& foreign_words() {
  return foreign_;
}

void add_to_dictionary(std::string_view word) {
  dic.insert(word);
}

namespace {

// Whether the file's first line, from `start`, is a number, as a hunspell
// dictionary's count of its entries is.
bool starts_with_number(const input_file& in, std::uint64_t start) {
  char head[32];
  // `start` must not lie past the end of the file, or the unsigned subtraction would wrap;
  // `read_list` checks this before calling.
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, in.size() - start));
  if (n == 0) return false;
  in.read_at(start, head, n);
  std::size_t k = 0;
  while (k < n && head[k] >= '0' && head[k] <= '9') ++k;
  if (k == 0) return false;
  while (k < n && (head[k] == ' ' || head[k] == '\t' || head[k] == '\r')) ++k;
  // "48000\r\n" stops at its line feed and passes; "3 de maio" stops at 'd' and fails. If the
  // bytes run out first, the number counts only when they were the whole file, not a full 32-byte
  // buffer whose line may go on.
  return k == n ? n < sizeof head : head[k] == '\n';
}

// Adds every non-empty line of the file, folded, to `into`.
void read_list(const std::string& filename, word_set& into) {
  set_activity(filename, "loading the dictionary");
  input_file in(filename, input_kind::stream_too);
  unsigned threads = usable_cores();
  text_layout layout = survey(in, threads, line_feeds::counted);
  mixed_check mixed(layout);
  bool utf8 = layout.encoding == text_encoding::utf8;
  // A hunspell .dic read as a list: a count, then "word/FLAGS" lines.
  bool numbered = layout.start < in.size() && starts_with_number(in, layout.start);
  std::atomic<std::uint64_t> entries{0};
  std::atomic<std::uint64_t> with_slash{0};
  // Each line adds at most one word: the slots never grow while the
  // threads insert.
  into.reserve(layout.line_feeds + 1, threads);
  chunk_reader reader(in, layout);
  progress dots(10000);
  unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads, layout.chunks.size()));
  if (workers > 0) {
    run_parallel(workers, [&](unsigned) {
      word_set::inserter inserter(into);
      std::string buffer;
      std::string scratch;
      std::string key;
      // Each worker counts in its own variables and adds them to the shared atomics once, after
      // its last chunk.
      std::uint64_t seen = 0;
      std::uint64_t slashed = 0;
      chunk_reader::piece piece;
      while (reader.next(buffer, piece)) {
        mixed.look_at(piece.bytes);
        std::uint64_t lines = for_each_line(piece.bytes, piece.at_start, blank_skip::line_feeds,
                                            scratch, [&](std::string_view entry) {
                                              if (entry.empty()) return;
                                              if (numbered) {
                                                ++seen;
                                                slashed +=
                                                    entry.find('/') != std::string_view::npos;
                                              }
                                              if (utf8) {
                                                if (!utf8_to_latin1(entry, key)) return;
                                              } else {
                                                key.assign(entry);
                                              }
                                              fold_word(key, key.data());
                                              // The hash is taken after folding, so that spellings
                                              // which fold alike meet in one entry.
                                              inserter.insert(key, hash_word(key));
                                            });
        dots.add(lines);
      }
      entries += seen;
      with_slash += slashed;
    });
  }
  warn(mixed.note(in, layout));
  // The count line is itself an entry without a slash: with "3", "a/X", "b/Y", "c" the test is 4 >
  // 4 and stays quiet, while a third slash makes it 6 > 4.
  if (numbered && 2 * with_slash > entries) {
    warn(reason_line(filename, "looks like a hunspell dictionary; use --hunspell"));
  }
}

}  // namespace

// Nothing is cleared first, so successive lists add up in `dic`.
void read_dictionary(const std::string& filename) {
  read_list(filename, dic);
}

void read_foreign_list(const std::string& filename) {
  read_list(filename, foreign_);
}

}  // namespace neocand
