#include "summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::exists;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string header = "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\n";

TEST(SummaryNearEntry, Cases) {
  struct near_case {
    std::string word;
    std::vector<std::string> dictionary;
    std::string near;
  };
  const near_case cases[] = {
      // A difference in diacritics only wins over entries first in byte order.
      {"entao", {"enta", "ent\xE3o"}, "ent\xE3o"},
      {"acucar", {"acuca", "a\xE7ucar"}, "a\xE7ucar"},
      {"c\xE1sa", {"-c\xE1sa", "casa"}, "casa"},        // accent dropped
      {"c\xE1sa", {"-c\xE1sa", "c\xE3sa"}, "c\xE3sa"},  // another accent, same letter
      {"nivel", {"n\xEDvel", "n\xECvel"}, "n\xECvel"},  // the first of two
      // Each kind of edit, at either end too.
      {"livrro", {"livro"}, "livro"},  // deleted
      {"livros", {"livro"}, "livro"},
      {"livr", {"livro"}, "livro"},  // inserted
      {"rvore", {"\xE1rvore"}, "\xE1rvore"},
      {"guardachuva", {"guarda-chuva"}, "guarda-chuva"},
      {"lovro", {"livro"}, "livro"},  // replaced
      {"livrx", {"livro"}, "livro"},
      {"lviro", {"livro"}, "livro"},  // swapped
      {"livor", {"livro"}, "livro"},
      // Several edits: the first entry in byte order, whatever its edit.
      {"cata", {"cara", "casa", "bata", "catas", "cat"}, "bata"},
      {"cata", {"catas", "cat", "acata"}, "acata"},
      // Nothing: too short, two edits away, or an edit by a character that
      // is not a folded word character.
      {"ent", {"enta"}, ""},
      {"casx", {"casa"}, "casa"},  // four characters is enough
      {"lrvo", {"livro"}, ""},
      {"dagua", {"d'agua", "dAgua"}, ""},
      {"livro", {"livro"}, ""},  // the word itself is no edit
      {"xyzw", {}, ""},
  };
  for (const near_case& c : cases) {
    word_set dictionary;
    for (const std::string& entry : c.dictionary) dictionary.insert(entry);
    EXPECT_EQ(near_entry(c.word, dictionary), c.near) << c.word;
  }
}

TEST(SummaryTsvField, QuotesOnlyFieldsWithQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain words", "plain words"},
      {"He said \"oi\".", "\"He said \"\"oi\"\".\""},
      {"\"", "\"\"\"\""},
      {"\"\"", "\"\"\"\"\"\""},
      {"a\"b", "\"a\"\"b\""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(tsv_field(field), written) << field;
}

// What the scan hands on for `token` in `line`, for a key that is its
// Latin-1 folded form.
candidate occurrence_of(std::string_view token, std::string_view line, const std::string& key,
                        bool first_here) {
  std::size_t start = line.find(token);
  return candidate{occurrence{token, key, line, start, start + token.size()}, key, hash_word(key),
                   first_here};
}

// Three threads' parts join: the counts and forms add up, and the first
// occurrence is the one earliest in the text, whichever part met it; each
// line is kept although the scan's buffer is reused.
TEST(SummaryBuilder, JoinsThePartsOfThreads) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 3);
  std::string line;
  auto add = [&](unsigned part, std::size_t chunk, std::uint64_t number, std::string text,
                 std::string_view token, const std::string& key, bool first) {
    line = std::move(text);
    summary.part_for(part).add(occurrence_of(token, line, key, first), chunk, number);
    line.assign(line.size(), '#');  // the scan's buffer holds the next line now
  };
  add(0, 2, 0, "dois zero Blog", "Blog", "blog", true);
  add(0, 2, 3, "dois tres blog", "blog", "blog", false);
  add(0, 3, 0, "tres zero Vlog", "Vlog", "vlog", true);
  add(1, 0, 7, "zero sete BLOG", "BLOG", "blog", true);
  add(1, 1, 0, "um zero Blog", "Blog", "blog", false);
  add(2, 0, 9, "zero nove blog vlog", "blog", "blog", true);
  add(2, 0, 9, "zero nove blog vlog", "vlog", "vlog", true);
  add(2, 1, 2, "um dois \xC9ter", "\xC9ter", "\xE9ter", true);

  word_set dictionary;
  dictionary.insert("blogs");
  dictionary.insert("\xE9ter");  // the word itself: no edit finds it
  std::string expected = header +
                         "5\tblog\tBlog blog BLOG\t3\tblogs\tzero sete BLOG\n"
                         "2\tvlog\tVlog vlog\t1\t\tzero nove blog vlog\n"
                         "1\t\xE9ter\t\xC9ter\t1\t\tum dois \xC9ter\n";
  EXPECT_EQ(summary.render(dictionary, 2), expected);
}

