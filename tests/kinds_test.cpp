// The rules that give a candidate its kind, and what one occurrence tells
// them.
#include "kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace neocand {
namespace {

const word_set& no_words() {
  static const word_set none;
  return none;
}

TEST(Kinds, Number) {
  const std::pair<std::string, bool> cases[] = {
      {"1", true},      {"192", true},   {"2-3", true},  {"1\xAA", true},
      {"10\xB0", true}, {"-1", true},    {"x86", false}, {"ext2", false},
      {"1a", false},    {"\xE0", false}, {"", false},
  };
  for (const auto& [candidate, number] : cases) {
    EXPECT_EQ(is_number(candidate), number) << candidate;
  }
}

TEST(Kinds, Code) {
  struct code_case {
    std::string candidate;
    std::uint64_t count, code_like;
    bool code;
  };
  const code_case cases[] = {
      {"-j", 5, 0, true},           // an option
      {"--all", 1, 0, true},        // also a long one
      {"ext2", 5, 0, true},         // letters and digits
      {"x86", 5, 0, true},          //
      {"n\xE3o-ext2", 1, 0, true},  //
      {"1\xAA", 1, 0, false},       // no letter: ª and ° are signs
      {"conf", 10, 5, true},        // half of its occurrences
      {"conf", 10, 4, false},       // less than half
      {"usr", 1, 1, true},          //
      {"guarda-", 1, 0, false},     // a hyphen elsewhere
      {"kernel", 0, 0, false},      // no occurrences, nothing to tell
  };
  for (const code_case& c : cases) {
    kind_evidence e;
    e.candidate = c.candidate;
    e.count = c.count;
    e.code_like = c.code_like;
    EXPECT_EQ(is_code(e), c.code) << c.candidate << " " << c.code_like << "/" << c.count;
  }
}

TEST(Kinds, Name) {
  struct name_case {
    std::uint64_t count, capitalized, inside, in_capitals;
    bool name;
  };
  const name_case cases[] = {
      {10, 9, 1, 0, true},    // 90% is enough
      {10, 10, 3, 0, true},   //
      {10, 8, 8, 0, false},   // 80% is not
      {10, 10, 0, 0, false},  // only where sentences start
      {1, 1, 1, 0, true},     //
      {10, 6, 0, 5, true},    // in capitals half of the time: an acronym
      {10, 4, 4, 4, false},   //
      {0, 0, 0, 0, false},    //
  };
  for (const name_case& c : cases) {
    kind_evidence e;
    e.candidate = "joana";
    e.count = c.count;
    e.capitalized = c.capitalized;
    e.capitalized_inside = c.inside;
    e.in_capitals = c.in_capitals;
    EXPECT_EQ(is_name(e), c.name) << c.capitalized << "/" << c.count << " " << c.inside << " "
                                  << c.in_capitals;
  }
}

TEST(Kinds, Typo) {
  struct typo_case {
    std::string candidate, near;
    bool respelled, typo;
  };
  const typo_case cases[] = {
      {"usuario", "usu\xE1rio", false, true},  // an accent missing
      {"vers\xE3o", "versao", false, true},    // one too many
      {"c\xE1sa", "c\xE3sa", false, true},     // another accent
      {"cabeca",
       "cabe\xE7"
       "a",
       false, true},                                 // a cedilla
      {"guardachuva", "guarda-chuva", false, true},  // a hyphen
      {"gurpo", "grupo", false, true},               // two neighbours swapped
      {"livor", "livro", false, true},               // at the end
      {"comunicacao", "", true, true},               // the lists hold it otherwise
      {"home", "come", false, false},                // another letter
      {"livrro", "livro", false, false},             // a letter more
      {"casa", "", false, false},                    // no near entry
  };
  for (const typo_case& c : cases) {
    kind_evidence e;
    e.candidate = c.candidate;
    e.count = 1;
    e.near = c.near;
    e.respelled = c.respelled;
    EXPECT_EQ(is_typo(e), c.typo) << c.candidate << " " << c.near;
  }
}

// The first rule that holds gives the kind.
TEST(Kinds, FirstRuleThatHolds) {
  struct kind_case {
    const char* name;
    kind_evidence e;
    std::string kind;
  };
  const kind_case cases[] = {
      {"number before code", {"-1", 4, 0, 0, 4, true, ""}, "number"},
      {"code before foreign", {"-v", 4, 0, 0, 0, true, ""}, "code"},
      {"foreign before name", {"linux", 4, 4, 4, 0, true, ""}, "foreign"},
      {"name before typo", {"jose", 4, 4, 4, 0, false, "jos\xE9"}, "name"},
      {"typo", {"jose", 4, 0, 0, 0, false, "jos\xE9"}, "typo"},
      {"nothing", {"blog", 4, 1, 1, 1, false, "blot"}, ""},
  };
  for (const kind_case& c : cases) EXPECT_EQ(kind_of(c.e), c.kind) << c.name;
  // The kinds that came later, each against the next.
  auto with = [](kind_evidence e, auto set) {
    set(e);
    return e;
  };
  const kind_case later[] = {
      {"code before fragment", {"-a", 1, 0, 0, 0, false, ""}, "code"},
      {"fragment before foreign",
       with({"isn", 2, 0, 0, 0, true, ""}, [](kind_evidence& e) { e.at_apostrophe = 1; }),
       "fragment"},
      {"foreign among foreign words",
       with({"linux", 2, 2, 2, 0, true, ""}, [](kind_evidence& e) { e.foreign_neighbours = 3; }),
       "foreign"},
      {"name before loan: a name in Portuguese sentences",
       with({"linux", 2, 2, 2, 0, true, ""},
            [](kind_evidence& e) {
              e.portuguese_neighbours = 2;
              e.foreign_neighbours = 2;
            }),
       "name"},
      {"name before inflection",
       with({"emojis", 2, 2, 2, 0, false, ""}, [](kind_evidence& e) { e.inflection = true; }),
       "name"},
      {"inflection before variant",
       with({"id\xE9ias", 2, 0, 0, 0, false, "ideias"},
            [](kind_evidence& e) { e.inflection = true; }),
       "inflection"},
      {"variant before typo",
       with({"id\xE9ia", 2, 0, 0, 0, false, "ideia", 0, true}, [](kind_evidence&) {}), "variant"},
  };
  for (const kind_case& c : later) EXPECT_EQ(kind_of(c.e), c.kind) << c.name;
}

// Fragments: single letters, abbreviations, a letter repeated, and the
// short pieces of words cut at an apostrophe; not the longer ones.
TEST(Kinds, Fragment) {
  struct fragment_case {
    std::string candidate;
    std::uint64_t count, before_period, at_apostrophe;
    bool fragment;
  };
  const fragment_case cases[] = {
      {"x", 1, 0, 0, true},      // a single letter
      {"\xE2", 3, 0, 0, true},   // â of a charset table
      {"sra", 10, 9, 0, true},   // sra. in 90% of its occurrences
      {"sra", 10, 8, 0, false},  // in 80%
      {"dra", 2, 2, 0, true},    //
      {"vlog", 1, 1, 0, false},  // once: maybe a sentence's last word
      {"s\xE1"
       "b",
       2, 2, 0, true},               // sáb.
      {"spp", 3, 3, 0, true},        //
      {"blogs", 2, 2, 0, false},     // five letters
      {"ahhh", 1, 0, 0, true},       // a letter three times in a row
      {"kkkk", 2, 0, 0, true},       //
      {"ahh", 1, 0, 0, false},       // twice
      {"isn", 2, 0, 1, true},        // isn't in half of its occurrences
      {"ve", 1, 0, 1, true},         // you've
      {"isn", 3, 0, 1, false},       // in a third
      {"sant", 1, 0, 1, false},      // Sant'Anna: four letters
      {"anna", 1, 0, 1, false},      //
      {"\xE1vila", 1, 0, 1, false},  // d'Ávila
      {"a1", 1, 1, 1, false},        // not only letters
      {"e-ma", 1, 1, 1, false},      //
  };
  for (const fragment_case& c : cases) {
    kind_evidence e;
    e.candidate = c.candidate;
    e.count = c.count;
    e.before_period = c.before_period;
    e.at_apostrophe = c.at_apostrophe;
    EXPECT_EQ(is_fragment(e), c.fragment)
        << c.candidate << " " << c.before_period << " " << c.at_apostrophe << "/" << c.count;
  }
}

// What one occurrence tells of a fragment: a period right after it, an
// apostrophe on either side (' in both encodings, ’ in UTF-8).
TEST(Kinds, PeriodsAndApostrophes) {
  struct occurrence_case {
    std::string line, token;
    bool period, apostrophe;
  };
  const occurrence_case cases[] = {
      {"a sra. Lima", "sra", true, false},      //
      {"um blog", "blog", false, false},        //
      {"isn't it", "isn", false, true},         // before it
      {"isn't it", "t", false, true},           // after it
      {"Sant'Anna", "Anna", false, true},       //
      {"d'\xC1vila.", "\xC1vila", true, true},  //
      {"'ok", "ok", false, true},               // at the start of the line
      {"ok'", "ok", false, true},               // at its end
  };
  for (const occurrence_case& c : cases) {
    std::size_t start = c.line.find(c.token);
    std::size_t end = start + c.token.size();
    EXPECT_EQ(before_period(c.line, end), c.period) << c.line << ": " << c.token;
    EXPECT_EQ(at_apostrophe(c.line, start, end, text_encoding::latin1), c.apostrophe)
        << c.line << ": " << c.token;
    std::string line = in_encoding(c.line, text_encoding::utf8);
    std::string token = in_encoding(c.token, text_encoding::utf8);
    start = line.find(token);
    EXPECT_EQ(at_apostrophe(line, start, start + token.size(), text_encoding::utf8), c.apostrophe)
        << c.line << ": " << c.token << " (UTF-8)";
  }
  // ’ in UTF-8, on either side; in Latin-1 its bytes are no apostrophe.
  const std::string curly = "you\xE2\x80\x99ve isn\xE2\x80\x99t";
  EXPECT_TRUE(at_apostrophe(curly, 6, 8, text_encoding::utf8));
  EXPECT_TRUE(at_apostrophe(curly, 9, 12, text_encoding::utf8));
  EXPECT_FALSE(at_apostrophe(curly, 9, 12, text_encoding::latin1));
  EXPECT_FALSE(at_apostrophe(curly, 0, 3, text_encoding::latin1));
}

// A foreign candidate is a loan when at least half of the words around it
// that the lists hold are Portuguese; with none held, it stays foreign.
TEST(Kinds, LoanByTheWordsAround) {
  word_set dictionary;
  for (const char* w : {"casos", "de", "nas", "escolas", "o", "\xE9", "n\xE3o"}) {
    dictionary.insert(w);
  }
  word_set foreign;
  for (const char* w : {"bullying", "stop", "now", "please", "the", "des", "de"}) {
    foreign.insert(w);
  }
  kind_lists lists(dictionary, foreign, 1);
  struct loan_case {
    std::string line;
    std::uint64_t portuguese, foreign;
    std::string kind;
  };
  const loan_case cases[] = {
      {"casos de bullying nas escolas", 3, 0, "loan"},  // de tells nothing
      {"stop bullying now please", 0, 3, "foreign"},
      // Three words on each side at most, punctuation and unknown words
      // skipped but counted among the three.
      {"stop now the, bullying: casos xyz de nas escolas", 1, 3, "foreign"},
      {"o bullying \xE9 the stop", 2, 2, "loan"},  // half
      {"N\xC3O bullying", 1, 0, "loan"},           // folded
      {"xyz bullying -- 42", 0, 0, "foreign"},     // none held
      {"bullying", 0, 0, "foreign"},               //
      {"de bullying", 0, 0, "foreign"},            // both hold de: neither
  };
  for (const loan_case& c : cases) {
    for (text_encoding encoding : {text_encoding::latin1, text_encoding::utf8}) {
      std::string line = in_encoding(c.line, encoding);
      std::size_t start = line.find("bullying");
      kind_evidence e;
      e.candidate = "bullying";
      e.count = 1;
      e.foreign = lists.foreign("bullying");
      lists.count_neighbours(line, start, start + 8, encoding, e.portuguese_neighbours,
                             e.foreign_neighbours);
      EXPECT_EQ(e.portuguese_neighbours, c.portuguese) << c.line;
      EXPECT_EQ(e.foreign_neighbours, c.foreign) << c.line;
      EXPECT_EQ(kind_of(e), c.kind) << c.line;
    }
  }
  // A place past the end of a line read again shorter is no word.
  std::uint64_t p = 0, f = 0;
  lists.count_neighbours("casos", 7, 11, text_encoding::utf8, p, f);
  EXPECT_EQ(p, 1u);
}

// Spellings from before 1990 and their present forms: a variant when the
// dictionaries hold the present form, which is its near entry.
TEST(Kinds, Variant) {
  const std::pair<std::string, std::string> cases[] = {
      {"ac\xE7\xE3o", "a\xE7\xE3o"},
      {"directamente", "diretamente"},
      {"activa", "ativa"},
      {"arquitectura", "arquitetura"},
      {"\xF3ptimo", "\xF3timo"},
      {"adop\xE7\xE3o", "ado\xE7\xE3o"},
      {"accionar", "acionar"},
      {"conseq\xFC\xEAncias", "consequ\xEAncias"},
      {"id\xE9ia", "ideia"},
      {"her\xF3ico", "heroico"},
      {"v\xF4o", "voo"},
      {"v\xEA"
       "em",
       "veem"},
      {"direc\xE7\xE3o", "dire\xE7\xE3o"},
      {"conseq\xFC\xEAncia", "consequ\xEAncia"},
      {"acti\xFC", "atiu"},  // two rewrites at once
  };
  word_set dictionary;
  for (const auto& [old, present] : cases) dictionary.insert(present);
  dictionary.insert("pacto");  // pacto is held: pato is not its present form
  kind_lists lists(dictionary, no_words(), 1);
  for (const auto& [old, present] : cases) {
    EXPECT_EQ(lists.variant(old), present) << old;
    kind_evidence e;
    e.candidate = old;
    e.count = 1;
    e.near = present;
    e.respelled = true;
    EXPECT_TRUE(is_variant(e)) << old;
    EXPECT_EQ(kind_of(e), "variant") << old;
  }
  // No present form held, or none at all.
  for (const char* word : {"pactos", "blog", "cc", "exacto", "ideias"}) {
    EXPECT_EQ(lists.variant(word), "") << word;
  }
  // A near entry that is no rewrite of it.
  kind_evidence e;
  e.candidate = "actor";
  e.count = 1;
  e.near = "autor";
  EXPECT_FALSE(is_variant(e));
  e.near = "ator";
  EXPECT_TRUE(is_variant(e));
  // Too long to have any.
  EXPECT_TRUE(variant_forms(std::string(65, 'c')).empty());
  EXPECT_EQ(variant_forms(std::string(64, 'c')).size(), 2u);
  EXPECT_EQ(variant_forms("cccc"), (std::vector<std::string>{"ccc", "cc"}));
  EXPECT_EQ(variant_forms("pct"), (std::vector<std::string>{"ct", "pt"}));
}

// A corpus's candidate has the kind of its evidence summed over its
// texts: counts add up (ABNT in capitals in half of them, those of one
// text), and a respelling or a foreign word that one text's lists knew
// holds for the sum.
TEST(Kinds, OfEvidenceSummedOverTexts) {
  struct sum_case {
    const char* name;
    kind_evidence first, second;
    std::string kind;
  };
  const sum_case cases[] = {
      {"in capitals in one text",
       {"abnt", 2, 2, 0, 0, false, "", 2},
       {"abnt", 2, 2, 0, 0, false, ""},
       "name"},
      {"in capitals in too few",
       {"abnt", 1, 1, 0, 0, false, "", 1},
       {"abnt", 3, 3, 0, 0, false, ""},
       ""},
      {"respelled in one text",
       {"analizar", 1, 0, 0, 0, false, "", 0, true},
       {"analizar", 1, 0, 0, 0, false, ""},
       "typo"},
      {"foreign in one text",
       {"live", 1, 0, 0, 0, true, ""},
       {"live", 1, 0, 0, 0, false, ""},
       "foreign"},
      {"code in half", {"conf", 2, 0, 0, 2, false, ""}, {"conf", 2, 0, 0, 0, false, ""}, "code"},
      {"before a period in both",
       {"sra", 2, 0, 0, 0, false, "", 0, false, 2},
       {"sra", 7, 0, 0, 0, false, "", 0, false, 7},
       "fragment"},
      {"before a period in one text only",
       {"blog", 1, 0, 0, 0, false, "", 0, false, 1},
       {"blog", 3, 0, 0, 0, false, ""},
       ""},
      {"at an apostrophe in one text",
       {"ve", 2, 0, 0, 0, false, "", 0, false, 0, 2},
       {"ve", 2, 0, 0, 0, false, ""},
       "fragment"},
      {"Portuguese words around it in one text",
       {"bullying", 1, 0, 0, 0, true, "", 0, false, 0, 0, 5, 0},
       {"bullying", 1, 0, 0, 0, true, "", 0, false, 0, 0, 0, 3},
       "loan"},
      {"foreign words around it in more",
       {"bullying", 1, 0, 0, 0, true, "", 0, false, 0, 0, 2, 0},
       {"bullying", 1, 0, 0, 0, true, "", 0, false, 0, 0, 0, 3},
       "foreign"},
  };
  for (const sum_case& c : cases) {
    kind_evidence sum;
    add_evidence(sum, c.first);
    add_evidence(sum, c.second);
    sum.candidate = c.first.candidate;
    sum.near = c.first.near;
    EXPECT_EQ(sum.count, c.first.count + c.second.count) << c.name;
    EXPECT_EQ(kind_of(sum), c.kind) << c.name;
  }
}

// Words made of the syllables of a language, for lists large enough to
// tell spellings apart.
std::vector<std::string> words_of(const std::vector<std::string>& syllables, std::size_t n,
                                  std::uint32_t seed) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < n; ++k) {
    std::string w;
    for (int s = 0; s < 2 + static_cast<int>(k % 3); ++s) {
      seed = seed * 1664525u + 1013904223u;
      w += syllables[(seed >> 16) % syllables.size()];
    }
    out.push_back(w);
  }
  return out;
}

