/*
 * Cuts lines around occurrences and moves the pieces into and out of JSON. bounds_of finds the
 * byte offsets, and first_line_window, cut_context and append_contexts_json slice the line with
 * them; first_line_window also moves the outer ends to blanks. The offsets count bytes of the line
 * in its own encoding, so slicing comes before conversion to UTF-8. parse_contexts is the reverse
 * path: its lambdas share one cursor, k, and it accepts the text only when the cursor reaches the
 * end.
 */
#include "contexts_json.h"

#include <algorithm>

#include "text_out.h"

namespace neocand {

namespace {

// Where the line of an occurrence is cut: before is [from, start), the
// form [start, end), after [end, to).
struct cut_bounds {
  std::size_t from, start, end, to;
};
// The result keeps from <= start <= end <= to <= line.size(), so the callers can subtract
// neighbouring offsets and pass them to substr without wrapping or running out of range.
cut_bounds bounds_of(std::string_view line, std::size_t start, std::size_t end,
                     text_encoding encoding) {
  // end is clamped before start because start is then held to the clamped end: in a line of 10
  // bytes, 12 and 15 both become 10 and the form is empty.
  end = std::min(end, line.size());
  start = std::min(start, end);
  std::size_t from = start;
  std::size_t to = end;
  if (encoding == text_encoding::utf8) {
    auto continuation = [&line](std::size_t k) {
      return (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80;
    };
    // Back over context_side_chars lead bytes, and on over as many
    // characters, each to its end.
    for (std::size_t chars = 0; from > 0 && chars < context_side_chars; ++chars) {
      // One step back, then on while the byte is a continuation byte, so a two-byte character such
      // as C3 A9 moves from by 2 but counts once.
      do --from;
      while (from > 0 && continuation(from));
    }
    for (std::size_t chars = 0; to < line.size() && chars < context_side_chars; ++chars) {
      do ++to;
      while (to < line.size() && continuation(to));
    }
  } else {
    // One byte counts as one character here. The comparison comes first because the subtraction is
    // unsigned: start 100 gives 20, start 50 gives 0.
    from = start > context_side_chars ? start - context_side_chars : 0;
    to = std::min(line.size(), end + context_side_chars);
  }
  return {from, start, end, to};
}

}  // namespace

std::string first_line_window(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  cut_bounds b = bounds_of(line, c.start, c.end, encoding);
  auto blank = [&line](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
  // A side cut inside a word starts after the next blank or ends before
  // the last one instead, unless the side holds no blank (one long word is
  // cut where it is).
  if (b.from > 0 && !blank(b.from - 1) && !blank(b.from)) {
    std::size_t k = b.from;
    while (k < b.start && !blank(k)) ++k;
    // The blank itself is dropped with the partial word. If it is the last byte before the form,
    // from becomes start and the side is empty.
    if (k < b.start) b.from = k + 1;
  }
  // Testing b.to > 0 first keeps b.to - 1 from wrapping on an empty line. A blank on either side
  // of the cut means no word is split.
  if (b.to > 0 && b.to < line.size() && !blank(b.to - 1) && !blank(b.to)) {
    std::size_t k = b.to;
    while (k > b.end && !blank(k - 1)) --k;
    // With end 10, to 18 and the side " big hou", k stops at 15, just after the blank at 14, and
    // to becomes 14, which leaves " big".
    if (k > b.end) b.to = k - 1;
  }
  std::string out;
  // These bytes are already UTF-8, so they go straight into out, while the line's slice is
  // converted.
  if (b.from > 0) out += "\xE2\x80\xA6";
  append_in_utf8(out, line.substr(b.from, b.to - b.from), encoding);
  if (b.to < line.size()) out += "\xE2\x80\xA6";
  // Replacing single bytes can't damage a character: in UTF-8, tab and carriage return never occur
  // inside a multi-byte sequence.
  for (char& ch : out) {
    if (ch == '\t' || ch == '\r') ch = ' ';
  }
  return out;
}

context_cut cut_context(const summary_context& c, text_encoding encoding) {
  std::string_view line = c.line ? std::string_view(*c.line) : std::string_view();
  cut_bounds b = bounds_of(line, c.start, c.end, encoding);
  context_cut cut;
  cut.before = to_utf8(line.substr(b.from, b.start - b.from), encoding);
  cut.form = to_utf8(line.substr(b.start, b.end - b.start), encoding);
  cut.after = to_utf8(line.substr(b.end, b.to - b.end), encoding);
  return cut;
}

// Appends without clearing out. A kept of zero, or no contexts, gives "[]", and a kept beyond the
// size takes them all. One element looks like [12,"the ","word"," here"].
void append_contexts_json(std::string& out, const std::vector<summary_context>& contexts,
                          std::size_t kept, text_encoding encoding) {
  // One buffer serves all the sides; each use clears it, converts to UTF-8 and only then quotes
  // the result as JSON.
  std::string side;
  auto append_side = [&](std::string_view bytes) {
    side.clear();
    append_in_utf8(side, bytes, encoding);
    append_json_string(out, side);
  };
  out += '[';
  for (std::size_t k = 0; k < kept && k < contexts.size(); ++k) {
    const summary_context& context = contexts[k];
    std::string_view line = context.line ? std::string_view(*context.line) : std::string_view();
    cut_bounds b = bounds_of(line, context.start, context.end, encoding);
    if (k > 0) out += ',';
    out += '[';
    append_number(out, context.line_number);
    out += ',';
    append_side(line.substr(b.from, b.start - b.from));
    out += ',';
    append_side(line.substr(b.start, b.end - b.start));
    out += ',';
    append_side(line.substr(b.end, b.to - b.end));
    out += ']';
  }
  out += ']';
}

bool parse_contexts(std::string_view json, std::vector<stored_context>& out) {
  out.clear();
  std::size_t k = 0;
  auto blank = [&] {
    while (k < json.size() &&
           (json[k] == ' ' || json[k] == '\t' || json[k] == '\n' || json[k] == '\r')) {
      ++k;
    }
  };
  // Skips blanks, then moves past c only on a match, so after a failed try for a comma the same
  // byte can be tried as a closing bracket.
  auto take = [&](char c) {
    blank();
    if (k >= json.size() || json[k] != c) return false;
    ++k;
    return true;
  };
  // Reads exactly four digits of either case with no blanks between: 00e9 gives 14 * 16 + 9 = 233.
  auto hex4 = [&](std::uint32_t& v) {
    if (k + 4 > json.size()) return false;
    v = 0;
    for (int n = 0; n < 4; ++n) {
      char c = json[k++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  };
  // Blanks are skipped only before the opening quote. Inside, bytes other than quote and backslash
  // are copied as they are, so UTF-8 text passes unchanged.
  auto string = [&](std::string& to) {
    if (!take('"')) return false;
    to.clear();
    for (;;) {
      if (k >= json.size()) return false;
      char c = json[k++];
      if (c == '"') return true;
      if (c != '\\') {
        to += c;
        continue;
      }
      if (k >= json.size()) return false;
      char e = json[k++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          to += e;
          break;
        case 'b':
          to += '\b';
          break;
        case 'f':
          to += '\f';
          break;
        case 'n':
          to += '\n';
          break;
        case 'r':
          to += '\r';
          break;
        case 't':
          to += '\t';
          break;
        case 'u': {
          std::uint32_t v = 0;
          // A low surrogate can only be the second half of a pair, so one standing first is
          // refused.
          if (!hex4(v) || (v >= 0xDC00 && v <= 0xDFFF)) return false;
          if (v >= 0xD800 && v <= 0xDBFF) {
            // A character outside the first plane, as a surrogate pair.
            std::uint32_t low = 0;
            if (k + 2 > json.size() || json[k] != '\\' || json[k + 1] != 'u') return false;
            k += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          }
          // Encodes the code point in one to four UTF-8 bytes, the lead byte taking the top bits:
          // 0xE9 becomes C3 A9.
          if (v < 0x80) {
            to += static_cast<char>(v);
          } else if (v < 0x800) {
            to += static_cast<char>(0xC0 | (v >> 6));
            to += static_cast<char>(0x80 | (v & 0x3F));
          } else if (v < 0x10000) {
            to += static_cast<char>(0xE0 | (v >> 12));
            to += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            to += static_cast<char>(0x80 | (v & 0x3F));
          } else {
            to += static_cast<char>(0xF0 | (v >> 18));
            to += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
            to += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            to += static_cast<char>(0x80 | (v & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
  };
  if (!take('[')) return false;
  blank();
  // The empty array is handled apart because the loop below demands an element on each pass, which
  // also refuses a comma before the closing bracket.
  if (k < json.size() && json[k] == ']') {
    ++k;
  } else {
    do {
      stored_context& c = out.emplace_back();
      if (!take('[')) return false;
      blank();
      // The line number, or its digits in a string, as SQLite's json
      // functions read both.
      bool quoted = k < json.size() && json[k] == '"';
      if (quoted) ++k;
      std::size_t digits = 0;
      // Eighteen digits always fit in 64 bits. A nineteenth stays unread and makes the check for
      // the quote or comma after it fail.
      while (k < json.size() && json[k] >= '0' && json[k] <= '9' && digits < 18) {
        c.line_number = c.line_number * 10 + static_cast<std::uint64_t>(json[k++] - '0');
        ++digits;
      }
      if (quoted && (k >= json.size() || json[k++] != '"')) return false;
      // The order of the tests is the order of reading, since || stops at the first failure and
      // each call moves the cursor.
      if (digits == 0 || !take(',') || !string(c.before) || !take(',') || !string(c.form) ||
          !take(',') || !string(c.after) || !take(']')) {
        return false;
      }
    } while (take(','));
    if (!take(']')) return false;
  }
  blank();
  // Blanks may follow the array; anything else left over makes the whole text refused.
  return k == json.size();
}

}  // namespace neocand
