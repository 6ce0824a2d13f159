#include "summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "candidate.h"
#include "test_util.h"
#include "word_hash.h"

namespace neocand {
namespace {

using neocand_test::exists;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string header =
    "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\tkind\tfamily\tformation\n";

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

// A field is quoted when it holds what would split it or its record: a
// tab, a carriage return, a line feed or a double quote; no other.
TEST(SummaryTsvField, QuotesOnlyFieldsThatNeedIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain words", "plain words"},
      {"a;b,c 'd' \\e", "a;b,c 'd' \\e"},
      {"a\tb", "\"a\tb\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"\t\"\n", "\"\t\"\"\n\""},
      {"He said \"oi\".", "\"He said \"\"oi\"\".\""},
      {"\"", "\"\"\"\""},
      {"\"\"", "\"\"\"\"\"\""},
      {"a\"b", "\"a\"\"b\""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(tsv_field(field), written) << field;
}

// Hands occurrences to the parts of a builder as the scanners do: each
// part numbers the written forms in the order it meets them, and the line
// a candidate stands on is the scan's buffer, reused for the next line.
// The lines make a text of their own, from which the builder reads them
// back.
class parts_feeder {
 public:
  parts_feeder(summary_builder& summary, unsigned parts) : summary_(summary), numbers_(parts) {}

  // The occurrence of `token` at or after `from` in `text`, folded to
  // `key` (Latin-1), in chunk `chunk` after `line_feeds` line feeds.
  void add(unsigned part, std::size_t chunk, std::uint64_t line_feeds, const std::string& text,
           std::string_view token, const std::string& key, std::size_t from = 0) {
    auto [place, added] = places_.try_emplace({chunk, line_feeds}, text_.size());
    if (added) text_ += text + "\n";
    line_ = text;
    std::size_t start = line_.find(token, from);
    ASSERT_NE(start, std::string::npos) << token;
    std::string_view written(line_.data() + start, token.size());
    auto& numbers = numbers_[part];
    auto at = numbers.try_emplace(std::string(token), numbers.size()).first;
    candidate c{occurrence{written, key, line_, start, start + token.size()}, key, hash_word(key),
                false, at->second};
    summary_.part_for(part).add(
        c, text_place{chunk, 0, line_place{line_feeds, place->second, text.size()}});
    line_.assign(line_.size(), '#');
  }
  // The number part `part` gave the form.
  std::uint32_t number(unsigned part, const std::string& form) { return numbers_[part].at(form); }
  text_reader reader() const {
    return [this](std::uint64_t offset, char* out, std::size_t n) {
      ASSERT_LE(offset + n, text_.size());
      text_.copy(out, n, offset);
    };
  }

 private:
  summary_builder& summary_;
  std::vector<std::map<std::string, std::uint32_t>> numbers_;
  std::map<std::pair<std::size_t, std::uint64_t>, std::size_t> places_;
  std::string text_;
  std::string line_;
};

const summary_entry* entry_of(const text_summary& s, const std::string& candidate) {
  for (const summary_entry& e : s.entries) {
    if (e.candidate == candidate) return &e;
  }
  return nullptr;
}

// Line number, line and place of each context.
std::vector<std::string> contexts_of(const summary_entry& e) {
  std::vector<std::string> out;
  for (const summary_context& c : e.contexts) {
    out.push_back(std::to_string(c.line_number) + " " + *c.line + " " + std::to_string(c.start) +
                  "-" + std::to_string(c.end));
  }
  return out;
}

const word_set no_words;

// Three threads' parts join: the counts and forms add up, and the first
// occurrences are those earliest in the text, whichever part met them,
// numbered by the lines of the file; each line is kept although the
// scan's buffer is reused.
TEST(SummaryBuilder, JoinsThePartsOfThreads) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 3, 4);
  for (auto [chunk, line_feeds] : {std::pair{0, 10}, {1, 5}, {2, 7}, {3, 2}}) {
    summary.chunk_scanned(chunk, line_feeds);
  }
  parts_feeder feed(summary, 3);
  feed.add(0, 2, 0, "dois zero Blog", "Blog", "blog");
  feed.add(0, 2, 3, "dois tres blog", "blog", "blog");
  feed.add(0, 3, 0, "tres zero Vlog", "Vlog", "vlog");
  feed.add(1, 0, 7, "zero sete BLOG", "BLOG", "blog");
  feed.add(1, 1, 0, "um zero Blog", "Blog", "blog");
  feed.add(2, 0, 9, "zero nove blog vlog", "blog", "blog");
  feed.add(2, 0, 9, "zero nove blog vlog", "vlog", "vlog");
  feed.add(2, 1, 2, "um dois \xC9ter", "\xC9ter", "\xE9ter");