const std::vector<std::string> portuguese_syllables = {
    "ca", "sa", "me", "to", "\xE7\xE3o", "da", "de", "ri", "lo", "ma", "nha", "lhe", "pa", "ve"};
const std::vector<std::string> english_syllables = {"sh", "ck", "th", "wa", "ke", "rn",
                                                    "ll", "ow", "ee", "y",  "gh", "bb"};

// What the lists tell: a candidate spelled like the foreign words, whole
// or in each of its parts, and one the dictionaries hold respelled.
TEST(Kinds, Lists) {
  word_set dictionary;
  for (const std::string& w : words_of(portuguese_syllables, 5000, 1)) dictionary.insert(w);
  for (const char* w : {"usu\xE1rio", "comunica\xE7\xE3o", "subdiret\xF3rio", "casa"}) {
    dictionary.insert(w);
  }
  word_set foreign;
  for (const std::string& w : words_of(english_syllables, 2000, 2)) foreign.insert(w);
  foreign.insert("kernel");
  kind_lists lists(dictionary, foreign, 2);
  const std::pair<std::string, bool> foreign_cases[] = {
      {"kernel", true},          // held
      {"shockwash", true},       // spelled like the foreign words
      {"kernel-shock", true},    // each part
      {"camedalo", false},       // spelled like the dictionaries' words
      {"pamenha", false},        //
      {"shock-camenha", false},  // one part is not
      {"", false},               //
  };
  for (const auto& [candidate, is] : foreign_cases) {
    EXPECT_EQ(lists.foreign(candidate), is) << candidate;
  }
  const std::pair<std::string, bool> respelled_cases[] = {
      {"usuario", true},      // a diacritic dropped
      {"comunicacao", true},  // two
      {"us\xFA"
       "ario",
       true},                      // another place
      {"sub-diret\xF3rio", true},  // a hyphen too many
      {"sub-diretorio", false},    // both at once
      {"usuarios", false},         //
  };
  for (const auto& [candidate, is] : respelled_cases) {
    EXPECT_EQ(lists.respelled(candidate), is) << candidate;
  }
  // Lists too small to tell spellings apart: only what the foreign words
  // hold is foreign.
  word_set few;
  few.insert("kernel");
  kind_lists small(dictionary, few, 1);
  EXPECT_TRUE(small.foreign("kernel"));
  EXPECT_FALSE(small.foreign("shockwash"));
  EXPECT_TRUE(small.respelled("usuario"));
}

