// One candidate occurrence, as the scan hands it on to the reports and the
// summary, and the interface of what takes it besides the reports: the
// scan knows the summary only through candidate_sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "chunk_lines.h"
#include "encoding.h"
#include "occurrence.h"

namespace neocand {

// Where it stands (for the reports), its folded Latin-1 form and that
// form's hash, whether it is the first occurrence of that form the
// scanning thread met, and, when the scanner numbers them, the number of
// its written form: the scanning thread's written forms are numbered from
// 0 in the order it met them.
struct candidate {
  occurrence where;
  std::string_view key;
  std::uint64_t hash;
  bool first_here;
  std::uint32_t form = 0;
};

// Where an occurrence stands in the text: its chunk, which starts at byte
// `chunk_offset` of the file, and its line's place in the chunk.
struct text_place {
  std::size_t chunk = 0;
  std::uint64_t chunk_offset = 0;
  line_place line{};
};

// What one scanning thread hands its candidates to; only that thread
// calls it.
class candidate_part {
 public:
  // One occurrence, whose written form is numbered as the scanner numbers
  // them, and where it stands. A part's chunks come in increasing order.
  virtual void add(const candidate& c, const text_place& where) = 0;
  // Leaves out every occurrence of the forms k with leave[k] true (those a
  // hunspell dictionary accepts), as if they had not been added.
  virtual void leave_out(const std::vector<bool>& leave) = 0;
  // All its occurrences are added; parts may finish side by side.
  virtual void finish() = 0;

 protected:
  ~candidate_part() = default;
};

// What takes the candidates of one text besides its reports, a part per
// scanning thread.
class candidate_sink {
 public:
  // Before the scan: a text in `encoding`, scanned by `parts` threads in
  // `chunks` chunks.
  virtual void begin(text_encoding encoding, unsigned parts, std::size_t chunks) = 0;
  virtual candidate_part& part_for(unsigned k) = 0;
  // Chunk k holds `line_feeds` line feeds. Told once for each chunk, from
  // any thread.
  virtual void chunk_scanned(std::size_t k, std::uint64_t line_feeds) = 0;
  // Whether the text's last line has no line feed, and the bytes of the
  // text the scan reads.
  virtual void text_ends(bool without_line_feed, std::uint64_t bytes) = 0;

 protected:
  ~candidate_sink() = default;
};

}  // namespace neocand
