// --hunspell, end to end: a word a hunspell dictionary accepts, as it is
// written, is no candidate, as if a list held it; a dictionary that cannot
// be loaded fails the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "encoding.h"
#include "hunspell_check.h"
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

std::string console_of(long occurrences, long distinct) {
  return "initializing variables\nloading dictionary\nlooking for new words\nfinalizing "
         "variables\ndone!\n\n" +
         std::to_string(occurrences) + " new words found; " + std::to_string(distinct) +
         " different new words found\n";
}

// A small dictionary: "casa" takes the plural, "Brasil" is a name, and the
// forms with accents are in the dictionary's own encoding.
void write_dictionary(const temp_dir& dir, const std::string& name, bool in_utf8) {
  std::string set = in_utf8 ? "SET UTF-8\n" : "SET ISO8859-1\n";
  write_file(dir / (name + ".aff"), set + "SFX S Y 1\nSFX S 0 s .\n");
  std::string words = "4\ncasa/S\nBrasil\nblog\na\xE7\xE3o\n";
  write_file(dir / (name + ".dic"), in_utf8 ? utf8(words) : words);
}

const std::string text =
    "A casa e as casas do Brasil.\n"
    "CASAS, Casa; brasil e BRASIL.\n"
    "blogs e blog, a\xE7\xE3o e A\xC7\xC3O.\n";
// The words of the text no dictionary accepts, less those of a list.
const std::string words = "a\ne\nas\ndo\n";
const std::string list =
    "!\tblogs/blogs\t\t\t<blogs> e blog, a\xE7\xE3o e A\xC7\xC3O.\n"
    "!\tbrasil/brasil\t\t\tCASAS, Casa; <brasil> e BRASIL.\n";

TEST(Hunspell, WordsItAcceptsAsWrittenAreNoCandidates) {
  for (bool text_utf8 : {false, true}) {
    for (bool dictionary_utf8 : {false, true}) {
      std::string where = std::string(text_utf8 ? "UTF-8" : "Latin-1") + " text, " +
                          (dictionary_utf8 ? "UTF-8" : "Latin-1") + " dictionary";
      temp_dir dir;
      write_dictionary(dir, "pt", dictionary_utf8);
      write_file(dir / "t", text_utf8 ? utf8(text) : text);
      write_file(dir / "d", words);
      auto r = run_neocand(dir, {"--summary", "--hunspell", "./pt", "t", "d"});
      EXPECT_EQ(r.status, 0) << where;
      EXPECT_EQ(r.errors, "") << where;
      EXPECT_EQ(r.console, console_of(2, 2)) << where;
      EXPECT_EQ(read_file(dir / "t.new"), text_utf8 ? utf8(list) : list) << where;
      EXPECT_EQ(read_file(dir / "t.summary.tsv"),
                "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\tkind\tfamily\tformation\n"
                "1\tblogs\tblogs\t0\t\t" +
                    (text_utf8 ? utf8("blogs e blog, a\xE7\xE3o e A\xC7\xC3O.")
                               : std::string("blogs e blog, a\xE7\xE3o e A\xC7\xC3O.")) +
                    "\t\tblogs\t\n"
                    "1\tbrasil\tbrasil\t0\t\tCASAS, Casa; brasil e BRASIL.\t\tbrasil\t\n")
          << where;
    }
  }
}