  word_set dictionary;
  dictionary.insert("blogs");
  dictionary.insert("\xE9ter");  // the word itself: no edit finds it
  const text_summary& s = summary.summarize(dictionary, no_words, 2, feed.reader());
  EXPECT_EQ(summary_tsv(s), header +
                                "5\tblog\tBlog blog BLOG\t3\tblogs\tzero sete BLOG\t\tblog\t\n"
                                "2\tvlog\tVlog vlog\t1\t\tzero nove blog vlog\t\tvlog\t\n"
                                "1\t\xE9ter\t\xC9ter\t1\t\tum dois \xC9ter\tname\t\xE9ter\t\n");
  const summary_entry& blog = s.entries[0];
  EXPECT_EQ(blog.form_counts, (std::vector<std::uint64_t>{2, 2, 1}));
  EXPECT_EQ(blog.capitalized_inside, 3u);
  // Chunks 0 to 3 start at lines 1, 11, 16 and 23.
  EXPECT_EQ(contexts_of(blog),
            (std::vector<std::string>{"8 zero sete BLOG 10-14", "10 zero nove blog vlog 10-14",
                                      "11 um zero Blog 8-12", "16 dois zero Blog 10-14",
                                      "19 dois tres blog 10-14"}));
  // The two candidates of one line share it.
  EXPECT_EQ(s.entries[1].contexts[0].line, blog.contexts[1].line);
  EXPECT_EQ(summary.made().entries.size(), 3u);
}

// Of many occurrences, the first max_contexts in the order of the text are
// kept, wherever the parts met them.
TEST(SummaryBuilder, KeepsTheFirstOccurrencesInTextOrder) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 2, 3);
  summary.chunk_scanned(0, 100);
  summary.chunk_scanned(1, 100);
  summary.chunk_scanned(2, 100);
  parts_feeder feed(summary, 2);
  std::vector<std::string> want;
  // Part 1 meets the first chunk, part 0 the other two; each line holds
  // the word twice.
  for (int chunk : {2, 1, 0}) {
    unsigned part = chunk == 0 ? 1 : 0;
    for (int line = 0; line < 4; ++line) {
      std::string text = "zorp " + std::to_string(chunk) + " zorp";
      feed.add(part, chunk, 10 * line, text, "zorp", "zorp");
      feed.add(part, chunk, 10 * line, text, "zorp", "zorp", 1);
    }
  }
  for (int chunk = 0; chunk < 2; ++chunk) {
    for (int line = 0; line < 4; ++line) {
      std::string number = std::to_string(100 * chunk + 10 * line + 1);
      std::string text = "zorp " + std::to_string(chunk) + " zorp";
      want.push_back(number + " " + text + " 0-4");
      want.push_back(number + " " + text + " 7-11");
    }
  }
  want.resize(max_contexts);
  const text_summary& s = summary.summarize(no_words, no_words, 1, feed.reader());
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].count, 24u);
  EXPECT_EQ(contexts_of(s.entries[0]), want);
}

