// UTF-8 texts and word lists, end to end: the reports of the UTF-8
// conversion of a Latin-1 text are the UTF-8 conversion of its reports
// (but for the table's declaration of its encoding), and the console is the
// same; marks, mixed files and characters outside Latin-1 behave.
#include <gtest/gtest.h>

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