// A dictionary is found by a path without its extension, or by its name
// in the current directory or in the system's directory; several may be
// given, and a word any of them accepts is no candidate.
TEST(Hunspell, WhereDictionariesAreFoundAndSeveralOfThem) {
  temp_dir dir;
  ASSERT_EQ(run_in(dir, "mkdir sub").status, 0);
  write_dictionary(dir, "sub/pt", true);
  write_file(dir / "blog.aff", "SET UTF-8\n");
  write_file(dir / "blog.dic", "1\nblogs\n");
  write_file(dir / "t", text);
  write_file(dir / "d", words);
  auto by_path = run_neocand(dir, {"--hunspell", "sub/pt", "t", "d"});
  EXPECT_EQ(by_path.status, 0);
  EXPECT_EQ(read_file(dir / "t.new"), list);
  auto both = run_neocand(dir, {"--hunspell", "sub/pt", "--hunspell", "blog", "t", "d"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.console, console_of(1, 1));
  EXPECT_EQ(read_file(dir / "t.new"), "!\tbrasil/brasil\t\t\tCASAS, Casa; <brasil> e BRASIL.\n");
}

// With many chunks and report lines sorted in runs, the run is the run
// with a word list that holds what the dictionary accepts (for words
// written in small letters, capitalized or in capitals, which is how the
// library accepts an entry in small letters).
TEST(Hunspell, SameAsAWordListOverManyChunksAndRuns) {
  temp_dir dir;
  std::vector<std::string> known, unknown;
  for (int k = 0; k < 300; ++k) {
    std::string w;
    // No c nor p, whose spellings from before 1990 (the variants) are
    // looked for in the word lists alone.
    for (int n = k; n > 0 || w.empty(); n /= 20) w += "abdefghijklmnoqrstuv"[n % 20];
    (k % 3 == 0 ? unknown : known).push_back("q" + w);
  }
  std::string dic = std::to_string(known.size()) + "\n";
  std::string words;
  for (const std::string& w : known) {
    dic += w + "\n";
    words += w + "\n";
  }
  write_file(dir / "h.aff", "SET ISO8859-1\n");
  write_file(dir / "h.dic", dic);
  write_file(dir / "known", words);
  std::string t;
  std::uint32_t state = 7;
  for (int line = 0; line < 250000; ++line) {
    for (int k = 0; k < 6; ++k) {
      state = state * 1664525u + 1013904223u;
      std::string w = (state >> 8) % 2 ? known[(state >> 12) % known.size()]
                                       : unknown[(state >> 12) % unknown.size()];
      if ((state >> 20) % 5 == 0) w[0] = static_cast<char>(w[0] - 0x20);
      if ((state >> 20) % 11 == 0) {
        for (char& c : w) c = static_cast<char>(c - 0x20);
      }
      t += w + ((state >> 24) % 7 == 0 ? ".\n" : " ");
    }
    t += "\n";
  }
  write_file(dir / "t", t);
  ASSERT_GT(t.size(), std::size_t{4} << 20);
  for (const char* memory : {"", "NEOCAND_TEST_MEMORY=300000 "}) {
    auto with_list = run_in(dir, std::string(memory) + "\"$NEOCAND_TESTING\" --summary t known");
    std::string list = read_file(dir / "t.new");
    std::string table = read_file(dir / "t.html");
    std::string summary = read_file(dir / "t.summary.tsv");
    auto with_hunspell =
        run_in(dir, std::string(memory) + "\"$NEOCAND_TESTING\" --summary --hunspell ./h t");
    EXPECT_EQ(with_hunspell.status, 0) << memory;
    EXPECT_EQ(with_hunspell.console, with_list.console) << memory;
    EXPECT_TRUE(read_file(dir / "t.new") == list) << memory;
    EXPECT_TRUE(read_file(dir / "t.html") == table) << memory;
    EXPECT_EQ(read_file(dir / "t.summary.tsv"), summary) << memory;
  }
}

// Many forms handed over at once are asked by several instances of each
// dictionary side by side, and answered as one would: a form is accepted
// when a dictionary accepts it.
TEST(HunspellCheck, ManyFormsAskedSideBySide) {
  temp_dir dir;
  std::string dic = "50000\n";
  for (int k = 0; k < 50000; ++k) dic += "q" + std::to_string(k) + "x\n";
  write_file(dir / "h.aff", "SET ISO8859-1\n");
  write_file(dir / "h.dic", dic);
  write_file(dir / "g.aff", "SET UTF-8\n");
  write_file(dir / "g.dic", "1\nq8y\n");
  neocand::hunspell_check check;
  check.load(dir / "h");
  check.load(dir / "g");
  std::vector<std::string> forms;
  for (int k = 0; k < 150000; ++k) forms.push_back("q" + std::to_string(k) + (k % 2 ? "x" : "y"));
  std::vector<std::string_view> views(forms.begin(), forms.end());
  std::vector<std::uint32_t> numbers;
  check.submit(views, numbers);
  check.submit({views[3], "q8x"}, numbers);  // each form is numbered once
  std::vector<bool> accepted = check.answers();
  ASSERT_EQ(accepted.size(), 150001u);
  ASSERT_EQ(numbers.size(), 150002u);
  EXPECT_EQ(numbers[150000], 3u);
  EXPECT_EQ(numbers[150001], 150000u);
  for (std::uint32_t k = 0; k < 150000; ++k) {
    bool want = (k % 2 == 1 && k < 50000) || k == 8;
    ASSERT_EQ(accepted[numbers[k]], want) << forms[k];
  }
  EXPECT_TRUE(accepted[150000]);
}

// Debian's dictionaries, when installed: the affix rules of pt_BR.
TEST(Hunspell, SystemDictionary) {
  if (access("/usr/share/hunspell/pt_BR.aff", R_OK) != 0) GTEST_SKIP() << "no hunspell-pt-br";
  temp_dir dir;
  // Decomposed accents are read composed and asked so.
  write_file(dir / "t", utf8("Informa\xE7\xF5"
                             "es e informac") +
                            "\xCC\xA7\xC3\xA3o: o usuario.\n");
  auto r = run_neocand(dir, {"--hunspell", "pt_BR", "t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, console_of(1, 1));
  EXPECT_EQ(read_file(dir / "t.new"), "!\tusuario/usuario\t\t\t" +
                                          utf8("Informa\xE7\xF5"
                                               "es e informac") +
                                          "\xCC\xA7\xC3\xA3o: o <usuario>.\n");
}

TEST(Hunspell, DictionariesThatCannotBeLoaded) {
  struct failure_case {
    const char* name;
    std::string setup;
    std::string dictionary;
    std::string console;
    std::string errors;
  };
  const std::string head = neocand_test::console_head;
  const failure_case cases[] = {
      {"no such name", "", "none",
       head + "\tERROR: can not open file /usr/share/hunspell/none.aff\n",
       "neocand: /usr/share/hunspell/none.aff: No such file or directory\n"},
      {"no .dic beside the .aff", "printf 'SET UTF-8\\n' > x.aff", "./x",
       head + "\tERROR: can not open file ./x.dic\n",
       "neocand: ./x.dic: No such file or directory\n"},
      {"a directory", "mkdir y.aff && touch y.dic", "./y",
       head + "\tERROR: can not read file ./y.aff\n", "neocand: ./y.aff: Is a directory\n"},
      {"a FIFO", "mkfifo f.aff && printf '1\\nblog\\n' > f.dic", "./f",
       head + "\tERROR: can not read file ./f.aff\n", "neocand: ./f.aff: not a regular file\n"},
      {"a device", "touch g.aff && ln -s /dev/zero g.dic", "./g",
       head + "\tERROR: can not read file ./g.dic\n", "neocand: ./g.dic: not a regular file\n"},
      {"a word list, not a .dic", "touch z.aff && printf 'casa\\nbola\\n' > z.dic", "./z",
       head + "\tERROR: can not read file ./z.dic\n",
       "neocand: ./z.dic: not a hunspell dictionary: its first line is not the number of its "
       "words\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    if (!c.setup.empty()) {
      ASSERT_EQ(run_in(dir, c.setup).status, 0) << c.name;
    }
    auto r = run_neocand(dir, {"--hunspell", c.dictionary, "t"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.console, c.console) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    EXPECT_FALSE(neocand_test::exists(dir / "t.new")) << c.name;
  }
}

// The library reads the very files that were checked, whatever their
// names hold by the time it opens them: here it loads on the run's own
// thread after the scan, when another dictionary has taken the name.
TEST(Hunspell, TheFilesCheckedAreTheFilesRead) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu no Brasil.\n");
  write_dictionary(dir, "h", true);
  write_file(dir / "other.dic", "1\ncresceu\n");
  neocand_test::child run(dir, {"--hunspell", "h", "t"},
                          {"NEOCAND_TEST_FAULT=threads", "NEOCAND_TEST_POINT=scanning:stop"},
                          dir.beside("console"));
  ASSERT_TRUE(run.wait_stopped());
  ASSERT_EQ(run_in(dir, "mv other.dic h.dic").status, 0);
  run.signal(SIGCONT);
  EXPECT_EQ(run.wait_end(), 0) << run.errors();
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tcresceu/cresceu\t\t\tO blog <cresceu> no Brasil.\n"
            "!\tno/no\t\t\tO blog cresceu <no> Brasil.\n"
            "?\to/O\t\t\t<O> blog cresceu no Brasil.\n");
}

}  // namespace