// What the occurrences tell of a candidate's kind adds up over the parts,
// and gives its kind.
TEST(SummaryBuilder, EvidenceAndKinds) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 2, 2);
  parts_feeder feed(summary, 2);
  auto add = [&](unsigned part, const std::string& line, std::string_view token,
                 const std::string& key) { feed.add(part, part, 0, line, token, key); };
  add(0, "Veja /etc/inetd.conf agora", "inetd", "inetd");
  add(1, "o inetd inicia", "inetd", "inetd");
  add(0, "A Joana disse", "Joana", "joana");
  add(1, "Joana disse", "Joana", "joana");
  add(0, "Ligue. Paulo", "Paulo", "paulo");  // capitalized only where sentences start
  add(0, "um kernel novo", "kernel", "kernel");
  add(0, "mais 192 vezes", "192", "192");
  add(1, "use -j agora", "-j", "-j");
  add(1, "a versao nova", "versao", "versao");
  word_set dictionary;
  dictionary.insert("vers\xE3o");
  dictionary.insert("paul");
  word_set foreign;
  foreign.insert("kernel");
  const text_summary& s = summary.summarize(dictionary, foreign, 1, feed.reader());
  struct kind_case {
    std::string candidate;
    std::uint64_t capitalized, capitalized_inside, code_like;
    bool foreign;
    std::string kind;
  };
  const kind_case cases[] = {
      {"inetd", 0, 0, 1, false, "code"},  {"joana", 2, 1, 0, false, "name"},
      {"paulo", 1, 0, 0, false, ""},      {"kernel", 0, 0, 0, true, "foreign"},
      {"192", 0, 0, 0, false, "number"},  {"-j", 0, 0, 0, false, "code"},
      {"versao", 0, 0, 0, false, "typo"},
  };
  EXPECT_EQ(s.entries.size(), std::size(cases));
  for (const kind_case& c : cases) {
    const summary_entry* e = entry_of(s, c.candidate);
    ASSERT_NE(e, nullptr) << c.candidate;
    EXPECT_EQ(e->capitalized, c.capitalized) << c.candidate;
    EXPECT_EQ(e->capitalized_inside, c.capitalized_inside) << c.candidate;
    EXPECT_EQ(e->code_like, c.code_like) << c.candidate;
    EXPECT_EQ(e->foreign, c.foreign) << c.candidate;
    EXPECT_EQ(e->kind, c.kind) << c.candidate;
  }
  EXPECT_EQ(entry_of(s, "paulo")->near, "paul");
}

// Forms left out (those a hunspell dictionary accepts) are as if never
// added: a candidate keeps its other forms, and one with none is gone.
TEST(SummaryBuilder, LeavesOutForms) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 2, 1);
  parts_feeder feed(summary, 2);
  feed.add(0, 0, 0, "Brasil e brasil", "Brasil", "brasil");
  feed.add(0, 0, 0, "Brasil e brasil", "brasil", "brasil", 1);
  feed.add(1, 0, 1, "Brasil Casa", "Brasil", "brasil");
  feed.add(1, 0, 1, "Brasil Casa", "Casa", "casa");
  std::vector<bool> leave0(2);
  leave0[feed.number(0, "Brasil")] = true;
  std::vector<bool> leave1(2);
  leave1[feed.number(1, "Brasil")] = true;
  leave1[feed.number(1, "Casa")] = true;
  summary.part_for(0).leave_out(leave0);
  summary.part_for(1).leave_out(leave1);
  const text_summary& s = summary.summarize(no_words, no_words, 1, feed.reader());
  EXPECT_EQ(summary_tsv(s), header + "1\tbrasil\tbrasil\t0\t\tBrasil e brasil\t\tbrasil\t\n");
  EXPECT_EQ(contexts_of(s.entries[0]), (std::vector<std::string>{"1 Brasil e brasil 9-15"}));
}

