// How a candidate was formed: each rule on a table of candidates, the
// places where none must hold, the order of the rules, and a hunspell
// dictionary as a source of known words.
#include "formations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal.h"
#include "hunspell_words.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::temp_dir;
using neocand_test::write_file;

// Words in folded Latin-1.
const std::vector<std::string> dictionary_words = {
    "a",
    "auto",
    "ativo",
    "bufer",
    "comentar",
    "compacta\xE7\xE3o",
    "detec\xE7\xE3o",
    "espa\xE7"
    "ada",
    "espa\xE7"
    "ar",
    "filtragem",
    "leitura",
    "linha",
    "modular",
    "nova",
    "pega",
    "port\xE1vel",
    "refer\xEAncias",
    "ser",
    "serializar",
    "somente",
    "sufic"
    "iente",
    "tudo",
    "ve",
    "p\xE9",
    "de",
    "moleque",
};
const std::vector<std::string> foreign_words = {"commit", "delete", "link", "reset", "scan", "up"};

struct formation_case {
  std::string candidate, formation;
};

const formation_case cases[] = {
    // What the rules are for.
    {"descomentar", "prefix:des+comentar"},
    {"recompacta\xE7\xE3o", "prefix:re+compacta\xE7\xE3o"},
    {"auto-detec\xE7\xE3o", "prefix:auto+detec\xE7\xE3o"},
    {"autodetec\xE7\xE3o", "prefix:auto+detec\xE7\xE3o"},
    {"retrorrefer\xEAncias", "prefix:retro+refer\xEAncias"},  // rr undone
    {"autossuficiente", "prefix:auto+suficiente"},            // ss undone
    {"desserializar", "prefix:des+serializar"},               // after a consonant, kept
    {"monoespa\xE7"
     "ada",
     "prefix:mono+espa\xE7"
     "ada"},
    {"pr\xE9-filtragem", "prefix:pr\xE9+filtragem"},
    {"modulariz\xE1vel", "suffix:modular+iz\xE1vel"},
    {"modulariz\xE1veis", "suffix:modular+iz\xE1veis"},  // the suffix as written
    {"buferiza\xE7\xE3o", "suffix:bufer+iza\xE7\xE3o"},
    {"serializa\xE7\xE3o", "suffix:serializar+\xE7\xE3o"},  // the base's r rebuilt
    {"espa\xE7\xE1vel",
     "suffix:espa\xE7"
     "ar+\xE1vel"},                                     // its ar
    {"ativismo", "suffix:ativo+ismo"},                  // its last vowel
    {"portabilidade", "suffix:port\xE1vel+abilidade"},  // -ável for -abil-
    {"pega-tudo", "compound:pega+tudo"},
    {"somente-leitura", "compound:somente+leitura"},
    {"nova-linha", "compound:nova+linha"},
    {"novalinha", "compound:nova+linha"},               // joined
    {"p\xE9-de-moleque", "compound:p\xE9+de+moleque"},  // parts of two letters
    {"resetar", "adaptation:reset+ar"},
    {"linkado", "adaptation:link+ado"},
    {"scanear", "adaptation:scan+ear"},
    {"deletar", "adaptation:delete+ar"},
    {"comitar", "adaptation:commit+ar"},  // its doubled consonant written once  // its e rebuilt
    // Where none holds.
    {"reve", ""},        // a base of two letters
    {"ultra", ""},       // a prefix that is the whole word
    {"auto", ""},        //
    {"super-", ""},      // and a hyphen
    {"izar", ""},        // a suffix that is the whole word
    {"upar", ""},        // a foreign word of two letters
    {"sertudo", ""},     // a joined part of three letters
    {"pega-xyzw", ""},   // a part unknown
    {"pega--tudo", ""},  // an empty part
    {"a-linha", ""},     // a part of one letter
    {"xyzzy", ""},       //
    {"", ""},            //
};

void fill(word_set& set, const std::vector<std::string>& words) {
  for (const std::string& w : words) set.insert(w);
}

