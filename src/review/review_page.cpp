#include "review_page.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "review_assets.h"

namespace neocand {

namespace {

// The length of the UTF-8 sequence at the start of `s` (not empty) and
// whether it is a valid one. An invalid sequence's length is that of its
// longest valid start, at least one byte, so that each becomes one U+FFFD
// as browsers decode it.
struct utf8_char {
  std::size_t length;
  bool valid;
};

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
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
  }
  return {length, true};
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// `s` as HTML text: valid UTF-8 with '&', '<', '>' and '"' as entities.
void append_html_text(std::string_view s, std::string& out) {
  while (!s.empty()) {
    const utf8_char c = next_utf8(s);
    if (!c.valid) {
      out += replacement;
    } else if (s[0] == '&') {
      out += "&amp;";
    } else if (s[0] == '<') {
      out += "&lt;";
    } else if (s[0] == '>') {
      out += "&gt;";
    } else if (s[0] == '"') {
      out += "&quot;";
    } else {
      out.append(s.data(), c.length);
    }
    s.remove_prefix(c.length);
  }
}

}  // namespace

std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const utf8_char c = next_utf8(s);
    if (c.valid) {
      out.append(s.data(), c.length);
    } else {
      out += replacement;
    }
    s.remove_prefix(c.length);
  }
  return out;
}

namespace {

void append_number(std::uint64_t n, std::string& out) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append_text(const review_text& t, std::string& out) {
  out += '[';
  append_json_string(t.path, out);
  out += ',';
  append_json_string(t.source, out);
  out += ',';
  append_json_string(t.date, out);
  out += ']';
}

// A candidate as the page's script reads it: an array of its fields in
// the order of review_candidate, each context an array too.
void append_candidate(const review_candidate& c, std::string& out) {
  out += '[';
  append_json_string(c.candidate, out);
  for (const std::uint64_t n : {c.count, c.texts, c.sources}) {
    out += ',';
    append_number(n, out);
  }
  out += ',';
  append_json_string(c.first_date, out);
  out += ',';
  append_json_string(c.last_date, out);
  out += ",[";
  for (std::size_t k = 0; k < c.forms.size(); ++k) {
    if (k) out += ',';
    append_json_string(c.forms[k], out);
  }
  out += "],";
  append_json_string(c.kind, out);
  out += ',';
  append_json_string(c.near, out);
  out += ",[";
  for (std::size_t k = 0; k < c.contexts.size(); ++k) {
    const review_context& x = c.contexts[k];
    out += k ? ",[" : "[";
    append_number(x.text, out);
    out += ',';
    append_number(x.line_number, out);
    out += ',';
    append_json_string(x.before, out);
    out += ',';
    append_json_string(x.form, out);
    out += ',';
    append_json_string(x.after, out);
    out += ']';
  }
  out += "]]";
}

}  // namespace

void append_json_string(std::string_view s, std::string& out) {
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

std::string review_page(const review_data& data) {
  std::string out;
  std::size_t estimate = review_assets::head.size() + review_assets::middle.size() +
                         review_assets::tail.size() + data.corpus.size() * 2 + 64;
  for (const review_text& t : data.texts) estimate += t.path.size() + t.source.size() + 24;
  for (const review_candidate& c : data.candidates) {
    estimate += c.candidate.size() + c.near.size() + c.kind.size() + 64;
    for (const std::string& f : c.forms) estimate += f.size() + 3;
    for (const review_context& x : c.contexts) {
      estimate += x.before.size() + x.form.size() + x.after.size() + 32;
    }
  }
  out.reserve(estimate);

  out += review_assets::head;
  append_html_text(data.corpus, out);
  out += review_assets::middle;
  out += "{\"corpus\":";
  append_json_string(data.corpus, out);
  out += ",\n\"texts\":[";
  for (std::size_t k = 0; k < data.texts.size(); ++k) {
    if (k) out += ",\n";
    append_text(data.texts[k], out);
  }
  out += "],\n\"candidates\":[";
  for (std::size_t k = 0; k < data.candidates.size(); ++k) {
    if (k) out += ",\n";
    append_candidate(data.candidates[k], out);
  }
  out += "]}";
  out += review_assets::tail;
  return out;
}

}  // namespace neocand