TEST(Kinds, CodeLikeOccurrences) {
  struct occurrence_case {
    std::string line;
    std::string token;
    bool code_like;
  };
  const occurrence_case cases[] = {
      {"veja /etc/inetd.conf agora", "etc", true},    // '/' before and after
      {"veja /etc/inetd.conf agora", "inetd", true},  // '.' and a word after
      {"veja /etc/inetd.conf agora", "conf", true},   // a word and '.' before
      {"escreva root@host", "root", true},            //
      {"escreva root@host", "host", true},            //
      {"modo=rapido", "modo", true},                  //
      {"C:\\Windows", "Windows", true},               //
      {"um_dois", "um", true},                        //
      {"eth0:1 ativa", "eth0", true},                 //
      {"no kernel.", "kernel", false},                // the end of a sentence
      {"no kernel. Depois", "kernel", false},         //
      {"hora: agora", "agora", false},                // ':' and a space
      {"(kernel)", "kernel", false},                  //
      {"kernel", "kernel", false},                    // alone in its line
      {"x.\xE9", "x", true},                          // a Latin-1 letter after '.'
      {"\xE9.x", "x", true},
      {"digite `ls' agora", "ls", true},                  // and before
      {"veja chmod(1) e SSL_read(3ssl)", "chmod", true},  // a manual page
      {"veja abort(3).", "abort", true},
      {"o kernel(s) do sistema", "kernel", false},  // no section
      {"o kernel(1 ou 2)", "kernel", false},
  };
  for (const occurrence_case& c : cases) {
    std::size_t start = c.line.find(c.token);
    std::size_t end = start + c.token.size();
    EXPECT_EQ(is_code_like(c.line, start, end, text_encoding::latin1), c.code_like)
        << c.line << ": " << c.token;
    // The same in UTF-8.
    std::string line = in_encoding(c.line, text_encoding::utf8);
    std::string token = in_encoding(c.token, text_encoding::utf8);
    start = line.find(token);
    EXPECT_EQ(is_code_like(line, start, start + token.size(), text_encoding::utf8), c.code_like)
        << c.line << ": " << c.token << " (UTF-8)";
  }
  // A UTF-8 character that is not a word character after '.'.
  EXPECT_FALSE(is_code_like("x.\xE2\x80\x9C", 0, 1, text_encoding::utf8));
}

