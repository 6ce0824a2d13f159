/*
 * Gives out a file's lines from a buffer of 1 MiB blocks. fill replaces the used-up buffer with
 * the next block, its CR LF pairs already made LF; the other reading methods consume the bytes
 * from pos_ to end_ and call fill when the two meet. Because fill overwrites the buffer, a line
 * that crosses blocks is gathered in line_.
 */
#include "text_reader.h"

#include <sys/stat.h>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "fatal.h"

namespace neocand {

namespace {
constexpr std::size_t block_size = 1 << 20;
}

text_reader::text_reader(std::string path) : path_(std::move(path)) {
  buffer_ = std::make_unique<char[]>(block_size);
  file_.reset(std::fopen(path_.c_str(), "rb"));
  if (!file_) fatal_file("open", path_);
  // A directory opens but has no bytes to give.
  struct stat st {};
  if (fstat(fileno(file_.get()), &st) == 0 && S_ISDIR(st.st_mode)) fatal_file("read", path_);
}

// Bytes still in the buffer can be read after this; when they run out, fill finds no file and
// reports the end.
void text_reader::close() {
  file_.reset();
}

// Reads the next block and turns each CR LF pair into LF. Returns false at
// the end of the file.
bool text_reader::fill() {
  // A read that leaves the buffer empty, as at the end of an empty file, sends the loop round once
  // more, where eof_ ends it.
  while (pos_ == end_) {
    if (eof_ || !file_) return false;
    char* buf = buffer_.get();
    std::size_t n = 0;
    if (held_cr_) {
      buf[n++] = '\r';
      held_cr_ = false;
    }
    std::size_t got = std::fread(buf + n, 1, block_size - n, file_.get());
    if (got < block_size - n) {
      if (std::ferror(file_.get())) fatal_file("read", path_);
      eof_ = true;
    }
    n += got;
    if (std::memchr(buf, '\r', n) != nullptr) {
      std::size_t out = 0;
      for (std::size_t k = 0; k < n; ++k) {
        char c = buf[k];
        // Of CR CR LF only the second CR is dropped. A CR in the block's last byte is held back
        // and put at the front of the next block, beside the LF that may follow; at the end of the
        // file it is kept as data.
        if (c == '\r') {
          if (k + 1 < n) {
            if (buf[k + 1] == '\n') continue;
          } else if (!eof_) {
            held_cr_ = true;
            continue;
          }
        }
        buf[out++] = c;
      }
      n = out;
    }
    pos_ = 0;
    end_ = n;
    block_has_nul_ = std::memchr(buf, '\0', n) != nullptr;
  }
  return true;
}

bool text_reader::at_end() {
  return pos_ == end_ && !fill();
}

namespace {
void append_without_nul(std::string& out, const char* data, std::size_t n) {
  const char* end = data + n;
  while (data < end) {
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', end - data));
    const char* stop = nul != nullptr ? nul : end;
    out.append(data, stop);
    data = nul != nullptr ? nul + 1 : end;
  }
}
}  // namespace

// A line that lies whole in the buffer without a NUL is returned in place, uncopied; others, a
// last line without a line feed included, are built in line_. At the end of the file the result is
// empty, just as for an empty line, so at_end must tell them apart.
std::string_view text_reader::read_line() {
  line_.clear();
  bool in_line = false;  // part of the line is already in line_
  while (pos_ < end_ || fill()) {
    const char* start = buffer_.get() + pos_;
    std::size_t avail = end_ - pos_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    std::size_t len = lf != nullptr ? static_cast<std::size_t>(lf - start) : avail;
    pos_ += lf != nullptr ? len + 1 : len;
    if (!in_line && lf != nullptr &&
        (!block_has_nul_ || std::memchr(start, '\0', len) == nullptr)) {
      return std::string_view(start, len);
    }
    append_without_nul(line_, start, len);
    in_line = true;
    if (lf != nullptr) break;
  }
  return line_;
}

void text_reader::skip_line_ends_slow(bool spaces_too) {
  while (pos_ < end_ || fill()) {
    const char* buf = buffer_.get();
#ifdef __SSE2__
    // Indented lines start with runs of spaces: sixteen bytes at a time.
    while (spaces_too && pos_ + 16 <= end_) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos_));
      __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')));
      unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFF;
      if (other != 0) {
        // The lowest set bit is the first byte to keep: three spaces before a word give 3, and
        // pos_ moves by 3.
        pos_ += static_cast<std::size_t>(__builtin_ctz(other));
        return;
      }
      pos_ += 16;
    }
#endif
    for (; pos_ < end_; ++pos_) {
      char c = buf[pos_];
      if (c != '\n' && !(spaces_too && c == ' ')) return;
    }
  }
}

}  // namespace neocand
