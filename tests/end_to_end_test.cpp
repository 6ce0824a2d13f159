// The built binary, run as a user runs it: real files in a temporary
// directory, the exact console text, exit status and report bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::exists;
using neocand_test::is_regular_file;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::snapshot;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string& head = neocand_test::console_head;

std::string console_of_run(const std::string& dict_dots, const std::string& scan_dots,
                           long occurrences, long distinct) {
  return "initializing variables\nloading dictionary" + dict_dots + "\nlooking for new words" +
         scan_dots + "\nfinalizing variables\ndone!\n\n" + std::to_string(occurrences) +
         " new words found; " + std::to_string(distinct) + " different new words found\n";
}

const std::string table_first =
    "<html><head><title>Candidatos a Neologismos</title></head><body><table border=\"1\"><tr>"
    "<td width=\"20%\" align=\"center\"><b>Candidato</b></td><td width=\"10%\" align=\"center\">"
    "<b>Nome Pr\xF3prio</b></td><td width=\"70%\" align=\"center\"><b>Contexto</b></td></tr>\n";
const std::string table_last = "</table></body></html>\n";

std::string row(const std::string& forms, bool maybe, const std::string& context) {
  return "<tr><td width=\"20%\">" + forms + "</td><td width=\"10%\" align=\"center\">" +
         (maybe ? "Talvez" : "N\xE3o") + "</td><td width=\"70%\">" + context + "</td></tr>\n";
}

// Runs the binary on a text and one dictionary, each in a file of a fresh
// directory.
neocand_test::run_result run_on(const std::string& text, const std::string& dict) {
  temp_dir dir;
  write_file(dir / "t", text);
  write_file(dir / "d", dict);
  return run_neocand(dir, {"t", "d"});
}

