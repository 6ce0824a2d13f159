// Reads a Latin-1 text file line by line, in large blocks.
//
// The bytes are read as a text stream: a carriage return immediately
// followed by a line feed reads as the line feed alone; every other byte,
// a lone carriage return, 0x1A and 0xFF included, is data. The end of the
// file is the end of its bytes, never a byte value. A line has no length
// limit and never holds a NUL byte: NULs are dropped from it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace neocand {

class text_reader {
 public:
  // Opens `path` for reading; ends the run with "can not open file" if that
  // fails. Later read errors end it with "can not read file".
  explicit text_reader(std::string path);
  text_reader(const text_reader&) = delete;
  text_reader& operator=(const text_reader&) = delete;

  // True when no byte is left.
  bool at_end();

  // The bytes up to the next line feed, which is consumed, or up to the end
  // of the file. The view stays valid until the next call on this reader.
  std::string_view read_line();

  // Skips every following line feed, and also every space when
  // `spaces_too` is set.
  void skip_line_ends(bool spaces_too) {
    // Most lines are followed by a word byte: answered here.
    if (pos_ < end_) {
      char c = buffer_[pos_];
      if (c != '\n' && !(spaces_too && c == ' ')) return;
    }
    skip_line_ends_slow(spaces_too);
  }

  void close();

 private:
  bool fill();
  void skip_line_ends_slow(bool spaces_too);

  std::string path_;
  struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, closer> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool held_cr_ = false;  // a CR at the end of a block waits for the next byte
  bool eof_ = false;
  bool block_has_nul_ = false;  // lines of this block need their NULs dropped
  std::string line_;            // a line that crosses blocks or holds NULs
};

}  // namespace neocand
