// UTF-8 texts and word lists, end to end: the reports of the UTF-8
// conversion of a Latin-1 text are the UTF-8 conversion of its reports
// (but for the table's declaration of its encoding), and the console is the
// same; marks, mixed files and characters outside Latin-1 behave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding.h"
#include "test_util.h"

namespace {

using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

std::string utf8(const std::string& latin1) {
  return neocand::in_encoding(latin1, neocand::text_encoding::utf8);
}

const std::string meta = "<meta charset=\"utf-8\">";

// The table of a UTF-8 text is the converted table of the Latin-1 one with
// the declaration after <head>.
std::string with_meta(const std::string& table) {
  std::string t = table;
  std::size_t at = t.find("<head>");
  if (at != std::string::npos) t.insert(at + 6, meta);
  return t;
}

struct runs {
  neocand_test::run_result latin1, converted;
  std::string list, table, list8, table8;
};

// Runs neocand on a Latin-1 text and on its UTF-8 conversion, with the
// same dictionaries (each given in either encoding).
runs both_ways(const std::string& text, const std::vector<std::string>& dictionaries,
               bool dictionaries_in_utf8) {
  temp_dir dir;
  write_file(dir / "t", text);
  write_file(dir / "t8", utf8(text));
  std::vector<std::string> args1 = {"t"};
  std::vector<std::string> args8 = {"t8"};
  for (std::size_t k = 0; k < dictionaries.size(); ++k) {
    std::string name = "d" + std::to_string(k);
    write_file(dir / name, dictionaries_in_utf8 ? utf8(dictionaries[k]) : dictionaries[k]);
    args1.push_back(name);
    args8.push_back(name);
  }
  std::string cmd1 = "\"$NEOCAND\"";
  std::string cmd8 = "\"$NEOCAND\"";
  for (const std::string& a : args1) cmd1 += " " + a;
  for (const std::string& a : args8) cmd8 += " " + a;
  runs r;
  r.latin1 = run_in(dir, cmd1);
  r.converted = run_in(dir, cmd8);
  r.list = read_file(dir / "t.new");
  r.table = read_file(dir / "t.html");
  r.list8 = read_file(dir / "t8.new");
  r.table8 = read_file(dir / "t8.html");
  return r;
}

void expect_conversion(const runs& r, const std::string& where) {
  EXPECT_EQ(r.latin1.status, 0) << where;
  EXPECT_EQ(r.converted.status, 0) << where;
  EXPECT_EQ(r.converted.console, r.latin1.console) << where;
  EXPECT_EQ(r.converted.errors, "") << where;
  EXPECT_TRUE(r.list8 == utf8(r.list)) << where;
  EXPECT_TRUE(r.table8 == with_meta(utf8(r.table))) << where;
}

TEST(Utf8, ReportsOfTheConversionAreTheConversionOfTheReports) {
  // Generated texts: words, accents of both cases, the signs, punctuation,
  // Latin-1 bytes that are not word characters, CR LF and blank lines.
  const std::vector<std::string> pieces = {
      "casa",  "CASA",   "Cora\xE7\xE3o", "\xC1gua",   "n\xE3o", "guarda-chuva", "1\xAA",
      "n\xB0", "SITE",   "disse-lhe",     "N\xDAMERO", " ",      "  ",           ", ",
      "\t",    "&",      "<b>",           "\xAB",      "\xBB",   "\xD7",         "\xDF",
      "\xFF",  "\xC5sa", "\r\n",          "\n",        "\n\n",   "\x80\x9F",     "\xE9"};
  std::uint32_t state = 11;
  for (int round = 0; round < 12; ++round) {
    std::string text;
    for (int n = 0; n < (round < 11 ? 400 + round * 300 : 120000); ++n) {
      state = state * 1664525u + 1013904223u;
      text += pieces[(state >> 16) % pieces.size()];
    }
    std::vector<std::string> dictionaries = {"casa\n\xE1gua\nN\xC3O\n", "\xE9\ncora\xE7\xE3o\n"};
    for (bool lists_in_utf8 : {false, true}) {
      expect_conversion(both_ways(text, dictionaries, lists_in_utf8),
                        "round " + std::to_string(round) + (lists_in_utf8 ? ", UTF-8 lists" : ""));
    }
  }
}

// The canonical decomposition (NFD) of Latin-1 text, in UTF-8: each
// accented letter is its base letter and a combining mark.
std::string nfd(const std::string& latin1) {
  struct decomposition {
    unsigned char composed;
    char base;
    unsigned mark;
  };
  static const decomposition capitals[] = {
      {0xC0, 'A', 0x300}, {0xC1, 'A', 0x301}, {0xC2, 'A', 0x302}, {0xC3, 'A', 0x303},
      {0xC4, 'A', 0x308}, {0xC5, 'A', 0x30A}, {0xC7, 'C', 0x327}, {0xC8, 'E', 0x300},
      {0xC9, 'E', 0x301}, {0xCA, 'E', 0x302}, {0xCB, 'E', 0x308}, {0xCC, 'I', 0x300},
      {0xCD, 'I', 0x301}, {0xCE, 'I', 0x302}, {0xCF, 'I', 0x308}, {0xD1, 'N', 0x303},
      {0xD2, 'O', 0x300}, {0xD3, 'O', 0x301}, {0xD4, 'O', 0x302}, {0xD5, 'O', 0x303},
      {0xD6, 'O', 0x308}, {0xD9, 'U', 0x300}, {0xDA, 'U', 0x301}, {0xDB, 'U', 0x302},
      {0xDC, 'U', 0x308}, {0xDD, 'Y', 0x301}};
  auto mark = [](unsigned code) {
    return std::string{static_cast<char>(0xC0 | (code >> 6)),
                       static_cast<char>(0x80 | (code & 0x3F))};
  };
  std::string out;
  for (char ch : latin1) {
    unsigned char c = static_cast<unsigned char>(ch);
    std::string d;
    for (const decomposition& e : capitals) {
      if (c == e.composed) d = e.base + mark(e.mark);
      if (c == e.composed + 0x20) d = static_cast<char>(e.base + 0x20) + mark(e.mark);
    }
    if (c == 0xFF) d = "y" + mark(0x308);
    out += d.empty() ? utf8(std::string(1, ch)) : d;
  }
  return out;
}

// A text with its accents decomposed (NFD) gives the candidates, forms and
// counts of the same text composed (NFC), with its word lists in either
// form; only the context lines, kept as their bytes stood, differ.
TEST(Utf8, DecomposedAccentsReadAsComposed) {
  // Latin-1 pieces, and pieces outside Latin-1 in both forms: o with a
  // double acute, e with a tilde, u with a diaeresis and an acute, a with
  // a circumflex and an acute.
  const std::vector<std::string> latin1 = {"casa",
                                           "CASA",
                                           "Cora\xE7\xE3o",
                                           "\xC1gua",
                                           "n\xE3o",
                                           "guarda-chuva",
                                           "1\xAA",
                                           "n\xB0",
                                           "Jos\xE9",
                                           "\xE0s",
                                           "Ma\xF1"
                                           "ana",
                                           "\xFD"
                                           "x",
                                           "\xFF",
                                           "\xC5sa",
                                           "\xE5",
                                           "\xFC",
                                           " ",
                                           ", ",
                                           ". ",
                                           "\t",
                                           "\n",
                                           "\r\n",
                                           "\n\n",
                                           "/",
                                           "\xD7",
                                           "\xDF",
                                           "-",
                                           "e",
                                           "E"};
  const std::vector<std::pair<std::string, std::string>> outside = {
      {"\xC5\x91", "o\xCC\x8B"},
      {"\xE1\xBA\xBD", "e\xCC\x83"},
      {"\xC7\x98", "u\xCC\x88\xCC\x81"},
      {"\xE1\xBA\xA5", "a\xCC\x82\xCC\x81"}};
  // The list lines' markers and forms, sorted, the summary less its
  // first_line column, and the console.
  auto forms_and_counts = [](const temp_dir& dir, const std::string& text,
                             const neocand_test::run_result& r) {
    std::vector<std::string> out = {r.console, std::to_string(r.status), r.errors};
    std::vector<std::string> forms;
    std::string list = read_file(dir / (text + ".new"));
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find('\n', at);
      forms.push_back(list.substr(at, list.find("\t\t\t", at) - at));
      at = end + 1;
    }
    std::sort(forms.begin(), forms.end());
    out.insert(out.end(), forms.begin(), forms.end());
    std::string summary = read_file(dir / (text + ".summary.tsv"));
    for (std::size_t at = 0; at < summary.size();) {
      std::size_t end = summary.find('\n', at);
      std::string row = summary.substr(at, end - at);
      std::size_t first_line = 0;
      for (int k = 0; k < 5; ++k) first_line = row.find('\t', first_line) + 1;
      out.push_back(row.substr(0, first_line) + row.substr(row.rfind('\t')));
      at = end + 1;
    }
    return out;
  };
  std::uint32_t state = 5;
  for (int round = 0; round < 8; ++round) {
    std::string composed, decomposed;
    for (int n = 0; n < (round < 7 ? 300 + round * 200 : 60000); ++n) {
      state = state * 1664525u + 1013904223u;
      std::size_t k = (state >> 16) % (latin1.size() + outside.size());
      if (k < latin1.size()) {
        composed += utf8(latin1[k]);
        decomposed += nfd(latin1[k]);
      } else {
        composed += outside[k - latin1.size()].first;
        decomposed += outside[k - latin1.size()].second;
      }
    }
    const std::string list = "casa\n\xE1gua\nN\xC3O\nJOS\xC9\ny\no\na\nsa\n";
    temp_dir dir;
    write_file(dir / "nfc", composed);
    write_file(dir / "nfd", decomposed);
    write_file(dir / "list-nfc", utf8(list));
    write_file(dir / "list-nfd", nfd(list));
    std::string where = "round " + std::to_string(round);
    auto want = forms_and_counts(dir, "nfc", run_neocand(dir, {"--summary", "nfc", "list-nfc"}));
    EXPECT_EQ(forms_and_counts(dir, "nfd", run_neocand(dir, {"--summary", "nfd", "list-nfd"})),
              want)
        << where;
    EXPECT_EQ(forms_and_counts(dir, "nfd", run_neocand(dir, {"--summary", "nfd", "list-nfc"})),
              want)
        << where << ", composed list";
    EXPECT_EQ(forms_and_counts(dir, "nfc", run_neocand(dir, {"--summary", "nfc", "list-nfd"})),
              want)
        << where << ", decomposed list";
  }
}

