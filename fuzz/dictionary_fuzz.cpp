// Fuzzes the dictionary loader and the reading beneath it. The input is
// written to a file, which is
// - surveyed in blocks of a few bytes, on one to three threads, and read
//   chunk by chunk: its encoding, its line feeds, its chunks, the lines
//   they give and the note on a file that mixes encodings must be what a
//   plain reading of the rules (model.h) gives;
// - loaded twice: the dictionary must then hold exactly the entries of the
//   model, each once.
// A file is UTF-8 when it is valid UTF-8 and holds a non-ASCII character,
// and its byte-order mark is then no part of the text; any other file is
// Latin-1. A UTF-8 entry with a character outside Latin-1 is left out,
// letters with combining marks read composed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chunk_lines.h"
#include "encoding.h"
#include "input_file.h"
#include "model.h"
#include "property.h"
#include "text_layout.h"
#include "word_set.h"
#include "word_tables.h"

namespace {

using namespace neocand;

// What the rules make of a file.
struct model_file {
  text_encoding encoding = text_encoding::latin1;
  std::uint64_t start = 0;
  std::uint64_t first_invalid = no_offset;
  bool mixed = false;  // not valid UTF-8, yet with a valid sequence of 2 to 4 bytes
  std::uint64_t line_feeds = 0;
  std::string_view text;  // the bytes after the byte-order mark
  std::set<std::string> entries;
};

model_file model_of(std::string_view bytes) {
  model_file m;
  bool non_ascii = false;
  bool multibyte = false;
  for (const model::character& c : model::utf8_characters(bytes)) {
    non_ascii = non_ascii || c.code >= 0x80;
    multibyte = multibyte || (c.valid && c.size > 1);
    if (!c.valid && m.first_invalid == no_offset) m.first_invalid = c.at;
  }
  if (m.first_invalid == no_offset && non_ascii) m.encoding = text_encoding::utf8;
  m.mixed = m.first_invalid != no_offset && multibyte;
  if (m.encoding == text_encoding::utf8 && bytes.starts_with("\xEF\xBB\xBF")) m.start = 3;
  for (char c : bytes) m.line_feeds += c == '\n';
  m.text = bytes.substr(m.start);
  for (const std::string& line : model::lines(m.text, false)) {
    if (line.empty()) continue;
    if (m.encoding == text_encoding::latin1) {
      m.entries.insert(model::fold(line));
      continue;
    }
    std::string latin1;
    bool fits = true;
    for (const model::character& c : model::composed_characters(model::utf8_characters(line))) {
      fits = fits && c.code <= 0xFF;
      latin1 += static_cast<char>(c.code);
    }
    if (fits) m.entries.insert(model::fold(latin1));
  }
  return m;
}

// The file surveyed in blocks of `block` bytes on `threads` threads and read
// chunk by chunk, as the loader (which counts line feeds) and the scan
// (which does not) read it.
void check_reading(const std::string& path, const model_file& want, std::size_t block,
                   unsigned threads, line_feeds count) {
  input_file in(path);
  text_layout layout = survey(in, threads, count, block);
  check(layout.encoding == want.encoding, "survey: the encoding");
  check(layout.start == want.start, "survey: the text's start");
  if (count == line_feeds::counted) {
    check(layout.line_feeds == want.line_feeds, "survey: the line feeds");
  }

  std::uint64_t at = layout.start;
  for (const chunk& c : layout.chunks) {
    check(c.begin == at && c.end > c.begin, "chunks follow each other");
    at = c.end;
  }
  check(at == std::max<std::uint64_t>(in.size(), layout.start), "chunks cover the text");

  for (blank_skip skip : {blank_skip::line_feeds, blank_skip::line_feeds_and_spaces}) {
    chunk_reader reader(in, layout);
    mixed_check mixed(layout);
    std::vector<std::string> lines;
    std::string buffer;
    std::string scratch;
    chunk_reader::piece piece;
    for (std::size_t index = 0; reader.next(buffer, piece); ++index) {
      const chunk& c = layout.chunks[index];
      check(piece.index == index && piece.at_start == (index == 0), "chunks in order");
      check(piece.bytes.size() == c.end - c.begin &&
                piece.bytes == want.text.substr(c.begin - layout.start, piece.bytes.size()),
            "a chunk's bytes");
      check(c.end == in.size() || piece.bytes.back() == '\n', "a chunk ends at a line feed");
      mixed.look_at(piece.bytes);
      std::size_t before = lines.size();
      std::uint64_t n = for_each_line(piece.bytes, piece.at_start, skip, scratch,
                                      [&](std::string_view line) { lines.emplace_back(line); });
      check(lines.size() - before == n, "lines counted");
    }
    check(lines == model::lines(want.text, skip == blank_skip::line_feeds_and_spaces),
          "the lines of the rules");
    if (skip != blank_skip::line_feeds) continue;  // the note once is enough
    std::string note = want.mixed ? "neocand: " + path +
                                        ": not valid UTF-8 (the first invalid sequence is at "
                                        "byte " +
                                        std::to_string(want.first_invalid) + "); read as Latin-1\n"
                                  : "";
    check(mixed.note(in, layout) == note, "the note on a mixed file");
  }
}

std::string scratch_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/neocand-fuzz-dict-" +
         std::to_string(getpid());
}

// While it lives, what is written on the C stream stderr goes nowhere: the
// loader's note on a file that mixes encodings would flood the fuzzer's
// output. The sanitizers and libFuzzer write to the descriptor and are
// still heard.
class quiet_stderr {
 public:
  quiet_stderr() {
    static std::FILE* null = std::fopen("/dev/null", "w");
    check(null != nullptr, "/dev/null");
    stderr = null;
  }
  ~quiet_stderr() { stderr = saved_; }
  quiet_stderr(const quiet_stderr&) = delete;
  quiet_stderr& operator=(const quiet_stderr&) = delete;

 private:
  std::FILE* saved_ = stderr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = scratch_path();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  check(f != nullptr, "scratch file");
  check(std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "scratch write");
  model_file want = model_of(std::string_view(reinterpret_cast<const char*>(data), size));

  check_reading(file, want, 4, 1, line_feeds::counted);
  check_reading(file, want, 5, 2, line_feeds::ignored);
  check_reading(file, want, 13, 3, line_feeds::counted);

  initialize_variables();
  {
    quiet_stderr quiet;
    read_dictionary(file);
    read_dictionary(file);  // the same file twice adds nothing
  }
  const word_set& dic = dictionary();
  check(dic.size() == want.entries.size(), "one entry per distinct folded line");
  std::size_t listed = 0;
  dic.for_each([&](std::string_view w) {
    check(want.entries.count(std::string(w)) == 1, "only the model's entries");
    ++listed;
  });
  check(listed == want.entries.size(), "every entry listed once");
  for (const std::string& w : want.entries) {
    check(consult(w) == 1, "entry found");
    // Nor is a word found that only starts or extends an entry.
    std::string longer = w + "x";
    if (want.entries.count(longer) == 0) check(consult(longer) == 0, "no false match");
    std::string shorter = w.substr(0, w.size() - 1);
    if (want.entries.count(shorter) == 0) check(consult(shorter) == 0, "no false match");
  }
  for (const std::string& w : want.entries) add_to_dictionary(w);
  check(dic.size() == want.entries.size(), "adding an entry again adds nothing");
  finalize_variables();
  std::remove(file.c_str());
  return 0;
}
