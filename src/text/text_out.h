// Numbers and strings written out into the files the program makes: the
// one place that writes a decimal number, a JSON string or UTF-8 made
// valid, for the summaries, the record and the review page alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace neocand {

// `n` in decimal, appended to `out`.
void append_number(std::string& out, std::uint64_t n);

// `utf8` appended to `out` with each sequence that is not valid UTF-8
// (overlong, a surrogate, above U+10FFFF, cut short) written as U+FFFD, one
// for each longest valid start, as browsers decode it.
void append_valid_utf8(std::string& out, std::string_view utf8);

// `utf8` as a JSON string, quotes included, appended to `out`: always valid
// (each invalid sequence turned into U+FFFD, as append_valid_utf8 does),
// and safe inside an HTML <script> element (every '<' written as \u003c,
// U+2028 and U+2029 escaped).
void append_json_string(std::string& out, std::string_view utf8);

// The length of the UTF-8 sequence at the start of `s` (not empty), and
// whether it is a valid one; an invalid sequence's length is that of its
// longest valid start, at least one byte.
struct utf8_char {
  std::size_t length;
  bool valid;
};
utf8_char next_utf8(std::string_view s);

}  // namespace neocand