// Forms by count, ties in byte order, also when two parts both hold them.
TEST(SummaryBuilder, ManyWrittenForms) {
  summary_builder summary;
  summary.begin(text_encoding::latin1, 2, 2);
  parts_feeder feed(summary, 2);
  auto add = [&](unsigned part, std::string_view token) {
    feed.add(part, part, 0, "x " + std::string(token), token, "abcd");
  };
  for (const char* token :
       {"ABCD", "ABCd", "ABcD", "ABcd", "AbCD", "AbCd", "AbcD", "Abcd", "aBCD", "aBCd"}) {
    add(0, token);
  }
  add(0, "aBCd");
  add(0, "ABCD");
  add(1, "aBCd");
  add(1, "abcd");
  EXPECT_EQ(summary_tsv(summary.summarize(no_words, no_words, 1, feed.reader())),
            header +
                "14\tabcd\taBCd ABCD ABCd ABcD ABcd AbCD AbCd AbcD Abcd aBCD abcd\t9\t\tx "
                "ABCD\t\tabcd\t\n");
}

TEST(SummaryBuilder, NoCandidatesGiveTheHeaderAlone) {
  summary_builder summary;
  summary.begin(text_encoding::utf8, 4, 0);
  text_reader nothing = [](std::uint64_t, char*, std::size_t) { FAIL() << "nothing to read"; };
  EXPECT_EQ(summary_tsv(summary.summarize(no_words, no_words, 4, nothing)), header);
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
    "4\tjoana\tJoana JOANA joana\t3\t\t\"Ele disse \"\"entao\"\" a Joana.\"\t\tjoana\t\n"
    "3\tblog\tblog Blog\t1\t\tblog blog Blog\t\tblog\t\n"
    "2\tentao\tentao\t0\tent\xE3o\t\"Ele disse \"\"entao\"\" a Joana.\"\ttypo\tentao\t\n"
    "2\t\xE2ngela\t\xC2ngela \xE2ngela\t1\t\t"
    "\"JOANA leu o livrro e \xC2ngela disse \"\"ok\"\".\"\t\t\xE2ngela\t\n"
    "1\tacucar\tacucar\t0\ta\xE7ucar\tO acucar de Joana.\ttypo\tacucar\t\n"
    "1\tlivrro\tlivrro\t0\tlivro\t\"JOANA leu o livrro e \xC2ngela disse "
    "\"\"ok\"\".\"\t\tlivrro\t\n"
    "1\tok\tok\t0\t\t\"JOANA leu o livrro e \xC2ngela disse \"\"ok\"\".\"\t\tok\t\n";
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
// The family and formation columns: resetar, resetando and resetada are
// one family, headed by the infinitive and adapted from the foreign list's
// reset; emojis, with emoji listed, is an inflection; desinstalar, with
// instalar listed, a prefix's formation. In both encodings.
TEST(SummaryEndToEnd, FamiliesAndFormations) {
  const std::string text =
      "Vou resetar o modem. Resetando agora; a senha j\xE1 foi resetada.\n"
      "Os emojis e desinstalar o programa.\n";
  const std::string dictionary =
      "vou\no\nmodem\nagora\na\nsenha\nj\xE1\nfoi\nos\ne\nemoji\ninstalar\nprograma\n";
  const std::string first = "Vou resetar o modem. Resetando agora; a senha j\xE1 foi resetada.";
  const std::string second = "Os emojis e desinstalar o programa.";
  const std::string expected = header + "1\tdesinstalar\tdesinstalar\t0\t\t" + second +
                               "\t\tdesinstalar\tprefix:des+instalar\n"
                               "1\temojis\temojis\t0\temoji\t" +
                               second +
                               "\tinflection\temoji\t\n"
                               "1\tresetada\tresetada\t0\t\t" +
                               first +
                               "\t\tresetar\tadaptation:reset+ada\n"
                               "1\tresetando\tResetando\t1\t\t" +
                               first +
                               "\t\tresetar\tadaptation:reset+ando\n"
                               "1\tresetar\tresetar\t0\t\t" +
                               first + "\t\tresetar\tadaptation:reset+ar\n";
  for (bool utf8 : {false, true}) {
    auto in = [utf8](const std::string& s) { return utf8 ? to_utf8(s) : s; };
    temp_dir dir;
    write_file(dir / "t", in(text));
    write_file(dir / "d", in(dictionary));
    write_file(dir / "f", "reset\n");
    auto r = run_neocand(dir, {"--summary", "--foreign", "f", "t", "d"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_file(dir / "t.summary.tsv"), in(expected)) << utf8;
  }
}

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
            header + all + "\tblorf\tblorf\t0\t\tlinha 0 blorf\t\tblorf\t\n" + all +
                "\tzorp\tZorp zorp\t" + half + "\t\tlinha " + half +
                " blorf Zorp zorp\t\tzorp\t\n");
}

