#include "word_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal.h"
#include "test_util.h"
#include "word_rules.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

TEST(WordSet, InsertContainsAndGrowth) {
  word_set set;
  EXPECT_EQ(set.contains("casa"), 0);
  EXPECT_EQ(set.insert("casa"), 1);
  EXPECT_EQ(set.insert("casa"), 0);
  EXPECT_EQ(set.contains("casa"), 1);
  EXPECT_EQ(set.contains("Casa"), 0);  // exact bytes
  EXPECT_EQ(set.contains("cas"), 0);
  EXPECT_EQ(set.contains("casas"), 0);
  // Anagrams, the empty word, high bytes and words bigger than a block.
  std::vector<std::string> words = {"ab",
                                    "ba",
                                    "",
                                    "\xE9",
                                    "\xE0",
                                    std::string(300000, 'x'),
                                    std::string(300001, 'x'),
                                    std::string(1 << 21, '\xFF')};
  for (int k = 0; k < 200000; ++k) words.push_back("w" + std::to_string(k));
  for (const std::string& w : words) EXPECT_EQ(set.insert(w), 1) << w.size();
  for (const std::string& w : words) EXPECT_EQ(set.contains(w), 1) << w.size();
  EXPECT_EQ(set.size(), words.size() + 1);
  // Asked again and again, found and absent words of every length keep
  // their answers (the answers come from the caches then).
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 3000; k += 7) {
      std::string n = std::to_string(k);
      EXPECT_EQ(set.contains("w" + n), 1);
      EXPECT_EQ(set.contains("v" + n), 0);
      EXPECT_EQ(set.contains("w" + n + "-abcdefgh"), 0);
      EXPECT_EQ(set.contains("w" + n + "-abcdefghijklmnop"), 0);
    }
    EXPECT_EQ(set.contains("ab"), 1);
    EXPECT_EQ(set.contains("a"), 0);
    EXPECT_EQ(set.contains(""), 1);
  }
  EXPECT_EQ(set.contains(std::string(299999, 'x')), 0);
  EXPECT_EQ(set.contains("w200000"), 0);
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.contains("casa"), 0);
  EXPECT_EQ(set.memory_bytes(), 0u);
}

TEST(WordTables, NewWordsAreRecordedOnceAndApartFromTheDictionary) {
  initialize_variables();
  dic.insert("casa");
  EXPECT_EQ(is_newword("blog"), 1);
  EXPECT_EQ(is_newword("blog"), 0);
  EXPECT_EQ(is_newword("blog"), 0);
  EXPECT_EQ(consult("blog"), 0);
  EXPECT_EQ(consult("casa"), 1);
  EXPECT_EQ(is_newword("casa"), 1);
  finalize_variables();
  EXPECT_EQ(consult("casa"), 0);
}

// What a dictionary file stores: each case is the file's bytes and the
// words that must and must not be found afterwards.
struct loader_case {
  const char* name;
  std::string bytes;
  std::vector<std::string> found;
  std::vector<std::string> absent;
  std::size_t size;
};

TEST(ReadDictionary, Entries) {
  const loader_case cases[] = {
      {"case folded, stored once", "Casa\ncasa\nCASA\n", {"casa"}, {"Casa", "CASA"}, 1},
      {"entries keep their spaces", "casa \n  \n", {"casa ", "  "}, {"casa"}, 2},
      {"CR LF line ends", "casa\r\nbola\r\n", {"casa", "bola"}, {"casa\r"}, 2},
      {"a lone CR is data", "ca\rsa\nx\r", {"ca\rsa", "x\r"}, {"casa"}, 2},
      {"empty lines skipped", "\n\nbola\n\n\ncasa", {"bola", "casa"}, {""}, 2},
      {"NUL is dropped", std::string("ca\0sa\n\0\n", 8), {"casa"}, {""}, 1},
      {"0xFF and 0x1A are data", "\xFFgua\x1A\n", {"\xFFgua\x1A"}, {}, 1},
      {"accented capitals fold", "\xC1GUA\n\xC5SA\n", {"\xE1gua", "\xC5sa"}, {}, 2},
      {"empty file", "", {}, {""}, 0},
  };
  temp_dir dir;
  for (const loader_case& c : cases) {
    initialize_variables();
    write_file(dir / "d", c.bytes);
    read_dictionary(dir / "d");
    for (const std::string& w : c.found) EXPECT_EQ(consult(w), 1) << c.name << ": " << w;
    for (const std::string& w : c.absent) EXPECT_EQ(consult(w), 0) << c.name << ": " << w;
    EXPECT_EQ(dic.size(), c.size) << c.name;
    finalize_variables();
  }
}

TEST(ReadDictionary, SameFileTwiceAndLongEntries) {
  temp_dir dir;
  std::string long_entry(70000, 'a');
  write_file(dir / "d", "casa\n" + long_entry + "\n");
  initialize_variables();
  read_dictionary(dir / "d");
  read_dictionary(dir / "d");
  EXPECT_EQ(dic.size(), 2u);
  EXPECT_EQ(consult(long_entry), 1);
  EXPECT_EQ(consult(long_entry.substr(0, 499)), 0);
  finalize_variables();
}

TEST(ReadDictionary, Failures) {
  temp_dir dir;
  initialize_variables();
  try {
    read_dictionary(dir / "missing");
    FAIL() << "no failure";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()), "\tERROR: can not open file " + (dir / "missing") + "\n");
  }
  try {
    read_dictionary(dir.path());
    FAIL() << "no failure";
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()), "\tERROR: can not read file " + dir.path() + "\n");
  }
  finalize_variables();
}

}  // namespace
}  // namespace neocand
