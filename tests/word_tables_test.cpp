/*
 * Checks the dictionary and the record of new words, which are reached through free functions and
 * shared by the whole program. Each test therefore starts with initialize_variables and ends with
 * finalize_variables, and fills the dictionary in between, directly or from a file written to a
 * temporary directory. Lookups use folded Latin-1 words, whatever the encoding and case of the
 * file. Failed reads must throw a fatal_error with both of its texts exact.
 */
#include "word_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

TEST(WordTables, NewWordsAreRecordedOnceAndApartFromTheDictionary) {
  initialize_variables();
  add_to_dictionary("casa");
  EXPECT_EQ(is_newword("blog"), 1);
  EXPECT_EQ(is_newword("blog"), 0);
  EXPECT_EQ(is_newword("blog"), 0);
  EXPECT_EQ(consult("blog"), 0);
  EXPECT_EQ(consult("casa"), 1);
  // Being in the dictionary does not make a word known here: the two tables are separate, so its
  // first sighting still counts as new.
  EXPECT_EQ(is_newword("casa"), 1);
  finalize_variables();
  EXPECT_EQ(consult("casa"), 0);
}

// What a dictionary file stores: each case is the file's bytes and the
// folded Latin-1 words that must and must not be found afterwards.
struct loader_case {
  const char* name;
  std::string bytes;
  std::vector<std::string> found;
  std::vector<std::string> absent;
  // Count of distinct entries, which also exposes stored words that neither list names.
  std::size_t size;
};

TEST(ReadDictionary, Entries) {
  // The NUL case gives its length, 8, because a plain literal would end at the first NUL. Literals
  // are split where a letter such as "a" would otherwise be read as part of the hex escape before
  // it. Of the seven lines with combining marks only three compose fully, hence size 3.
  const loader_case cases[] = {
      {"case folded, stored once", "Casa\ncasa\nCASA\n", {"casa"}, {"Casa", "CASA"}, 1},
      {"entries keep their spaces", "casa \n  \n", {"casa ", "  "}, {"casa"}, 2},
      {"CR LF line ends", "casa\r\nbola\r\n", {"casa", "bola"}, {"casa\r"}, 2},
      {"a lone CR is data", "ca\rsa\nx\r", {"ca\rsa", "x\r"}, {"casa"}, 2},
      {"empty lines skipped", "\n\nbola\n\n\r\n\ncasa", {"bola", "casa"}, {""}, 2},
      {"NUL is dropped", std::string("ca\0sa\n\0\n", 8), {"casa"}, {""}, 1},
      {"0xFF and 0x1A are data", "\xFFgua\x1A\n", {"\xFFgua\x1A"}, {}, 1},
      {"accented capitals fold", "\xC1GUA\n\xC5SA\n", {"\xE1gua", "\xC5sa"}, {}, 2},
      {"empty file", "", {}, {""}, 0},
      // UTF-8 lists: each entry in its Latin-1 form; one with a character
      // outside Latin-1 is left out.
      {"UTF-8", "\xC3\x81GUA\nn\xC3\xA3o\nbe\xE2\x82\xACm\n", {"\xE1gua", "n\xE3o"}, {"bem"}, 2},
      // Letters with combining marks are read composed; marks that compose
      // no Latin-1 letter leave the entry out.
      {"decomposed accents",
       "fa\xC3\xA7"
       "a\xCC\x81\nA\xCC\x80\nac\xCC\xA7u\xCC\x81"
       "car\nvere\xCC\x83\na\xCC\x81\xCC\x81\n\xC3\xA1\xCC\x81\n\xCC\x81"
       "a\n",
       {"fa\xE7\xE1", "\xE0",
        "a\xE7\xFA"
        "car"},
       {"vere", "a", "\xE1", "a"},
       3},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF"
       "cora\xC3\xA7\xC3\xA3o\r\nS\xC3\xA9rie\n",
       {"cora\xE7\xE3o", "s\xE9rie"},
       {"\xEF\xBB\xBF"
        "cora\xE7\xE3o"},
       2},
      // Not valid UTF-8: every byte is a Latin-1 character, the mark too.
      {"a mixed file is Latin-1",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\ncaf\xE9\n",
       {"\xEF\xBB\xBF"
        "caf\xE3\xA9",
        "caf\xE9"},
       {"caf\xE9\xE9"},
       2},
  };
  temp_dir dir;
  for (const loader_case& c : cases) {
    // Fresh tables for each case: "casa" is stored by the first and must be absent in the second.
    initialize_variables();
    write_file(dir / "d", c.bytes);
    read_dictionary(dir / "d");
    for (const std::string& w : c.found) EXPECT_EQ(consult(w), 1) << c.name << ": " << w;
    for (const std::string& w : c.absent) EXPECT_EQ(consult(w), 0) << c.name << ": " << w;
    EXPECT_EQ(dictionary().size(), c.size) << c.name;
    finalize_variables();
  }
}

TEST(ReadDictionary, SameFileTwiceLongEntriesAndManyChunks) {
  temp_dir dir;
  std::string long_entry(70000, 'a');
  std::string many;
  // Numbers divisible by 3 end in CR LF, so finding "palavra0" below also shows that its CR was
  // dropped.
  for (int k = 0; k < 300000; ++k) many += "Palavra" + std::to_string(k) + (k % 3 ? "\n" : "\r\n");
  write_file(dir / "d", "casa\n" + long_entry + "\n" + many);
  initialize_variables();
  read_dictionary(dir / "d");
  read_dictionary(dir / "d");
  // 300000 numbered words, "casa" and the long entry; the second reading adds nothing.
  EXPECT_EQ(dictionary().size(), 300002u);
  EXPECT_EQ(consult(long_entry), 1);
  EXPECT_EQ(consult(long_entry.substr(0, 499)), 0);
  EXPECT_EQ(consult("palavra0"), 1);
  EXPECT_EQ(consult("palavra299999"), 1);
  EXPECT_EQ(consult("palavra300000"), 0);
  finalize_variables();
}

TEST(ReadDictionary, Failures) {
  temp_dir dir;
  initialize_variables();
  try {
    read_dictionary(dir / "missing");
    // Reached only if nothing was thrown, so a silent return can't pass.
    FAIL() << "no failure";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()), "\tERROR: can not open file " + (dir / "missing") + "\n");
    EXPECT_EQ(e.reason(), "neocand: " + (dir / "missing") + ": No such file or directory\n");
  }
  try {
    // A directory can be opened but not read on Linux, which gives the other message.
    read_dictionary(dir.path());
    FAIL() << "no failure";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()), "\tERROR: can not read file " + dir.path() + "\n");
    EXPECT_EQ(e.reason(), "neocand: " + dir.path() + ": Is a directory\n");
  }
  finalize_variables();
}

}  // namespace
}  // namespace neocand