// Each kind, end to end; a foreign list names the kind and excludes
// nothing: the console and the other reports are those of the run
// without it.
TEST(SummaryEndToEnd, KindsAndForeignLists) {
  const std::string text =
      "Veja o arquivo /etc/inetd.conf e use -j 2 vezes \xE0 noite.\n"
      "\n"
      "O kernel do Linux, diz o Gleydson; a versao nova do kernel.\n"
      "Gleydson usa o inetd, e o Gleydson diz: Linux.\n";
  const std::string dictionary =
      "o\na\ne\nveja\narquivo\nuse\nvezes\ndo\ndiz\nnova\nusa\nvers\xE3o\n\xE0\nnoite\n";
  for (bool utf8 : {false, true}) {
    auto in = [utf8](const std::string& s) { return utf8 ? to_utf8(s) : s; };
    temp_dir dir;
    write_file(dir / "t.txt", in(text));
    write_file(dir / "d.txt", in(dictionary));
    write_file(dir / "en.txt", to_utf8("Kernel\nlinux\nversao\n"));
    auto without = run_neocand(dir, {"t.txt", "d.txt"});
    std::string list = read_file(dir / "t.txt.new");
    std::string table = read_file(dir / "t.txt.html");
    auto r = run_neocand(dir, {"--summary", "--foreign", "en.txt", "t.txt", "d.txt"});
    EXPECT_EQ(r.status, 0) << utf8;
    EXPECT_EQ(r.console, without.console) << utf8;
    EXPECT_EQ(read_file(dir / "t.txt.new"), list) << utf8;
    EXPECT_EQ(read_file(dir / "t.txt.html"), table) << utf8;
    const std::string first = "Veja o arquivo /etc/inetd.conf e use -j 2 vezes \xE0 noite.";
    const std::string third = "O kernel do Linux, diz o Gleydson; a versao nova do kernel.";
    EXPECT_EQ(
        read_file(dir / "t.txt.summary.tsv"),
        in(header + "3\tgleydson\tGleydson\t3\t\t" + third + "\tname\tgleydson\t\n" +
           "2\tinetd\tinetd\t0\t\t" + first + "\tcode\tinetd\t\n" + "2\tkernel\tkernel\t0\t\t" +
           third + "\tloan\tkernel\t\n" + "2\tlinux\tLinux\t2\t\t" + third + "\tname\tlinux\t\n" +
           "1\t-j\t-j\t0\t\t" + first + "\tcode\t-j\t\n" + "1\t2\t2\t0\t\t" + first +
           "\tnumber\t2\t\n" + "1\tconf\tconf\t0\t\t" + first + "\tcode\tconf\t\n" +
           "1\tetc\tetc\t0\t\t" + first + "\tcode\tetc\t\n" + "1\tversao\tversao\t0\tvers\xE3o\t" +
           third + "\tloan\tversao\t\n"))
        << utf8;
  }
}