TEST(Utf8, TheSystemsWordLists) {
  const std::string brazilian = "/usr/share/dict/brazilian";
  if (!neocand_test::exists(brazilian)) {
    GTEST_SKIP() << "no " << brazilian << " (Debian's wbrazilian; scripts/install-deps test)";
  }
  // The list as Debian ships it (UTF-8) and converted to Latin-1 give the
  // same candidates, whatever the text's encoding.
  temp_dir dir;
  std::string text =
      "N\xE3o h\xE1 d\xFAvida: voc\xEA "
      "est\xE1 "
      "certo, \xE9 o blog do Jo\xE3o.\n"
      "A cora\xE7\xE3o do tuita\xE7o viralizou ontem \xE0 noite.\n";
  write_file(dir / "t", text);
  write_file(dir / "t8", utf8(text));
  ASSERT_EQ(run_in(dir, "iconv -f UTF-8 -t ISO-8859-1//TRANSLIT " + brazilian + " > br1").status,
            0);
  auto a = run_neocand(dir, {"t", "br1"});
  auto b = run_neocand(dir, {"t8", brazilian});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.console, a.console);
  EXPECT_TRUE(read_file(dir / "t8.new") == utf8(read_file(dir / "t.new")));
  // The words every Portuguese text has are no candidates.
  std::string list = read_file(dir / "t8.new");
  for (const char* word : {"n\xC3\xA3o/", "h\xC3\xA1/", "voc\xC3\xAA/", "\xC3\xA9/"}) {
    EXPECT_EQ(list.find(std::string("\t") + word), std::string::npos) << word;
  }
}