// Forms by count, ties in byte order, also past the few a linear search
// serves and when two parts both hold them.
TEST(SummaryBuilder, ManyWrittenForms) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 2);
  auto add = [&](unsigned part, std::string_view token) {
    std::string line = "x " + std::string(token);
    summary.part_for(part).add(occurrence_of(token, line, "abcd", false), part, 0);
  };
  for (const char* token :
       {"ABCD", "ABCd", "ABcD", "ABcd", "AbCD", "AbCd", "AbcD", "Abcd", "aBCD", "aBCd"}) {
    add(0, token);
  }
  add(0, "aBCd");
  add(0, "ABCD");
  add(1, "aBCd");
  add(1, "abcd");
  word_set dictionary;
  EXPECT_EQ(
      summary.render(dictionary, 1),
      header + "14\tabcd\taBCd ABCD ABCd ABcD ABcd AbCD AbCd AbcD Abcd aBCD abcd\t9\t\tx ABCD\n");
}

TEST(SummaryBuilder, NoCandidatesGiveTheHeaderAlone) {
  summary_builder summary;
  summary.begin(text_encoding::utf8, 4);
  word_set dictionary;
  EXPECT_EQ(summary.render(dictionary, 4), header);
}

// A fixture with what the summary has to get right: forms tied and not,
// capitals with and without accents, a diacritic preferred, a line with
// double quotes, a tab, a lone carriage return and one that ends in CR LF,
// and leading spaces the reports drop.
const std::string fixture_text =
    "Ele disse \"entao\" a Joana.\n"
    "O acucar\tde Joana.\r\n"
    "JOANA leu o livrro\re \xC2ngela disse \"ok\".\n"
    "  \xE2ngela e joana: entao!\n"
    "blog blog Blog\n";
const std::string fixture_dictionary =
    "a\no\nde\ne\nele\ndisse\nleu\na\xE7ucar\nent\xE3o\nenta\nlivro\ncasa\n";
const std::string fixture_summary =
    header +
    "4\tjoana\tJoana JOANA joana\t3\t\t\"Ele disse \"\"entao\"\" a Joana.\"\n"
    "3\tblog\tblog Blog\t1\t\tblog blog Blog\n"
    "2\tentao\tentao\t0\tent\xE3o\t\"Ele disse \"\"entao\"\" a Joana.\"\n"
    "2\t\xE2ngela\t\xC2ngela \xE2ngela\t1\t\t"
    "\"JOANA leu o livrro e \xC2ngela disse \"\"ok\"\".\"\n"
    "1\tacucar\tacucar\t0\ta\xE7ucar\tO acucar de Joana.\n"
    "1\tlivrro\tlivrro\t0\tlivro\t\"JOANA leu o livrro e \xC2ngela disse \"\"ok\"\".\"\n"
    "1\tok\tok\t0\t\t\"JOANA leu o livrro e \xC2ngela disse \"\"ok\"\".\"\n";
const std::string fixture_console =
    "initializing variables\nloading dictionary\nlooking for new words\nfinalizing variables\n"
    "done!\n\n14 new words found; 7 different new words found\n";

