// The two encodings neocand reads, and how to tell them apart.
//
// A file is UTF-8 when it is valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF) and holds at least one non-ASCII
// character; every other file is Latin-1. Inside the program every word is
// compared in its Latin-1 form, folded: a word of a UTF-8 text or list is
// turned into Latin-1 first, and one that holds a character outside
// Latin-1 matches nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace neocand {

enum class text_encoding { latin1, utf8 };

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
inline constexpr std::uint64_t no_offset = ~std::uint64_t{0};

// What one block of a file says about UTF-8. The block is data[0, size);
// `available` bytes (at least size, at most size + 3) can be read, the
// rest being the start of the next block or nothing at the end of the file.
struct utf8_block {
  std::uint64_t first_invalid = no_offset;  // offset in the block of the first bad sequence
  bool non_ascii = false;                   // a byte of 0x80 or more
  bool multibyte = false;                   // a valid sequence of 2 to 4 bytes
  unsigned skipped = 0;   // continuation bytes at the start, left to the block before
  unsigned overhang = 0;  // bytes past `size` that the block's last sequence took
};
utf8_block check_utf8(const char* data, std::size_t size, std::size_t available);

// Joins the blocks of a file, in order: `next` follows `done`, whose end
// is at file offset `next_start`. A block that starts with continuation
// bytes its predecessor did not claim is invalid there.
struct utf8_verdict {
  std::uint64_t first_invalid = no_offset;  // file offset
  bool non_ascii = false;
  bool multibyte = false;
  unsigned overhang = 0;
};
void join_utf8(utf8_verdict& done, const utf8_block& next, std::uint64_t next_start);

// The Latin-1 character that a two-byte UTF-8 sequence writes: a lead
// byte 0xC2 or 0xC3 and a continuation byte, as every word character at or
// above 0x80 is written in a UTF-8 text.
inline char latin1_of_pair(unsigned char lead, unsigned char next) {
  return static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
}

// The encoding a file's verdict gives.
inline text_encoding encoding_of(const utf8_verdict& v) {
  return v.first_invalid == no_offset && v.non_ascii ? text_encoding::utf8 : text_encoding::latin1;
}

// True when the file holds UTF-8 sequences but is not valid UTF-8: it is
// read as Latin-1, and the user is told.
inline bool is_mixed(const utf8_verdict& v) {
  return v.first_invalid != no_offset && v.multibyte;
}

// True when the bytes hold a valid UTF-8 sequence of 2 to 4 bytes. Fast on
// Latin-1 text, where such sequences are rare: what a file read as Latin-1
// is checked with, to tell whether it holds UTF-8 after all.
bool holds_utf8_sequence(const char* data, std::size_t size);

// Turns valid UTF-8 into Latin-1 in `out`, a letter and the combining mark
// after it read as the character they compose (see composition.h); false,
// with `out` unspecified, when it holds a character outside Latin-1.
bool utf8_to_latin1(std::string_view utf8, std::string& out);

// Appends the UTF-8 form of Latin-1 text to `out`.
void append_utf8(std::string_view latin1, std::string& out);

// The Latin-1 text in `encoding`.
std::string in_encoding(std::string_view latin1, text_encoding encoding);

// Text in `encoding` in UTF-8, returned or appended to `out`.
std::string to_utf8(std::string_view text, text_encoding encoding);
void append_in_utf8(std::string& out, std::string_view text, text_encoding encoding);

// Text in UTF-8: as it is when it is valid UTF-8, read as Latin-1
// otherwise (a path or a label, whose encoding nothing tells).
std::string as_utf8(std::string_view text);

// Valid UTF-8 in Latin-1; as it is when it holds a character outside
// Latin-1.
std::string latin1_or_as_is(std::string_view utf8);

}  // namespace neocand