TEST(Utf8, MarksMixedFilesAndCharactersOutsideLatin1) {
  temp_dir dir;
  // A byte-order mark on the text and on a list; CR LF; curly quotes, a
  // dash, the euro sign and a letter outside Latin-1 in and around words.
  write_file(dir / "t",
             "\xEF\xBB\xBF"
             "\xE2\x80\x9C"
             "Cora\xC3\xA7\xC3\xA3o\xE2\x80\x9D \xE2\x80\x94 5\xE2\x82\xAC, "
             "Erd\xC5\x91s e caf\xC3\xA9.\r\n");
  write_file(dir / "d",
             "\xEF\xBB\xBF"
             "e\r\n5\r\nerd\r\n");
  auto r = run_neocand(dir, {"t", "d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  const std::string line =
      "\xE2\x80\x9C"
      "Cora\xC3\xA7\xC3\xA3o\xE2\x80\x9D \xE2\x80\x94 5\xE2\x82\xAC, "
      "Erd\xC5\x91s e caf\xC3\xA9.";
  auto marked = [&](std::size_t at, std::size_t n) {
    return line.substr(0, at) + "<" + line.substr(at, n) + ">" + line.substr(at + n) + "\n";
  };
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tcaf\xC3\xA9/caf\xC3\xA9\t\t\t" + marked(line.find("caf"), 5) + "!\ts/s\t\t\t" +
                marked(line.find("s e"), 1) +
                "?\tcora\xC3\xA7\xC3\xA3o/Cora\xC3\xA7\xC3\xA3o\t\t\t" + marked(3, 9));
  // A mixed text and a mixed list are read as Latin-1, and said so; the
  // console is as it always is.
  write_file(dir / "m", "caf\xC3\xA9 e caf\xE9\n");
  write_file(dir / "md",
             "\xC3\xA9\n\xE9"
             "e\n");
  auto m = run_neocand(dir, {"m", "md"});
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(m.console,
            "initializing variables\nloading dictionary\nlooking for new words\n"
            "finalizing variables\ndone!\n\n3 new words found; 3 different new words "
            "found\n");
  EXPECT_EQ(m.errors,
            "neocand: md: not valid UTF-8 (the first invalid sequence is at byte 3); read as "
            "Latin-1\n"
            "neocand: m: not valid UTF-8 (the first invalid sequence is at byte 11); read as "
            "Latin-1\n");
  EXPECT_EQ(read_file(dir / "m.html").find(meta), std::string::npos);
}

}  // namespace
