/*
 * Appends numbers, repaired UTF-8 and JSON strings to a caller's string. Both string writers walk
 * their input with next_utf8, which judges the one sequence at the front and gives its length;
 * they write that sequence or a substitute, then drop that many bytes. The length is at least one,
 * so the loops end, and next_utf8 reads s[0] unchecked, so it is called only while bytes remain.
 */
#include "text_out.h"

#include <charconv>

namespace neocand {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

void append_number(std::string& out, std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

utf8_char next_utf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {1, true};
  std::size_t length;
  unsigned char low = 0x80;  // the second byte's range, narrower after some lead bytes
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= s.size()) return {k, false};
    const auto b = static_cast<unsigned char>(s[k]);
    // The offending byte is not counted, so it is read afresh: E2 82 41 gives length 2 and
    // invalid, then 41 is an ordinary 'A'.
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
  }
  return {length, true};
}

void append_valid_utf8(std::string& out, std::string_view utf8) {
  while (!utf8.empty()) {
    const utf8_char c = next_utf8(utf8);
    if (c.valid) {
      out.append(utf8.data(), c.length);
    } else {
      out += replacement;
    }
    utf8.remove_prefix(c.length);
  }
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  while (!s.empty()) {
    const utf8_char c = next_utf8(s);
    const auto b = static_cast<unsigned char>(s[0]);
    if (!c.valid) {
      out += "\\ufffd";
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += s[0];
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == '<') {
      out += "\\u00";
      // '<' is 0x3C, so the digits are hex[3] and hex[12], "3c".
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (s.substr(0, 3) == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (s.substr(0, 3) == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out.append(s.data(), c.length);
    }
    s.remove_prefix(c.length);
  }
  out += '"';
}

}  // namespace neocand
