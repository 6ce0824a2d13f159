// The summary of a run: what it learns of each distinct candidate (a
// text_summary, see text_summary.h), and TEXT.summary.tsv made of it: one
// line per distinct candidate, with its count, its written forms, how
// often it is capitalized, the present form of a variant or else a
// dictionary entry one edit away (a likely typo's correction), the line of
// its first occurrence, its kind (see kinds.h), the head of its family
// among the text's candidates (see families.h) and how it was formed (see
// formations.h); the most frequent
// first.
//
//   count  candidate  forms  capitalized  near  first_line  kind  family
//   formation
//
// Fields are separated by tabs; a field that holds a tab, a carriage
// return, a line feed or a double quote is written in double quotes with
// the inner quotes doubled, as spreadsheets read it. The summary is in the
// text's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "candidate.h"
#include "chunk_lines.h"
#include "encoding.h"
#include "formations.h"
#include "kinds.h"
#include "near_entry.h"
#include "text_summary.h"
#include "word_set.h"

namespace neocand {

// Reads the n bytes at an offset of the text's file, which lie within it.
using text_reader = std::function<void(std::uint64_t offset, char* out, std::size_t n)>;

// What one scanning thread learns of its candidates, by written form.
class summary_part final : public candidate_part {
 public:
  explicit summary_part(text_encoding encoding);
  ~summary_part();
  summary_part(const summary_part&) = delete;
  summary_part& operator=(const summary_part&) = delete;

  // Records one occurrence, whose written form is numbered as the scanner
  // numbers them (candidate::form: from 0, in the order this part meets
  // them), and where it stands, so that the first occurrences of each
  // candidate can be found among all parts, with their lines and line
  // numbers. A part's chunks come in increasing order.
  void add(const candidate& c, const text_place& where) override;

  // Leaves out every occurrence of the forms k with leave[k] true (those a
  // hunspell dictionary accepts), as if they had not been added.
  void leave_out(const std::vector<bool>& leave) override;

  // Orders what the part kept, once all its occurrences are added; parts
  // may finish side by side. Summarize finishes those that did not.
  void finish() override;

 private:
  friend class summary_builder;
  friend struct summary_steps;
  struct tally;
  std::unique_ptr<tally> tally_;
};

// The summary of one text, made from what the scan hands it (a
// candidate_sink).
class summary_builder final : public candidate_sink {
 public:
  summary_builder();
  ~summary_builder();

  // Prepares one part per scanning thread, for a text in `encoding` cut
  // into `chunks` chunks.
  void begin(text_encoding encoding, unsigned parts, std::size_t chunks) override;
  summary_part& part_for(unsigned k) override { return *parts_[k]; }
  // Chunk k holds `line_feeds` line feeds. Told once for each chunk,
  // from any thread.
  void chunk_scanned(std::size_t k, std::uint64_t line_feeds) override {
    chunk_line_feeds_[k] = line_feeds;
  }
  // Whether the text's last line has no line feed (it then counts in the
  // text's lines too), and the bytes of the text that the scan reads.
  void text_ends(bool without_line_feed, std::uint64_t bytes) override {
    unended_last_line_ = without_line_feed;
    text_bytes_ = bytes;
  }
  // Starts making what the kinds need of the word lists on a thread of its
  // own, for summarize, which is then given the same lists; they must stay
  // unchanged until summarize returns.
  void prepare_kinds(const word_set& dictionary, const word_set& foreign);
  // Uses `kinds`, made for the same word lists and kept until summarize
  // returns, instead of making them: a corpus run makes them once for all
  // its texts. Null to make them again.
  void use_kinds(const kind_lists* kinds) { given_kinds_ = kinds; }
  // Asks `formations`, kept until summarize returns, for the candidates'
  // formations: a run's texts share one, with its hunspell dictionaries.
  // Null to ask the word lists alone.
  void use_formations(shared_formations* formations) { given_formations_ = formations; }

  // Makes the summary of the parts, which it empties, and keeps it until
  // the next begin: the entries one edit away are looked for in
  // `dictionary`, the foreign words in `foreign`, on up to `threads`
  // threads, and the lines of the first occurrences read with `read`.
  const text_summary& summarize(const word_set& dictionary, const word_set& foreign,
                                unsigned threads, const text_reader& read);
  // The summary that summarize made last.
  const text_summary& made() const { return made_; }

 private:
  text_summary made_;
  text_encoding encoding_ = text_encoding::latin1;
  std::vector<std::unique_ptr<summary_part>> parts_;
  std::vector<std::uint64_t> chunk_line_feeds_;
  bool unended_last_line_ = false;
  std::uint64_t text_bytes_ = 0;
  std::unique_ptr<kind_lists> kinds_;
  const kind_lists* given_kinds_ = nullptr;
  shared_formations* given_formations_ = nullptr;
  std::thread making_kinds_;
  std::exception_ptr kinds_failure_;
};

// TEXT.summary.tsv: the header, then a line per entry.
std::string summary_tsv(const text_summary& summary);

// A field as the summaries write it: in double quotes, the inner ones
// doubled, when it holds a tab, a carriage return, a line feed or a double
// quote (so that no field or record is split where it should not be).
std::string tsv_field(std::string_view field);

}  // namespace neocand