TEST(EndToEnd, RepresentativeText) {
  temp_dir dir;
  write_file(dir / "t.txt",
             "  Ele postou no blog.\n"
             "\n"
             "  O Blog cresceu & a tuitada <viralizou>.\r\n"
             "Disse-lhe: blog, blog!\n"
             "\t\xC2ngela leu 1\xAA vez o n\xB0 3.\n"
             "E-MAIL SITE anti- guarda-chuva");
  write_file(dir / "d1.txt", "ele\npostou\nno\nO\ncresceu\na\nleu\nvez\n");
  write_file(dir / "d2.txt", "disse\r\n3\r\n");

  auto r = run_neocand(dir, {"t.txt", "d1.txt", "d2.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, console_of_run("", "", 10, 7));
  EXPECT_EQ(read_file(dir / "t.txt.new"),
            "!\t1\xAA/1\xAA\t\t\t\t\xC2ngela leu <1\xAA> vez o n\xB0 3.\n"
            "!\tblog/blog\t\t\t  Ele postou no <blog>.\n"
            "!\tblog/blog\t\t\tDisse-lhe: <blog>, blog!\n"
            "!\tblog/blog\t\t\tDisse-lhe: blog, <blog>!\n"
            "!\tguarda-chuva/guarda-chuva\t\t\tE-MAIL SITE anti- <guarda-chuva>\n"
            "!\tn\xB0/n\xB0\t\t\t\t\xC2ngela leu 1\xAA vez o <n\xB0> 3.\n"
            "!\ttuitada/tuitada\t\t\tO Blog cresceu & a <tuitada> <viralizou>.\n"
            "!\tviralizou/viralizou\t\t\tO Blog cresceu & a tuitada <<viralizou>>.\n"
            "!\t\xE2ngela/\xC2ngela\t\t\t\t<\xC2ngela> leu 1\xAA vez o n\xB0 3.\n"
            "?\tblog/Blog\t\t\tO <Blog> cresceu & a tuitada <viralizou>.\n");
  EXPECT_EQ(
      read_file(dir / "t.txt.html"),
      table_first + row("1\xAA / 1\xAA", false, "\t\xC2ngela leu <b>1\xAA</b> vez o n\xB0 3.") +
          row("blog / Blog", true, "O <b>Blog</b> cresceu &amp; a tuitada &lt;viralizou&gt;.") +
          row("blog / blog", false, "  Ele postou no <b>blog</b>.") +
          row("blog / blog", false, "Disse-lhe: <b>blog</b>, blog!") +
          row("blog / blog", false, "Disse-lhe: blog, <b>blog</b>!") +
          row("guarda-chuva / guarda-chuva", false, "E-MAIL SITE anti- <b>guarda-chuva</b>") +
          row("n\xB0 / n\xB0", false, "\t\xC2ngela leu 1\xAA vez o <b>n\xB0</b> 3.") +
          row("tuitada / tuitada", false,
              "O Blog cresceu &amp; a <b>tuitada</b> &lt;viralizou&gt;.") +
          row("viralizou / viralizou", false,
              "O Blog cresceu &amp; a tuitada &lt;<b>viralizou</b>&gt;.") +
          row("\xE2ngela / \xC2ngela", false, "\t<b>\xC2ngela</b> leu 1\xAA vez o n\xB0 3.") +
          table_last);
  EXPECT_FALSE(exists(dir / "t.txt.newtmp"));
  EXPECT_FALSE(exists(dir / "t.txt.htmltmp"));
  // The inputs are left as they were.
  EXPECT_EQ(read_file(dir / "d2.txt"), "disse\r\n3\r\n");
}

TEST(EndToEnd, EmptyTextAndOverwrittenReports) {
  temp_dir dir;
  write_file(dir / "t.txt", "");
  for (const char* name : {"t.txt.new", "t.txt.html", "t.txt.newtmp", "t.txt.htmltmp"}) {
    write_file(dir / name, "old\n");
  }
  auto r = run_neocand(dir, {"t.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, console_of_run("", "", 0, 0));
  EXPECT_EQ(read_file(dir / "t.txt.new"), "");
  EXPECT_EQ(read_file(dir / "t.txt.html"), table_first + table_last);
  EXPECT_FALSE(exists(dir / "t.txt.newtmp"));
  EXPECT_FALSE(exists(dir / "t.txt.htmltmp"));
}

// Counting rules: each case is a text, a dictionary and the two counts.
TEST(EndToEnd, Counts) {
  struct count_case {
    const char* name;
    std::string text;
    std::string dict;
    long occurrences;
    long distinct;
  };
  const count_case cases[] = {
      {"found after folding", "Casa CASA casa\n", "casa\n", 0, 0},
      {"repeats count once as distinct", "blog blog\nBlog\n", "", 3, 1},
      {"no final line feed", "um\ndois", "", 2, 2},
      {"a lone CR ends a token", "a\rb\n", "", 2, 2},
      {"0xFF and 0x1A are data, not the end",
       "a\xFF"
       "b\x1A"
       "c\nd\n",
       "", 4, 4},
      {"filter sees the token as written", "Disse-Lhe disse-lhe SITE Site\n", "", 2, 2},
      {"dictionary entries with a space never match", "casa\n", "casa \n", 1, 1},
      {"apostrophe splits, hyphen joins", "d'\xE1gua guarda-chuva\n", "", 3, 3},
  };
  for (const count_case& c : cases) {
    auto r = run_on(c.text, c.dict);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.console, console_of_run("", "", c.occurrences, c.distinct)) << c.name;
  }
}

TEST(EndToEnd, NulIsDroppedFromTheLine) {
  temp_dir dir;
  write_file(dir / "t", std::string("ab\0cd\n", 6));
  auto r = run_neocand(dir, {"t"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "t.new"), "!\tabcd/abcd\t\t\t<abcd>\n");
}

TEST(EndToEnd, ProgressDots) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
  };
  struct dots_case {
    const char* name;
    std::string text;
    std::string dict;
    std::string console;
  };
  const dots_case cases[] = {
      {"250 lines", repeat("x\n", 250), "", console_of_run("", "..", 250, 1)},
      {"an empty first line counts", "\n" + repeat("x\n", 99), "", console_of_run("", ".", 99, 1)},
      {"later blank lines do not", repeat("x\n \n\n", 199), "", console_of_run("", ".", 199, 1)},
      {"25000 dictionary lines", "", repeat("w\n", 25000), console_of_run("..", "", 0, 0)},
      {"a dictionary's empty first line counts", "", "\n" + repeat("w\n\n", 9999),
       console_of_run(".", "", 0, 0)},
      // Chunks scanned side by side still give one dot per 100 lines.
      {"a text of many chunks", repeat("palavra nova\n \n", 250049), "palavra\n",
       console_of_run("", std::string(2500, '.'), 250049, 1)},
  };
  for (const dots_case& c : cases) {
    auto r = run_on(c.text, c.dict);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.console, c.console) << c.name;
  }
}