std::string to_utf8(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(SummaryEndToEnd, ExactBytesInLatin1AndUtf8) {
  for (bool utf8 : {false, true}) {
    temp_dir dir;
    write_file(dir / "t.txt", utf8 ? to_utf8(fixture_text) : fixture_text);
    write_file(dir / "d.txt", utf8 ? to_utf8(fixture_dictionary) : fixture_dictionary);
    auto r = run_neocand(dir, {"--summary", "t.txt", "d.txt"});
    EXPECT_EQ(r.status, 0) << utf8;
    EXPECT_EQ(r.console, fixture_console) << utf8;
    EXPECT_EQ(read_file(dir / "t.txt.summary.tsv"),
              utf8 ? to_utf8(fixture_summary) : fixture_summary)
        << utf8;
    EXPECT_FALSE(exists(dir / "t.txt.summary.tsvtmp")) << utf8;
  }
}

// A text of several chunks, which the threads scan side by side: the
// first occurrence is the text's first, and the counts are every chunk's.
TEST(SummaryEndToEnd, TextOfManyChunks) {
  temp_dir dir;
  const int lines = 200000;  // about 4 MiB
  std::string text;
  std::string dictionary = "linha\n";
  for (int k = 0; k < lines; ++k) {
    std::string number = std::to_string(k);
    text += "linha " + number + (k < lines / 2 ? " blorf\n" : " blorf Zorp zorp\n");
    dictionary += number + "\n";
  }
  write_file(dir / "t.txt", text);
  write_file(dir / "d.txt", dictionary);
  auto r = run_neocand(dir, {"--summary", "t.txt", "d.txt"});
  EXPECT_EQ(r.status, 0);
  std::string all = std::to_string(lines);
  std::string half = std::to_string(lines / 2);
  EXPECT_EQ(read_file(dir / "t.txt.summary.tsv"),
            header + all + "\tblorf\tblorf\t0\t\tlinha 0 blorf\n" + all + "\tzorp\tZorp zorp\t" +
                half + "\t\tlinha " + half + " blorf Zorp zorp\n");
}

// --summary adds its file and changes nothing else: not the console, the
// exit status or the other reports, after a complete run or a failed one,
// which leaves no summary either.
TEST(SummaryEndToEnd, LeavesEverythingElseAsItWas) {
  struct run_case {
    const char* name;
    std::string text;
    std::string dictionaries;  // "d.txt" exists
  };
  const run_case cases[] = {
      {"fixture", fixture_text, "d.txt"},
      {"utf-8", to_utf8(fixture_text), "d.txt"},
      {"empty text", "", "d.txt"},
      {"missing dictionary", fixture_text, "d.txt missing.txt"},
  };
  for (const run_case& c : cases) {
    std::string reports[2][4];  // console, status, list, table; without and with --summary
    for (int with = 0; with < 2; ++with) {
      temp_dir dir;
      write_file(dir / "t.txt", c.text);
      write_file(dir / "d.txt", fixture_dictionary);
      std::string options = with == 1 ? " --summary " : " ";
      auto r = run_in(dir, "\"$NEOCAND\"" + options + "t.txt " + c.dictionaries);
      reports[with][0] = r.console;
      reports[with][1] = std::to_string(r.status);
      auto contents = [&dir](const char* name) {
        return exists(dir / name) ? read_file(dir / name) : "(no file)";
      };
      reports[with][2] = contents("t.txt.new");
      reports[with][3] = contents("t.txt.html");
      bool written = exists(dir / "t.txt.summary.tsv");
      EXPECT_EQ(written, with == 1 && r.status == 0) << c.name;
      if (c.text.empty() && with == 1) {
        EXPECT_EQ(read_file(dir / "t.txt.summary.tsv"), header) << c.name;
      }
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(reports[1][k], reports[0][k]) << c.name << " " << k;
  }
}

}  // namespace
}  // namespace neocand