TEST(Kinds, WrittenInCapitals) {
  const std::pair<std::string, bool> cases[] = {
      {"DNS", true},       {"IP", true},     {"X86", false}, {"MP3", true},
      {"\xC7\xC3O", true}, {"D", false},     {"Dns", false}, {"dns", false},
      {"TCP-ip", false},   {"E-MAIL", true}, {"123", false}, {"1\xAA", false},
  };
  for (const auto& [written, capitals] : cases) {
    EXPECT_EQ(in_capitals(written, text_encoding::latin1), capitals) << written;
    std::string utf8 = in_encoding(written, text_encoding::utf8);
    EXPECT_EQ(in_capitals(utf8, text_encoding::utf8), capitals) << written << " (UTF-8)";
  }
}

TEST(Kinds, SentenceStarts) {
  const std::pair<std::string, bool> cases[] = {
      {"Joana", true},        // first in the line
      {"  \tJoana", true},    // after spaces only
      {"Fim. Joana", true},   //
      {"Fim!  Joana", true},  //
      {"Fim? Joana", true},   //
      {"Veja: Joana", true},  //
      {"Fim.Joana", true},    //
      {"e Joana", false},     //
      {"e, Joana", false},    //
      {"(Joana", false},      //
      {"\"Joana", false},     //
  };
  for (const auto& [line, start] : cases) {
    EXPECT_EQ(starts_sentence(line, line.find("Joana")), start) << line;
  }
}

}  // namespace
}  // namespace neocand
