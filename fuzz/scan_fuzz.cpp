// Fuzzes the scan of lines into candidates, and the report lines written
// for them, in Latin-1 and in UTF-8.
//
// The input's first line is the dictionary: Latin-1 words separated by
// spaces, folded as the loader folds them. The rest is text, a line per line
// feed. Each line is scanned as Latin-1; its UTF-8 form is scanned as UTF-8
// and must give the same candidates, converted; and a line that is valid
// UTF-8 as it stands is scanned as UTF-8 too, its letters with combining
// marks read composed. Every scan must hand over
// exactly the candidates that a plain tokenization (model.h) finds, each
// well formed, and count them. Then every candidate is added to the
// dictionary and the same scanners scan the lines again: the answers they
// cached must be forgotten, so nothing is found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "property.h"
#include "report_lines.h"
#include "scan.h"
#include "word_hash.h"
#include "word_rules.h"
#include "word_set.h"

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

std::string in_encoding_of(std::string_view latin1, text_encoding encoding) {
  return encoding == text_encoding::utf8 ? model::to_utf8(latin1) : std::string(latin1);
}

// The list line and the table row of one occurrence: their fields, one
// physical line each, and the whole line shown with the token marked.
void check_report_lines(const occurrence& o, text_encoding encoding) {
  bool capital = o.token[0] >= 'A' && o.token[0] <= 'Z';
  std::string before(o.line.substr(0, o.start));
  std::string marked(o.line.substr(o.start, o.end - o.start));
  std::string after(o.line.substr(o.end));
  std::string forms = std::string(o.folded) + "/" + std::string(o.token);

  string_out list;
  write_list_line(list, o);
  std::string want =
      (capital ? "?\t" : "!\t") + forms + "\t\t\t" + before + "<" + marked + ">" + after + "\n";
  check(list.text == want, "list line");
  check(list.text.find('\n') == list.text.size() - 1, "list line is one line");

  string_out row;
  write_table_row(row, o, encoding);
  check(row.text.find('\n') == row.text.size() - 1, "table row is one line");
  std::string no = encoding == text_encoding::utf8 ? "N\xC3\xA3o" : "N\xE3o";
  std::string head = "<tr><td width=\"20%\">" + std::string(o.folded) + " / " +
                     std::string(o.token) + "</td><td width=\"10%\" align=\"center\">" +
                     (capital ? "Talvez" : no) + "</td><td width=\"70%\">";
  check(row.text.starts_with(head), "forms and name cells");
  std::string_view cell = std::string_view(row.text).substr(head.size());
  std::string_view end = "</td></tr>\n";
  check(cell.ends_with(end), "row end");
  cell.remove_suffix(end.size());
  std::size_t b = cell.find("<b>");
  std::size_t e = cell.find("</b>");
  check(b != std::string_view::npos && e != std::string_view::npos && b < e, "bold token");
  check(cell.find('<', e + 4) == std::string_view::npos, "no markup after the token");
  check(cell.substr(0, b).find('<') == std::string_view::npos, "no markup before the token");
  check(cell.substr(b + 3, e - b - 3) == marked, "the token's bytes in bold");
  std::string shown = unescape(cell.substr(0, b)) + marked + unescape(cell.substr(e + 4));
  check(shown == o.line, "context cell shows the line");

  // The same row whether or not the line was known to need no escaping.
  occurrence escaped = o;
  escaped.line_is_plain = false;
  string_out row2;
  write_table_row(row2, escaped, encoding);
  check(row2.text == row.text, "plain-line shortcut changes nothing");
}

// What a scanner handed over, copied out of its buffers.
struct found {
  std::size_t start;
  std::size_t end;
  std::string token;
  std::string folded;
  std::string key;
  std::uint64_t hash;
  bool first_here;
};

// Takes one line's candidates, checking what holds of each one alone.
struct checking_sink {
  std::string_view line;
  text_encoding encoding;
  const word_set& dictionary;
  std::vector<found> got;

  void add(const candidate& c) {
    const occurrence& o = c.where;
    check(o.line.data() == line.data() && o.line.size() == line.size(), "the line scanned");
    check(o.start < o.end && o.end <= line.size(), "token inside its line");
    check(o.folded.size() == o.token.size(), "folded form as long as the token");
    check(!dictionary.contains(c.key), "candidate not in the dictionary");
    check(contem_pronome_outros(o.token) == 0, "candidate not excluded");
    check(!o.line_is_plain || line.find_first_of("&<>") == std::string_view::npos,
          "a plain line holds nothing to escape");
    check_report_lines(o, encoding);
    got.push_back({o.start, o.end, std::string(o.token), std::string(o.folded), std::string(c.key),
                   c.hash, c.first_here});
  }
};

// A candidate by the model: where it stands and its Latin-1 form.
struct expected {
  std::size_t start;
  std::size_t end;
  std::string latin1;
};