TEST(Formations, Table) {
  word_set dictionary, foreign;
  fill(dictionary, dictionary_words);
  fill(foreign, foreign_words);
  formation_words words(dictionary, foreign);
  for (const formation_case& c : cases) {
    EXPECT_EQ(formation_of(c.candidate, words), c.formation) << c.candidate;
  }
}

// Where two rules, or two affixes of one, would hold, the first rule and
// the longest affix win.
TEST(Formations, TheFirstThatHolds) {
  word_set dictionary, foreign;
  fill(dictionary, dictionary_words);
  fill(dictionary, {"setar", "link", "tolinha", "modularizar"});
  fill(foreign, foreign_words);
  formation_words words(dictionary, foreign);
  const formation_case order_cases[] = {
      {"resetar", "prefix:re+setar"},                          // before adaptation
      {"auto-linha", "prefix:auto+linha"},                     // before compound
      {"linkagem", "suffix:link+agem"},                        // suffix before adaptation
      {"protolinha", "prefix:proto+linha"},                    // not pro + tolinha
      {"modulariza\xE7\xE3o", "suffix:modular+iza\xE7\xE3o"},  // not modularizar + ção
  };
  for (const formation_case& c : order_cases) {
    EXPECT_EQ(formation_of(c.candidate, words), c.formation) << c.candidate;
  }
}

// A small dictionary in UTF-8: comentar and its subjunctive comente, and
// serialização.
void write_dictionary(const temp_dir& dir) {
  write_file(dir / "pt.aff", "SET UTF-8\nSFX A Y 1\nSFX A ar e ar\n");
  write_file(dir / "pt.dic", "2\ncomentar/A\nserializa\xC3\xA7\xC3\xA3o\n");
}

TEST(Formations, HunspellKnowsBases) {
  temp_dir dir;
  write_dictionary(dir);
  hunspell_words pt(dir / "pt");
  EXPECT_TRUE(pt.accepts("comente"));
  EXPECT_TRUE(pt.accepts("serializa\xE7\xE3o"));  // asked in the dictionary's encoding
  EXPECT_FALSE(pt.accepts("comenta"));
  EXPECT_FALSE(pt.accepts(""));
  EXPECT_TRUE(pt.accepts("2016"));
  EXPECT_TRUE(pt.accepts("comente-comente"));
  EXPECT_EQ(pt.stems("comente"), std::vector<std::string>{"comentar"});
  EXPECT_EQ(pt.stems("comenta"), std::vector<std::string>{});

  word_set dictionary, foreign;
  dictionary.insert("tudo");
  formation_words lists(dictionary, foreign);
  formation_words with(dictionary, foreign, {&pt});
  const formation_case hunspell_cases[] = {
      {"descomente", "prefix:des+comente"},  // a form its affix rules make
      {"desserializa\xE7\xE3o", "prefix:des+serializa\xE7\xE3o"},
      {"descomenta", ""},
      {"auto-2016", ""},             // which it accepts: a number
      {"comente-tudo", ""},          // a compound's parts are the lists' words
      {"comente-comentada", ""},     // nor comente-comente + ada, which it accepts
      {"auto-comente-comente", ""},  // nor auto + comente-comente
  };
  for (const formation_case& c : hunspell_cases) {
    EXPECT_EQ(formation_of(c.candidate, lists), "") << c.candidate;
    EXPECT_EQ(formation_of(c.candidate, with), c.formation) << c.candidate;
    // Asked again, from what it was told.
    EXPECT_EQ(formation_of(c.candidate, with), c.formation) << c.candidate;
  }
}

TEST(Formations, AMissingHunspellDictionaryFailsTheRun) {
  temp_dir dir;
  write_file(dir / "half.aff", "SET UTF-8\n");
  for (const std::string& name : {dir / "none", dir / "half"}) {
    try {
      hunspell_words h(name);
      ADD_FAILURE() << name;
    } catch (const fatal_error& e) {
      std::string missing = name == dir / "none" ? name + ".aff" : name + ".dic";
      EXPECT_EQ(std::string(e.what()), "\tERROR: can not open file " + missing + "\n") << name;
    }
  }
}

}  // namespace
}  // namespace neocand
