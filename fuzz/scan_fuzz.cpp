// Fuzzes the scan of a line into candidate occurrences and report lines.
//
// The input's first line is a dictionary (entries separated by spaces), the
// rest is text. Every line is scanned; each occurrence handed over and each
// report line written for it is checked against what it must be.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "report_lines.h"
#include "scan.h"
#include "word_rules.h"
#include "word_tables.h"

namespace {

using namespace neocand;

struct string_out {
  std::string text;
  void write(std::string_view s) { text.append(s); }
  void put(char c) { text.push_back(c); }
};

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t k = 0; k < s.size();) {
    if (s.substr(k, 5) == "&amp;") {
      out += '&';
      k += 5;
    } else if (s.substr(k, 4) == "&lt;") {
      out += '<';
      k += 4;
    } else if (s.substr(k, 4) == "&gt;") {
      out += '>';
      k += 4;
    } else {
      out += s[k++];
    }
  }
  return out;
}

struct checking_sink {
  std::vector<std::pair<std::size_t, std::size_t>> seen;

  void add(const occurrence& o) {
    check(o.start < o.end && o.end <= o.line.size(), "token inside its line");
    check(o.token == o.line.substr(o.start, o.end - o.start), "token is the marked bytes");
    for (char c : o.token) check(is_letter(c), "token made of word characters");
    check(o.start == 0 || !is_letter(o.line[o.start - 1]), "token starts a run");
    check(o.end == o.line.size() || !is_letter(o.line[o.end]), "token ends a run");
    check(o.folded.size() == o.token.size(), "folded form as long as the token");
    for (std::size_t k = 0; k < o.token.size(); ++k) {
      check(o.folded[k] == minuscula(o.token[k]), "folded form is the token folded");
    }
    check(!consult(o.folded), "candidate not in the dictionary");
    check(!contem_pronome_outros(o.token), "candidate not excluded");

    string_out list;
    write_list_line(list, o);
    std::string context = std::string(o.line.substr(0, o.start)) + "<" + std::string(o.token) +
                          ">" + std::string(o.line.substr(o.end)) + "\n";
    std::string want = std::string(has_capital(o.token) ? "?\t" : "!\t") + std::string(o.folded) +
                       "/" + std::string(o.token) + "\t\t\t" + context;
    check(list.text == want, "list line");
    check(list.text.find('\n') == list.text.size() - 1, "list line is one line");

    string_out row;
    write_table_row(row, o);
    check(row.text.find('\n') == row.text.size() - 1, "table row is one line");
    std::string_view cell = row.text;
    std::string_view open = "<td width=\"70%\">";
    std::size_t at = cell.find(open);
    check(at != std::string_view::npos, "context cell");
    cell = cell.substr(at + open.size());
    check(cell.size() >= 11 && cell.substr(cell.size() - 11) == "</td></tr>\n", "row end");
    cell = cell.substr(0, cell.size() - 11);
    std::size_t b = cell.find("<b>");
    std::size_t e = cell.find("</b>");
    check(b != std::string_view::npos && e != std::string_view::npos && b < e, "bold token");
    check(cell.find('<', e + 4) == std::string_view::npos, "no markup after the token");
    check(cell.substr(0, b).find('<') == std::string_view::npos, "no markup before the token");
    std::string plain = unescape(cell.substr(0, b)) + unescape(cell.substr(b + 3, e - b - 3)) +
                        unescape(cell.substr(e + 4));
    check(plain == o.line, "context cell shows the line");
    // The same row whether or not the line was known to need no escaping.
    occurrence other = o;
    other.line_is_plain = false;
    string_out row2;
    write_table_row(row2, other);
    check(row2.text == row.text, "plain-line shortcut changes nothing");
    seen.emplace_back(o.start, o.end);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  initialize_variables();
  std::size_t first = input.find('\n');
  std::string_view dict_line = input.substr(0, first);
  std::string_view text = first == std::string_view::npos ? "" : input.substr(first + 1);
  for (std::size_t k = 0; k <= dict_line.size();) {
    std::size_t sp = dict_line.find(' ', k);
    if (sp == std::string_view::npos) sp = dict_line.size();
    if (sp > k) dic.insert(std::string(lowercase(dict_line.substr(k, sp - k))));
    k = sp + 1;
  }
  std::int64_t occurrences = 0;
  std::set<std::string> distinct;
  nrodif = 0;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string line(text.substr(0, lf));
    text = lf == std::string_view::npos ? "" : text.substr(lf + 1);
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    checking_sink sink;
    nroneo = 0;
    scan_line(line, sink);
    check(static_cast<std::int64_t>(sink.seen.size()) == nroneo, "every occurrence counted");
    occurrences += nroneo;
    // Every maximal run of word characters is reported unless the
    // dictionary holds it or the filter removes it.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (!is_letter(line[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < line.size() && is_letter(line[j])) ++j;
      std::string token = line.substr(i, j - i);
      std::string folded(lowercase(token));
      if (!consult(folded) && !contem_pronome_outros(token)) {
        distinct.insert(folded);
        check(expected < sink.seen.size() && sink.seen[expected] == std::make_pair(i, j),
              "candidates in order, none missed");
        ++expected;
      }
      i = j;
    }
    check(expected == sink.seen.size(), "no extra candidates");
  }
  check(nrodif == static_cast<std::int64_t>(distinct.size()), "distinct candidates counted once");
  check(nrodif <= occurrences, "distinct at most all");
  finalize_variables();
  return 0;
}