// The maximal runs of word characters, in order, less those whose folded
// form the dictionary holds and those the filter leaves out.
std::vector<expected> model_candidates(std::string_view line, text_encoding encoding,
                                       const std::set<std::string>& dictionary) {
  std::vector<model::character> chars =
      encoding == text_encoding::utf8 ? model::composed_characters(model::utf8_characters(line))
                                      : model::latin1_characters(line);
  auto word = [&](std::size_t k) {
    return chars[k].valid && chars[k].code <= 0xFF && model::is_word(chars[k].code);
  };
  std::vector<expected> out;
  for (std::size_t i = 0; i < chars.size();) {
    if (!word(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    std::string latin1;
    for (; j < chars.size() && word(j); ++j) latin1 += static_cast<char>(chars[j].code);
    std::size_t end = j < chars.size() ? chars[j].at : line.size();
    if (dictionary.count(model::fold(latin1)) == 0 && !model::excluded(latin1)) {
      out.push_back({chars[i].at, end, latin1});
    }
    i = j;
  }
  return out;
}

// One scanner and what it has handed over so far.
class scan_run {
 public:
  scan_run(const word_set& dictionary, const std::set<std::string>& model_dictionary,
           text_encoding encoding)
      : scan_(dictionary, encoding),
        dictionary_(dictionary),
        model_dictionary_(model_dictionary),
        encoding_(encoding) {}

  // Scans the line, checks its candidates against the model and returns them.
  std::vector<found> line(std::string_view text) {
    checking_sink sink{text, encoding_, dictionary_, {}};
    scan_.scan_line(text, sink);
    std::vector<expected> want = model_candidates(text, encoding_, model_dictionary_);
    for (std::size_t i = 0; i < std::min(sink.got.size(), want.size()); ++i) {
      const found& f = sink.got[i];
      check(f.start == want[i].start && f.end == want[i].end, "candidates in order, none missed");
      check(f.token == in_encoding_of(want[i].latin1, encoding_), "the token as written, composed");
      std::string key = model::fold(want[i].latin1);
      check(f.key == key, "the key is the folded Latin-1 form");
      check(f.folded == in_encoding_of(key, encoding_), "folded form is the token folded");
      check(f.hash == hash_word(key), "the key's hash");
      check(f.first_here == keys_.insert(key).second, "first occurrence marked, once");
    }
    check(sink.got.size() >= want.size(), "no candidate missed");
    check(sink.got.size() <= want.size(), "no candidate added");
    occurrences_ += static_cast<std::int64_t>(sink.got.size());
    check(scan_.occurrences() == occurrences_, "every occurrence counted");
    return std::move(sink.got);
  }

  const std::set<std::string>& keys() const { return keys_; }

  // The scanner's own count of distinct keys.
  void check_distinct() const {
    check(scan_.distinct().size() == keys_.size(), "distinct candidates counted once");
    scan_.distinct().for_each([&](std::string_view w) {
      check(keys_.count(std::string(w)) == 1, "distinct holds the candidates' keys");
    });
  }

 private:
  scanner scan_;
  const word_set& dictionary_;
  const std::set<std::string>& model_dictionary_;
  text_encoding encoding_;
  std::set<std::string> keys_;
  std::int64_t occurrences_ = 0;
};

// The UTF-8 form of a Latin-1 line gives the same candidates, converted.
void check_conversion(const std::vector<found>& latin1, const std::vector<found>& utf8,
                      std::string_view line) {
  check(latin1.size() == utf8.size(), "conversion: as many candidates");
  std::vector<std::size_t> at(line.size() + 1, 0);
  for (std::size_t k = 0; k < line.size(); ++k) {
    at[k + 1] = at[k] + (static_cast<unsigned char>(line[k]) < 0x80 ? 1 : 2);
  }
  for (std::size_t i = 0; i < latin1.size(); ++i) {
    const found& a = latin1[i];
    const found& u = utf8[i];
    check(u.start == at[a.start] && u.end == at[a.end], "conversion: the same places");
    check(u.token == model::to_utf8(a.token) && u.folded == model::to_utf8(a.folded),
          "conversion: the same forms, converted");
    check(u.key == a.key && u.hash == a.hash, "conversion: the same keys");
  }
}

// A line in a heap block of exactly its size, so that the sanitizer sees
// any read past its end.
class exact_line {
 public:
  explicit exact_line(std::string_view bytes)
      : bytes_(new char[bytes.size()]), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t first = input.find('\n');
  std::string_view words = input.substr(0, first);
  std::string_view text = first == std::string_view::npos ? "" : input.substr(first + 1);

  word_set dictionary;
  std::set<std::string> model_dictionary;
  auto add_word = [&](const std::string& w) {
    dictionary.insert(w);
    model_dictionary.insert(w);
  };
  for (std::size_t k = 0; k <= words.size();) {
    std::size_t sp = std::min(words.find(' ', k), words.size());
    if (sp > k) add_word(model::fold(words.substr(k, sp - k)));
    k = sp + 1;
  }
  std::vector<std::string_view> lines;
  for (std::size_t k = 0; k < text.size();) {
    std::size_t lf = std::min(text.find('\n', k), text.size());
    lines.push_back(text.substr(k, lf - k));
    k = lf + 1;
  }

  // Two scanners, as the memory a scanner takes makes each input costly:
  // the UTF-8 one takes the converted lines and the UTF-8 lines both.
  scan_run latin1(dictionary, model_dictionary, text_encoding::latin1);
  scan_run utf8(dictionary, model_dictionary, text_encoding::utf8);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::string_view text_line : lines) {
      exact_line line(text_line);
      exact_line converted(model::to_utf8(text_line));
      check_conversion(latin1.line(line.view()), utf8.line(converted.view()), text_line);
      // An ASCII line is its own conversion.
      if (converted.view() != text_line && model::all_valid(model::utf8_characters(text_line))) {
        utf8.line(line.view());
      }
    }
    if (pass == 0) {
      // The second pass finds nothing: the model's dictionary now holds
      // every key, and so must the scanners' cached answers.
      for (const scan_run* run : {&latin1, &utf8}) {
        for (const std::string& key : run->keys()) add_word(key);
      }
    }
  }
  latin1.check_distinct();
  utf8.check_distinct();
  return 0;
}
