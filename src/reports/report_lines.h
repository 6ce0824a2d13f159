// The lines of the two reports. Each list line and each table row is one
// physical line: its only line feed is its last byte. The reports are in
// the text's encoding, the table's own words included.
#pragma once

#include <cstddef>
#include <string_view>

#include "encoding.h"
#include "occurrence.h"

namespace neocand {

inline constexpr std::string_view table_first_line =
    "<html><head><title>Candidatos a Neologismos</title></head><body><table border=\"1\">"
    "<tr><td width=\"20%\" align=\"center\"><b>Candidato</b></td><td width=\"10%\" "
    "align=\"center\"><b>Nome Pr\xF3prio</b></td><td width=\"70%\" "
    "align=\"center\"><b>Contexto</b></td></tr>\n";
// A UTF-8 table declares its encoding.
inline constexpr std::string_view table_first_line_utf8 =
    "<html><head><meta charset=\"utf-8\"><title>Candidatos a Neologismos</title></head><body>"
    "<table border=\"1\"><tr><td width=\"20%\" align=\"center\"><b>Candidato</b></td>"
    "<td width=\"10%\" align=\"center\"><b>Nome Pr\xC3\xB3prio</b></td><td width=\"70%\" "
    "align=\"center\"><b>Contexto</b></td></tr>\n";
inline constexpr std::string_view table_last_line = "</table></body></html>\n";

inline std::string_view table_first_line_in(text_encoding encoding) {
  return encoding == text_encoding::utf8 ? table_first_line_utf8 : table_first_line;
}

// The bytes every table row starts with.
inline constexpr std::string_view table_row_opening = "<tr><td width=\"20%\">";

inline bool needs_escape(char c) {
  return c == '&' || c == '<' || c == '>';
}

// True when the line holds none of the bytes the table escapes.
inline bool is_plain_line(std::string_view line) {
  for (char c : line) {
    if (needs_escape(c)) return false;
  }
  return true;
}

// A token that starts with an ASCII capital may be a proper name.
inline bool has_capital(std::string_view token) {
  return !token.empty() && token[0] >= 'A' && token[0] <= 'Z';
}

// `Out` is anything with write(std::string_view) and put(char).
template <class Out>
void write_escaped(Out& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (!needs_escape(c)) continue;
    out.write(text.substr(from, k - from));
    out.write(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    from = k + 1;
  }
  out.write(text.substr(from));
}

// "?" or "!", a tab, folded/written, three tabs, and the line with the
// token between '<' and '>'.
template <class Out>
void write_list_line(Out& out, const occurrence& o) {
  out.write(has_capital(o.token) ? "?\t" : "!\t");
  out.write(o.folded);
  out.put('/');
  out.write(o.token);
  out.write("\t\t\t");
  out.write(o.line.substr(0, o.start));
  out.put('<');
  out.write(o.line.substr(o.start, o.end - o.start));
  out.put('>');
  out.write(o.line.substr(o.end));
  out.put('\n');
}

// The table row: the forms, "Talvez" or "Não", and the line with the token
// in bold; '&', '<' and '>' of the line are written as entities.
template <class Out>
void write_table_row(Out& out, const occurrence& o, text_encoding encoding) {
  out.write(table_row_opening);
  out.write(o.folded);
  out.write(" / ");
  out.write(o.token);
  if (has_capital(o.token)) {
    out.write("</td><td width=\"10%\" align=\"center\">Talvez</td>");
  } else if (encoding == text_encoding::utf8) {
    out.write("</td><td width=\"10%\" align=\"center\">N\xC3\xA3o</td>");
  } else {
    out.write("</td><td width=\"10%\" align=\"center\">N\xE3o</td>");
  }
  out.write("<td width=\"70%\">");
  std::string_view before = o.line.substr(0, o.start);
  std::string_view after = o.line.substr(o.end);
  if (o.line_is_plain) {
    out.write(before);
  } else {
    write_escaped(out, before);
  }
  // The token is made of word characters and never needs escaping.
  out.write("<b>");
  out.write(o.line.substr(o.start, o.end - o.start));
  out.write("</b>");
  if (o.line_is_plain) {
    out.write(after);
  } else {
    write_escaped(out, after);
  }
  out.write("</td></tr>\n");
}

}  // namespace neocand