// A failure prints its message on the current phase's line, says why on
// standard error, and ends with status 1, leaving no final report behind.
// Every failure prints its message on the line of its phase and its
// reason, ends with status 1 and leaves the directory as it found it: no
// file of the run's, and the earlier reports untouched.
TEST(EndToEnd, Failures) {
  struct failure_case {
    const char* name;
    std::string setup;    // shell commands run first
    std::string command;  // the run
    std::string console;
    std::string errors;  // standard error
  };
  const std::string& scan = neocand_test::console_scan;
  const std::string long_name(241, 'x');
  const failure_case cases[] = {
      {"no arguments", "", "\"$NEOCAND\"", "usage: neocand TEXT [DICTIONARY...]\n", ""},
      {"missing text", "", "\"$NEOCAND\" none.txt d",
       scan + "\tERROR: can not open file none.txt\n",
       "neocand: none.txt: No such file or directory\n"},
      {"missing dictionary", "", "\"$NEOCAND\" t d none.dic d",
       head + "\tERROR: can not open file none.dic\n",
       "neocand: none.dic: No such file or directory\n"},
      // A path that cannot be opened and looks like an option.
      {"an option where the text goes", "", "\"$NEOCAND\" -h d",
       scan + "\tERROR: can not open file -h\n",
       "neocand: -h: No such file or directory\nneocand: -h: no such option (see neocand "
       "--help)\n"},
      {"an option after the text", "", "\"$NEOCAND\" t --foreign d",
       head + "\tERROR: can not open file --foreign\n",
       "neocand: --foreign: No such file or directory\n"
       "neocand: --foreign: no such option (see neocand --help)\n"},
      // In the text's place, a mistyped option fails at once: nothing is
      // loaded (the missing list is not looked at) and the console is empty.
      {"a mistyped option where the text goes", "", "\"$NEOCAND\" --hunspel pt_BR t d", "",
       "neocand: --hunspel: no such option (see neocand --help)\n"},
      {"a mistyped option with its value joined", "",
       "\"$NEOCAND\" --summary --foreing=none.txt t d", "",
       "neocand: --foreing=none.txt: no such option (see neocand --help)\n"},
      {"a mistyped option before the dictionaries of a corpus", "",
       "\"$NEOCAND\" --files-from none.txt --sumary d", "",
       "neocand: --sumary: no such option (see neocand --help)\n"},
      {"a mistyped option after --help", "", "\"$NEOCAND\" --help --verison", "",
       "neocand: --verison: no such option (see neocand --help)\n"},
      {"missing foreign list", "", "\"$NEOCAND\" --foreign none.txt t d",
       head + "\tERROR: can not open file none.txt\n",
       "neocand: none.txt: No such file or directory\n"},
      {"dictionary is a directory", "mkdir dd", "\"$NEOCAND\" t d dd",
       head + "\tERROR: can not read file dd\n", "neocand: dd: Is a directory\n"},
      {"text is a directory", "mkdir td", "\"$NEOCAND\" td d",
       scan + "\tERROR: can not read file td\n", "neocand: td: Is a directory\n"},
      // Every name the run writes is looked at before the dictionaries
      // load; the temporary list is the run's lock, taken then too.
      {"directory at the temporary list", "mkdir t.newtmp", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.newtmp\n", "neocand: t.newtmp: Is a directory\n"},
      {"directory at the temporary table", "mkdir t.htmltmp", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.htmltmp\n", "neocand: t.htmltmp: Is a directory\n"},
      {"directory at the candidate table", "mkdir t.html", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.html\n", "neocand: t.html: Is a directory\n"},
      {"directory at the candidate list", "mkdir t.new", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.new\n", "neocand: t.new: Is a directory\n"},
      {"directory at the summary", "mkdir t.summary.tsv", "\"$NEOCAND\" --summary t d",
       head + "\tERROR: can not create file t.summary.tsv\n",
       "neocand: t.summary.tsv: Is a directory\n"},
      {"FIFO at the candidate list", "mkfifo t.new", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.new\n", "neocand: t.new: not a regular file\n"},
      {"name too long for the summary", "cp t " + long_name,
       "\"$NEOCAND\" --summary " + long_name + " d",
       head + "\tERROR: can not create file " + long_name + ".summary.tsvtmp\n",
       "neocand: " + long_name + ".summary.tsvtmp: File name too long\n"},
      {"a dictionary named like a temporary file", "cp d t.newtmp", "\"$NEOCAND\" t t.newtmp",
       head + "\tERROR: can not create file t.newtmp\n",
       "neocand: t.newtmp: is one of the inputs\n"},
      {"a dictionary named like a report", "cp d t.new", "\"$NEOCAND\" t d t.new",
       head + "\tERROR: can not create file t.new\n", "neocand: t.new: is one of the inputs\n"},
      {"a report linked to a dictionary", "ln d t.html", "\"$NEOCAND\" t d",
       head + "\tERROR: can not create file t.html\n", "neocand: t.html: is one of the inputs\n"},
      {"file size limit", "", "ulimit -f 1; \"$NEOCAND\" big d",
       scan + "\tERROR: can not write file big.htmltmp\n",
       "neocand: big.htmltmp: File too large\n"},
      {"a failed close", "", "NEOCAND_TEST_FAULT=close \"$NEOCAND_TESTING\" t d",
       scan + "\tERROR: can not write file t.newtmp\n", "neocand: t.newtmp: Input/output error\n"},
      {"a close that fails for real", "",
       "LD_PRELOAD=" + neocand_test::shell_quote(NEOCAND_FAILING_CLOSE) +
           " ASAN_OPTIONS=verify_asan_link_order=0 FAILING_CLOSE_OF=.newtmp \"$NEOCAND\" t d",
       scan + "\tERROR: can not write file t.newtmp\n", "neocand: t.newtmp: Input/output error\n"},
      {"the summary's close that fails for real", "",
       "LD_PRELOAD=" + neocand_test::shell_quote(NEOCAND_FAILING_CLOSE) +
           " ASAN_OPTIONS=verify_asan_link_order=0 FAILING_CLOSE_OF=.summary.tsvtmp \"$NEOCAND\" "
           "--summary t d",
       scan + "\tERROR: can not write file t.summary.tsvtmp\n",
       "neocand: t.summary.tsvtmp: Input/output error\n"},
      {"read-only directory", "mkdir ro && cp t ro/t && chmod a-w ro", "\"$NEOCAND\" ro/t d",
       head + "\tERROR: can not create file ro/t.newtmp\n",
       "neocand: ro/t.newtmp: Permission denied\n"},
  };
  std::string big;
  for (int line = 0; line < 20; ++line) {
    for (int k = 0; k < 10; ++k) big += "neo" + std::to_string(k) + " ";
    big += "\n";
  }
  for (const failure_case& c : cases) {
    // Root writes into read-only directories.
    if (geteuid() == 0 && c.setup.find("chmod") != std::string::npos) continue;
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "big", big);
    write_file(dir / "d", "o\n");
    // The reports of an earlier run.
    write_file(dir / "big.new", "old list\n");
    write_file(dir / "big.html", "old table\n");
    if (!c.setup.empty()) {
      ASSERT_EQ(run_in(dir, c.setup).status, 0) << c.name;
    }
    auto before = snapshot(dir);
    auto r = run_in(dir, c.command);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.console, c.console) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    EXPECT_EQ(snapshot(dir), before) << c.name;
  }
}

// Only the exact options in front of the text are options; everything
// else is a path.
// The test switches are compiled into neocand-testing only: neocand holds
// no NEOCAND_TEST_ name, and a switch in its environment changes nothing.
TEST(EndToEnd, TheReleaseBinaryReadsNoTestSwitch) {
  EXPECT_EQ(read_file(NEOCAND_BINARY).find("NEOCAND_TEST_"), std::string::npos);
  EXPECT_NE(read_file(NEOCAND_TESTING_BINARY).find("NEOCAND_TEST_FAULT"), std::string::npos);
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "d", "o\n");
  auto plain = run_neocand(dir, {"t", "d"});
  ASSERT_EQ(plain.status, 0);
  std::string list = read_file(dir / "t.new");
  for (const char* env :
       {"NEOCAND_TEST_FAULT=close", "NEOCAND_TEST_POINT=written:kill", "NEOCAND_TEST_MEMORY=0"}) {
    auto r = run_in(dir, std::string(env) + " \"$NEOCAND\" t d");
    EXPECT_EQ(r.status, 0) << env;
    EXPECT_EQ(r.console, plain.console) << env;
    EXPECT_EQ(r.errors, "") << env;
    EXPECT_EQ(read_file(dir / "t.new"), list) << env;
  }
}

TEST(EndToEnd, CommandLine) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "d", "o\ncresceu\n");
  write_file(dir / "--help", "outro blog\n");
  auto help = run_neocand(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.console.rfind(
                "usage: neocand [--summary] [--hunspell DICT]... [--foreign LIST]... [--]\n", 0),
            0u);
  EXPECT_NE(help.console.find("TEXT.summary.tsv"), std::string::npos);
  EXPECT_EQ(run_neocand(dir, {"--help", "t", "d"}).console, help.console);
  auto version = run_neocand(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console, "neocand " NEOCAND_VERSION "\n");
  // "--" ends the options: a text named --help.
  auto text = run_neocand(dir, {"--", "--help", "d"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(read_file(dir / "--help.new"),
            "!\tblog/blog\t\t\toutro <blog>\n!\toutro/outro\t\t\t<outro> blog\n");
  // After the text nothing is an option: --summary is a dictionary here.
  auto late = run_neocand(dir, {"t", "--summary"});
  EXPECT_EQ(late.status, 1);
  EXPECT_EQ(late.console, neocand_test::console_head + "\tERROR: can not open file --summary\n");
  EXPECT_FALSE(exists(dir / "t.summary.tsv"));
  // A file named like an option is the text where it stands, and after
  // "--" a name that starts with "--" is a path even when no file has it.
  write_file(dir / "--blog", "outro blog\n");
  EXPECT_EQ(run_neocand(dir, {"--blog", "d"}).status, 0);
  EXPECT_TRUE(exists(dir / "--blog.new"));
  auto missing = run_neocand(dir, {"--", "--nada", "d"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.console, neocand_test::console_scan + "\tERROR: can not open file --nada\n");
  auto bare = run_neocand(dir, {"--summary"});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.console, "usage: neocand TEXT [DICTIONARY...]\n");
}

// A hunspell .dic given as a word list is read as one, with a note that
// it looks like a hunspell dictionary; a list that merely starts with a
// number gets none.
TEST(EndToEnd, HunspellDictionaryGivenAsAWordList) {
  struct note_case {
    const char* name;
    std::string list;
    bool note;
  };
  const note_case cases[] = {
      {"a .dic", "3\ncasa/S\nblog/AB\ncresceu/X\n", true},
      {"with CR LF and a byte-order mark",
       "\xEF\xBB\xBF"
       "2\r\nn\xC3\xA3o/S\r\nblog/AB\r\n",
       true},
      {"half the lines with a slash", "3\ncasa/S\nblog/A\ncresceu\nnovo\n", false},
      {"no number first", "casa/S\nblog/AB\n", false},
      {"a number and a word first", "3 casas\ncasa/S\nblog/AB\n", false},
  };
  for (const note_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "d", c.list);
    auto r = run_neocand(dir, {"t", "d"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.errors,
              c.note ? "neocand: d: looks like a hunspell dictionary; use --hunspell\n" : "")
        << c.name;
  }
}

// The console is part of the result: a run whose standard output cannot
// be written fails, and says so.
TEST(EndToEnd, ReportsInByteOrderWhateverTheLocaleAndPath) {
  temp_dir dir;
  // A path that starts with '-' is a file, not an option.
  write_file(dir / "-o", "b\xE9 B a \xC9 \xE0 Z\n");
  auto r = run_in(dir, "LC_ALL=C.UTF-8 \"$NEOCAND\" -o");
  EXPECT_EQ(r.status, 0);
  // Plain byte order: capitals, then small letters, then Latin-1 bytes.
  EXPECT_EQ(read_file(dir / "-o.new"),
            "!\ta/a\t\t\tb\xE9 B <a> \xC9 \xE0 Z\n"
            "!\tb\xE9/b\xE9\t\t\t<b\xE9> B a \xC9 \xE0 Z\n"
            "!\t\xE0/\xE0\t\t\tb\xE9 B a \xC9 <\xE0> Z\n"
            "!\t\xE9/\xC9\t\t\tb\xE9 B a <\xC9> \xE0 Z\n"
            "?\tb/B\t\t\tb\xE9 <B> a \xC9 \xE0 Z\n"
            "?\tz/Z\t\t\tb\xE9 B a \xC9 \xE0 <Z>\n");
}

// Nothing has a size limit: long lines, long tokens, long paths.
TEST(EndToEnd, NoFixedLimits) {
  temp_dir dir;
  std::string token(5000, 'x');
  std::string filler;
  for (int k = 0; k < 3000; ++k) filler += "ab ";  // 9000 bytes of known words
  std::string line = "neo " + filler + token + " " + filler + "fim";
  std::string deep = "deep";
  for (int k = 0; k < 5; ++k) deep += "/" + std::string(120, 'p');
  ASSERT_EQ(run_in(dir, "mkdir -p " + deep).status, 0);
  std::string text = deep + "/t.txt";
  ASSERT_GT(text.size(), 600u);
  write_file(dir / text, line + "\n");
  write_file(dir / "d", "ab\n");
  auto r = run_neocand(dir, {text, "d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, console_of_run("", "", 3, 3));
  std::string context_fim = "neo " + filler + token + " " + filler + "<fim>\n";
  std::string context_neo = "<neo> " + filler + token + " " + filler + "fim\n";
  std::string context_x = "neo " + filler + "<" + token + "> " + filler + "fim\n";
  EXPECT_EQ(read_file(dir / (text + ".new")), "!\tfim/fim\t\t\t" + context_fim +
                                                  "!\tneo/neo\t\t\t" + context_neo + "!\t" + token +
                                                  "/" + token + "\t\t\t" + context_x);
}

// --compounds keeps as candidates the compounds whose later part starts
// like a pronoun, and still leaves out the verb forms with pronouns; the
// same run without it keeps neither, as before.
TEST(EndToEnd, CompoundsKeepsCompoundsAndLeavesOutVerbFormsWithPronouns) {
  temp_dir dir;
  const std::string line_1 =
      "O blog disse-lhe: o pr\xE9-lan\xE7"
      "amento do sem-terra.";
  const std::string line_2 = "F\xE1-lo-ia no p\xF3s-natal, e dar-te-ei o bem-amado.";
  write_file(dir / "t", line_1 + "\n" + line_2 + "\n");
  write_file(dir / "d", "o\ndo\nno\ne\n");

  auto plain = run_neocand(dir, {"t", "d"});
  EXPECT_EQ(plain.status, 0) << plain.errors;
  EXPECT_EQ(plain.console, console_of_run("", "", 1, 1));
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tblog/blog\t\t\tO <blog> disse-lhe: o pr\xE9-lan\xE7"
            "amento do sem-terra.\n");

  auto compounds = run_neocand(dir, {"--compounds", "t", "d"});
  EXPECT_EQ(compounds.status, 0) << compounds.errors;
  EXPECT_EQ(compounds.errors, "");
  EXPECT_EQ(compounds.console, console_of_run("", "", 5, 5));
  EXPECT_EQ(read_file(dir / "t.new"),
            "!\tbem-amado/bem-amado\t\t\tF\xE1-lo-ia no p\xF3s-natal, e dar-te-ei o <bem-amado>.\n"
            "!\tblog/blog\t\t\tO <blog> disse-lhe: o pr\xE9-lan\xE7"
            "amento do sem-terra.\n"
            "!\tpr\xE9-lan\xE7"
            "amento/pr\xE9-lan\xE7"
            "amento\t\t\tO blog disse-lhe: o "
            "<pr\xE9-lan\xE7"
            "amento> do sem-terra.\n"
            "!\tp\xF3s-natal/p\xF3s-natal\t\t\tF\xE1-lo-ia no <p\xF3s-natal>, e dar-te-ei o "
            "bem-amado.\n"
            "!\tsem-terra/sem-terra\t\t\tO blog disse-lhe: o pr\xE9-lan\xE7"
            "amento do "
            "<sem-terra>.\n");
  EXPECT_NE(read_file(dir / "t.html")
                .find(row("sem-terra / sem-terra", false,
                          "O blog disse-lhe: o pr\xE9-lan\xE7"
                          "amento do <b>sem-terra</b>.")),
            std::string::npos);

  // An option, so it goes in front of the text and not with a merge.
  auto after = run_neocand(dir, {"t", "--compounds"});
  EXPECT_EQ(after.status, 1);
  auto merge = run_neocand(dir, {"--compounds", "--merge-records", "a.db", "b.db"});
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.errors, "neocand: --merge-records goes alone\n");
}

}  // namespace
