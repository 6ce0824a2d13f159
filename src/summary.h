// The summary of a run (TEXT.summary.tsv): one line per distinct candidate,
// with its count, its written forms, how often it is capitalized, a
// dictionary entry one edit away (a likely typo's correction) and the line
// of its first occurrence; the most frequent first.
//
//   count  candidate  forms  capitalized  near  first_line
//
// Fields are separated by tabs; a field that holds a double quote is
// written in double quotes with the inner quotes doubled, as spreadsheets
// read it. The summary is in the text's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "text_summary.h"
#include "word_set.h"

namespace neocand {

struct candidate;  // candidate.h

// What one scanning thread learns of its candidates.
class summary_part {
 public:
  explicit summary_part(text_encoding encoding);
  ~summary_part();
  summary_part(const summary_part&) = delete;
  summary_part& operator=(const summary_part&) = delete;

  // Records one occurrence: `chunk` and `line` (the line's number in its
  // chunk) say where it stands in the text, so that the first occurrence
  // of each candidate can be found among all threads.
  void add(const candidate& c, std::size_t chunk, std::uint64_t line);

 private:
  friend class summary_builder;
  struct tally;
  std::unique_ptr<tally> tally_;
};

class summary_builder {
 public:
  summary_builder();
  ~summary_builder();

  // Prepares one part per scanning thread, for a text in `encoding` cut
  // into `chunks` chunks.
  void begin(text_encoding encoding, unsigned parts, std::size_t chunks = 0);
  summary_part& part_for(unsigned k) { return *parts_[k]; }

  // Chunk `chunk` held `line_feeds` line feeds, and ended the text without
  // one (`unterminated`). The line numbers a part is given are counted in
  // line feeds from the start of their chunk. Threads may call it at once
  // for different chunks.
  void chunk_done(std::size_t chunk, std::uint64_t line_feeds, bool unterminated);

  // The summary as data, with the entries one edit away looked for in
  // `dictionary` on up to `threads` threads. Once only: it takes the parts
  // apart.
  text_summary summarize(const word_set& dictionary, unsigned threads);

  // render_summary(summarize(dictionary, threads)).
  std::string render(const word_set& dictionary, unsigned threads);

 private:
  text_encoding encoding_ = text_encoding::latin1;
  std::vector<std::unique_ptr<summary_part>> parts_;
  std::vector<std::uint64_t> chunk_line_feeds_;
  bool unterminated_ = false;
};

// The summary's text, header first.
std::string render_summary(const text_summary& summary);

// The entry of `dictionary` one edit away from the folded Latin-1 `word` of
// four characters or more (one word character inserted, deleted or
// replaced, or two adjacent characters swapped), preferring one that
// differs from it only in a diacritic, then the first in byte order; empty
// when there is none, at once for a word longer than every entry but by
// one.
std::string near_entry(std::string_view word, const word_set& dictionary);

// A field as the summary writes it: in double quotes, the inner ones
// doubled, when it holds a double quote.
std::string tsv_field(std::string_view field);

}  // namespace neocand