// The kinds of what is noise in real corpora, end to end: a loan among
// Portuguese words and foreign words among English ones, fragments (an
// abbreviation, the pieces of a word cut at an apostrophe, ' in Latin-1
// and ’ in UTF-8), and spellings from before 1990 with their present form
// as the near entry.
TEST(SummaryEndToEnd, FragmentsLoansAndVariants) {
  const std::string dictionary =
      "os\ncasos\nde\nnas\nescolas\na\nleu\nda\nideia\na\xE7\xE3o\nlima\nno\nvoo\n";
  for (bool utf8 : {false, true}) {
    auto in = [utf8](const std::string& s) { return utf8 ? to_utf8(s) : s; };
    const std::string first = "Os casos de bullying nas escolas.";
    const std::string second = utf8 ? "isn\xE2\x80\x99t it, please?" : "isn't it, please?";
    const std::string third = "A sra. Lima leu a id\xE9ia no v\xF4o da ac\xE7\xE3o, sra.";
    temp_dir dir;
    write_file(dir / "t.txt", in(first) + "\n" + second + "\n" + in(third) + "\n");
    write_file(dir / "d.txt", in(dictionary));
    write_file(dir / "en.txt", "bullying\nit\nplease\n");
    auto r = run_neocand(dir, {"--summary", "--foreign", "en.txt", "t.txt", "d.txt"});
    EXPECT_EQ(r.status, 0) << utf8;
    EXPECT_EQ(r.errors, "") << utf8;
    EXPECT_EQ(
        read_file(dir / "t.txt.summary.tsv"),
        in(header + "2\tsra\tsra\t0\t\t" + third + "\tfragment\tsra\t\n" +
           "1\tac\xE7\xE3o\tac\xE7\xE3o\t0\ta\xE7\xE3o\t" + third + "\tvariant\tac\xE7\xE3o\t\n" +
           "1\tbullying\tbullying\t0\t\t" + first + "\tloan\tbullying\t\n" +
           "1\tid\xE9ia\tid\xE9ia\t0\tideia\t" + third + "\tvariant\tid\xE9ia\t\n") +
            "1\tisn\tisn\t0\t\t" + second + "\tfragment\tisn\t\n" + "1\tit\tit\t0\t\t" + second +
            "\tforeign\tit\t\n" + "1\tplease\tplease\t0\t\t" + second + "\tforeign\tplease\t\n" +
            "1\tt\tt\t0\t\t" + second + "\tfragment\tt\t\n" +
            in("1\tv\xF4o\tv\xF4o\t0\tvoo\t" + third + "\tvariant\tv\xF4o\t\n"))
        << utf8;
  }
}

// The first lines are the lines as the reports show them, read back from
// the text: NUL bytes dropped, CR LF ends and the leading spaces of all
// but the first line left out, after a byte-order mark.
TEST(SummaryEndToEnd, FirstLinesAsTheReportsShowThem) {
  temp_dir dir;
  std::string text = "\xEF\xBB\xBF  um zorp\r\n\n   dois";
  text += '\0';
  text += " blorf\r\n\xC3\xA9 blorf gorp\n";
  write_file(dir / "t.txt", text);
  auto r = run_neocand(dir, {"--summary", "t.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "t.txt.summary.tsv"),
            header + "2\tblorf\tblorf\t0\t\tdois blorf\t\tblorf\t\n" +
                "1\tdois\tdois\t0\t\tdois blorf\t\tdois\t\n" +
                "1\tgorp\tgorp\t0\t\t\xC3\xA9 blorf gorp\t\tgorp\t\n" +
                "1\tum\tum\t0\t\t  um zorp\t\tum\t\n" +
                "1\tzorp\tzorp\t0\t\t  um zorp\t\tzorp\t\n" +
                "1\t\xC3\xA9\t\xC3\xA9\t0\t\t\xC3\xA9 blorf gorp\tfragment\t\xC3\xA9\t\n");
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
