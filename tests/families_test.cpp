// Word families: which candidates are inflections of one another, and the
// lemma that heads each family. Latin-1 letters are written as octal
// escapes, which end after three digits where a hex one would take in the
// next letter: \341 á, \343 ã, \347 ç, \351 é, \355 í, \363 ó, \365 õ.
#include "families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace neocand {
namespace {

// Each candidate's head, with a '*' when a word list holds it.
std::vector<std::string> heads_of(const std::vector<std::string>& candidates,
                                  const std::vector<std::string>& list) {
  word_set lists;
  for (const std::string& w : list) lists.insert(w);
  // The views point into the strings of candidates, so those strings must stay alive and unmoved
  // while find_families reads them.
  std::vector<std::string_view> views(candidates.begin(), candidates.end());
  word_families f = find_families(views, lists);
  // The result is two tables: family holds one index per candidate, and heads and head_listed run
  // in parallel, one entry per family. These checks don't stop the function, so the loop below
  // uses at(), which throws on an index out of range instead of reading past the end.
  EXPECT_EQ(f.family.size(), candidates.size());
  EXPECT_EQ(f.heads.size(), f.head_listed.size());
  std::vector<std::string> out;
  // Walking the candidates and not the heads gives one entry per candidate, in their order, so a
  // head shared by three candidates comes out three times.
  for (std::size_t family : f.family) {
    out.push_back(f.heads.at(family) + (f.head_listed.at(family) ? "*" : ""));
  }
  return out;
}

// The words of a list separated by single spaces.
std::vector<std::string> words(std::string_view list) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < list.size();) {
    // After the last word find gives npos, which min turns into the end of the list. For "ab c"
    // the words are cut at 0 to 2 and at 3 to 4, then from becomes 5 and the loop ends. A space at
    // the end adds no word, but two spaces in a row would give an empty one, so the literals that
    // make up a long list must meet in exactly one space.
    std::size_t to = std::min(list.find(' ', from), list.size());
    out.emplace_back(list.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

// One row of a table. The heads are written as heads_of gives them, with '*' after a head that the
// list holds, and must follow the order of the candidates.
struct family_case {
  std::string what;
  std::vector<std::string> candidates;
  std::vector<std::string> list;
  std::vector<std::string> heads;  // one per candidate
};

// Joining lets a failure print two readable lines, and a head too many or too few still shows as a
// difference, since no word here holds a space.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A row that fails doesn't stop the others, and what tells which row it was.
void expect_families(const std::vector<family_case>& cases) {
  for (const family_case& c : cases) {
    EXPECT_EQ(joined(heads_of(c.candidates, c.list)), joined(c.heads)) << c.what;
  }
}

TEST(Families, Examples) {
  expect_families({
      {"a verb's forms, the infinitive among them",
       {"resetar", "resetando", "resetada"},
       {},
       {"resetar", "resetar", "resetar"}},
      {"a noun and its plural; the verb and the derivative stay apart",
       {"criptominerador", "criptomineradores", "criptominerar", "criptominera\347\343o"},
       {},
       {"criptominerador", "criptominerador", "criptominerar", "criptominera\347\343o"}},
      {"the head held by a list", {"emojis"}, {"emoji"}, {"emoji*"}},
      {"without it, nothing to join", {"emojis"}, {}, {"emojis"}},
  });
}

// A noun is joined to a lemma that is itself a candidate or in the list, and only the second kind
// carries '*'. The steps can be chained: linkadoras reaches linkador through linkadora, which is
// in neither place.
TEST(Families, NounRules) {
  expect_families({
      {"-s", {"podcasts", "podcast"}, {}, {"podcast", "podcast"}},
      {"-es", {"buferes"}, {"bufer"}, {"bufer*"}},
      {"-\365es",
       {"criptominera\347\365es", "criptominera\347\343o"},
       {},
       {"criptominera\347\343o", "criptominera\347\343o"}},
      {"-\343es", {"cibercapit\343es"}, {"cibercapit\343o"}, {"cibercapit\343o*"}},
      {"-\343os", {"megam\343os"}, {"megam\343o"}, {"megam\343o*"}},
      {"-is -> -l", {"ciberanimais", "ciberanimal"}, {}, {"ciberanimal", "ciberanimal"}},
      {"-is -> -il", {"megafuzis"}, {"megafuzil"}, {"megafuzil*"}},
      {"-\351is, -\363is, -eis",
       {"superpap\351is", "megafar\363is", "superf\341ceis"},
       {"superpapel", "megafarol", "superf\341cil"},
       {"superpapel*", "megafarol*", "superf\341cil*"}},
      {"-a -> -o, and its plural",
       {"blogueira", "blogueiro", "blogueiras"},
       {},
       {"blogueiro", "blogueiro", "blogueiro"}},
      {"-ora -> -or, and after a plural",
       {"criptomineradora", "linkadoras"},
       {"criptominerador", "linkador"},
       {"criptominerador*", "linkador*"}},
      {"a feminine noun alone stays its own head",
       {"ciberconversa", "ciberconversas"},
       {},
       {"ciberconversa", "ciberconversa"}},
  });
}

TEST(Families, VerbRules) {
  // Every regular form of a made-up verb of each conjugation, a tense a
  // line, without the infinitive: the forms reach it together.
  const std::vector<std::string> ar = words(
      "tuitando tuitado tuitada tuitados tuitadas tuito tuitas tuita tuitamos tuitais tuitam "
      "tuitei tuitaste tuitou tuitastes tuitaram tuitava tuitavas tuit\341vamos tuit\341veis "
      "tuitavam tuitarei tuitar\341s tuitar\341 tuitaremos tuitareis tuitar\343o tuitaria "
      "tuitarias tuitar\355amos tuitar\355eis tuitariam tuite tuites tuitemos tuiteis tuitem");
  // Many endings are shared between conjugations: clone ends as tuite does and clona as tuita
  // does, so those forms alone would fit an -ar verb too. Forms such as cloneu and cloneram belong
  // to -er, and the whole set must follow them to cloner.
  const std::vector<std::string> er = words(
      "clonendo clonido clonida clonidos clonidas clono clones clone clonemos cloneis clonem cloni "
      "cloneste cloneu clonestes cloneram clonia clonias clon\355amos clon\355eis cloniam clonerei "
      "cloner\341s cloner\341 cloneremos clonereis cloner\343o cloneria clonerias cloner\355amos "
      "cloner\355eis cloneriam clona clonas clonamos clonais clonam");
  // Here too buge and bugia end as clone and clonia do, while bugimos and bugiu point to -ir.
  const std::vector<std::string> ir = words(
      "bugindo bugido bugida bugidos bugidas bugo buges buge bugimos bugis bugem bugi bugiste "
      "bugiu bugistes bugiram bugia bugias bug\355amos bug\355eis bugiam bugirei bugir\341s "
      "bugir\341 bugiremos bugireis bugir\343o bugiria bugirias bugir\355amos bugir\355eis "
      "bugiriam buga bugas bugamos bugais bugam");
  // In the first three rows the infinitive is neither a candidate nor listed, so the head is a
  // word built by the rules and has no '*'.
  expect_families({
      {"-ar", ar, {}, std::vector<std::string>(ar.size(), "tuitar")},
      {"-er", er, {}, std::vector<std::string>(er.size(), "cloner")},
      {"-ir", ir, {}, std::vector<std::string>(ir.size(), "bugir")},
      {"two forms reach the infinitive", {"resetou", "resetei"}, {}, {"resetar", "resetar"}},
      {"one form and the listed infinitive", {"deletando"}, {"deletar"}, {"deletar*"}},
      {"a listed verb reached by two forms",
       {"deleta", "deletam"},
       {"deletar"},
       {"deletar*", "deletar*"}},
      {"participles go to the infinitive, not to the masculine",
       {"resetado", "resetada"},
       {},
       {"resetar", "resetar"}},
      {"a plural whose singular goes on to a verb goes with it",
       {"cibermestrandos", "cibermestrando", "cibermestrar"},
       {},
       {"cibermestrar", "cibermestrar", "cibermestrar"}},
  });
}

// The rows mark the limits of the rules tested above. The ending of fernando is one only verbs
// have, yet a single form needs its infinitive among the known words, as deletando has deletar.
// The forms inodo and inode are two, but neither ending is a verb's alone, unlike those of resetou
// and resetei.
TEST(Families, WhereNoRuleApplies) {
  expect_families({
      {"two list entries are not joined: melhora is not melhor",
       {"melhoras"},
       {"melhora", "melhor"},
       {"melhora*"}},
      {"nor a listed form to a listed lemma",
       {"casas", "casa"},
       {"casas", "casa"},
       {"casas*", "casa*"}},
      {"short words",
       {"ips", "ve", "dou", "sms"},
       {"ip", "var", "dar", "sm"},
       {"ips", "ve", "dou", "sms"}},
      {"a noun with a verb's ending: meme is no verb memar",
       {"memes", "meme"},
       {},
       {"meme", "meme"}},
      {"forms that reach a verb only through endings nouns have too make no verb inodar",
       {"inodo", "inode", "inodes", "inodos"},
       {},
       {"inodo", "inode", "inode", "inodo"}},
      {"nor datagrama a verb datagramar",
       {"datagrama", "datagramas"},
       {},
       {"datagrama", "datagrama"}},
      {"a gerund's ending alone confirms nothing", {"fernando"}, {}, {"fernando"}},
      {"a listed verb through an ending nouns have too comes after the candidate: free is not "
       "frear, nor page pagar",
       {"free", "page", "pages"},
       {"frear", "pagar"},
       {"free", "page", "page"}},
      {"a derivative is no inflection",
       {"criptomineradores", "criptominerar"},
       {},
       {"criptomineradores", "criptominerar"}},
  });
}

TEST(Families, HeadsAreListedOnceInOrderOfFirstMember) {
  word_set lists;
  lists.insert("tuitar");
  const std::vector<std::string_view> candidates = {"sextou", "emojis", "sextar", "emoji",
                                                    "tuitou"};
  // A family is numbered when its first member is met, not where its head stands: sextou opens
  // family 0 although sextar comes third, emojis opens 1, and tuitou opens 2 through the listed
  // tuitar.
  word_families f = find_families(candidates, lists);
  EXPECT_EQ(f.heads, (std::vector<std::string>{"sextar", "emoji", "tuitar"}));
  EXPECT_EQ(f.head_listed, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(f.family, (std::vector<std::size_t>{0, 1, 0, 1, 2}));
  // A listed word by itself makes no family.
  EXPECT_TRUE(find_families({}, lists).heads.empty());
}

TEST(Families, Readings) {
  // Each lemma once, with the singular it went through and whether only a
  // verb ends so.
  auto described = [](std::string_view form) {
    std::string out;
    for (const lemma_reading& r : read_lemmas(form)) {
      out += r.lemma;
      if (!r.via.empty()) out += "<" + r.via;
      // A verb reading gets '!' when only a verb ends so and '?' when a noun may too; a noun
      // reading gets no mark.
      if (r.verb) out += r.verb_only ? "!" : "?";
      out += " ";
    }
    return out;
  };
  // The readings are proposals made from the form alone, with no list to consult, so words that
  // don't exist, such as criptomineradoro, are expected here. The comparison also fixes their
  // order.
  EXPECT_EQ(described("criptomineradoras"),
            "criptomineradora criptomineradoro<criptomineradora criptominerador<criptomineradora "
            "criptomineradorar? criptomineradorer? criptomineradorir? ");
  EXPECT_EQ(described("tuitou"), "tuitar! ");
  // Two endings are read in one form: -ando gives resetar, and the bare -o gives the three
  // infinitives built on resetand.
  EXPECT_EQ(described("resetando"), "resetar! resetandar? resetander? resetandir? ");
  EXPECT_EQ(described("emojis"), "emoji emojl emojil emojir? ");
  // A form this short gets no reading at all, while apps, with one letter more, gets its singular.
  EXPECT_EQ(described("dou"), "");
  EXPECT_EQ(described("apps"), "app ");
}

}  // namespace
}  // namespace neocand
