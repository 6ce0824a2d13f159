#include "word_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "language_res.h"
#include "word_marks.h"

namespace neocand {
namespace {

// The 113 word characters, listed independently of the table.
std::set<int> expected_word_bytes() {
  std::set<int> s;
  for (int c = 'a'; c <= 'z'; ++c) s.insert(c);
  for (int c = 'A'; c <= 'Z'; ++c) s.insert(c);
  for (int c = '0'; c <= '9'; ++c) s.insert(c);
  s.insert('-');
  for (int c : {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
                0xEE, 0xEF, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC}) {
    s.insert(c);         // lower case
    s.insert(c - 0x20);  // upper case
  }
  s.insert(0xAA);  // ª
  s.insert(0xB0);  // °
  return s;
}

TEST(WordCharacters, AllBytesAgainstTheSet) {
  std::set<int> expected = expected_word_bytes();
  ASSERT_EQ(expected.size(), 113u);
  for (int c = 0; c < 256; ++c) {
    char byte = static_cast<char>(c);
    int want = expected.count(c) ? 1 : 0;
    EXPECT_EQ(is_letter(byte), want) << "byte 0x" << std::hex << c;
  }
}

TEST(Folding, MapOfAllBytes) {
  std::set<int> words = expected_word_bytes();
  for (int c = 0; c < 256; ++c) {
    int want = c;
    if (c >= 'A' && c <= 'Z') want = c + 0x20;
    if (c >= 0xC0 && c <= 0xDC && words.count(c)) want = c + 0x20;
    EXPECT_EQ(static_cast<unsigned char>(minuscula(static_cast<char>(c))), want)
        << "byte 0x" << std::hex << c;
    // Folding never turns a non-word byte into a word byte or back.
    EXPECT_EQ(is_letter(minuscula(static_cast<char>(c))), is_letter(static_cast<char>(c)))
        << "byte 0x" << std::hex << c;
  }
}

TEST(Folding, Words) {
  const std::pair<std::string, std::string> cases[] = {
      {"A\xC7\xC3O", "a\xE7\xE3o"},  // AÇÃO -> ação
      {"\xDC"
       "ber",
       "\xFC"
       "ber"},               // Über -> über
      {"\xC5SA", "\xC5sa"},  // ÅSA -> Åsa: Å is outside the map
      {"", ""},
      {"x86-MP3", "x86-mp3"},
      {"1\xAA N\xB0", "1\xAA n\xB0"},                        // ª and ° stay
      {std::string(100000, 'Q'), std::string(100000, 'q')},  // no length limit
  };
  for (const auto& [word, folded] : cases) {
    std::string out(word.size(), '\0');
    fold_word(word, out.data());
    EXPECT_EQ(out, folded) << word.substr(0, 40);
  }
}

TEST(Folding, BlocksAgreeWithTheByteMap) {
  // Every length up to 64 and every offset, ASCII-only runs (the fast path)
  // and runs with Latin-1 bytes among them.
  std::string text;
  std::uint32_t state = 99;
  for (int k = 0; k < 4096; ++k) {
    state = state * 1664525u + 1013904223u;
    int c = (state >> 16) & 0xFF;
    text += static_cast<char>(k % 512 < 384 ? c & 0x7F : c);
  }
  char out[64];
  for (std::size_t from = 0; from + 64 <= text.size(); from += 37) {
    for (std::size_t count = 0; count <= 64; ++count) {
      std::uint64_t mask = fold_and_mark(text.data() + from, out, count);
      for (std::size_t k = 0; k < count; ++k) {
        char c = text[from + k];
        ASSERT_EQ(out[k], minuscula(c)) << from << "+" << k;
        ASSERT_EQ(mask >> k & 1, static_cast<std::uint64_t>(is_letter(c))) << from << "+" << k;
      }
      if (count < 64) {
        ASSERT_EQ(mask >> count, 0u);
      }
    }
  }
}

// Every byte value in every place of a group of sixteen.
TEST(Folding, EveryByteInEveryPlace) {
  std::string text;
  for (int shift = 0; shift < 17; ++shift) {
    for (int c = 0; c < 256; ++c) text += static_cast<char>((c + shift * 37) & 0xFF);
  }
  std::string out(text.size(), '\0');
  for (std::size_t base = 0; base + 64 <= text.size(); base += 64) {
    std::uint64_t mask = fold_and_mark(text.data() + base, out.data() + base, 64);
    for (std::size_t k = 0; k < 64; ++k) {
      char c = text[base + k];
      ASSERT_EQ(out[base + k], minuscula(c)) << base + k;
      ASSERT_EQ(mask >> k & 1, static_cast<std::uint64_t>(is_letter(c))) << base + k;
    }
  }
}

// UTF-8 lines, marked and folded group by group as the scan does, against
// a reading of one character after another: a word character is an ASCII
// word byte or C2/C3 and a continuation byte whose Latin-1 value is one.
TEST(Folding, Utf8GroupsAgreeWithAReadingByCharacter) {
  auto model = [](const std::string& line, std::string& out, std::vector<bool>& word) {
    out = line;
    word.assign(line.size(), false);
    for (std::size_t k = 0; k < line.size();) {
      unsigned char c = static_cast<unsigned char>(line[k]);
      unsigned char d = k + 1 < line.size() ? static_cast<unsigned char>(line[k + 1]) : 0;
      if ((c == 0xC2 || c == 0xC3) && (d & 0xC0) == 0x80) {
        char latin1 = static_cast<char>(((c & 3) << 6) | (d & 0x3F));
        if (is_letter(latin1)) {
          word[k] = word[k + 1] = true;
          out[k + 1] = static_cast<char>(0x80 | (minuscula(latin1) & 0x3F));
        }
        k += 2;
      } else {
        if (c < 0x80) {
          out[k] = minuscula(static_cast<char>(c));
          word[k] = is_letter(static_cast<char>(c));
        }
        ++k;
      }
    }
  };
  // Pieces that make words and non-words of every kind, joined at random
  // so that characters straddle every group boundary.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "-",
                                           " ",
                                           "7",
                                           "\xC3\x80",
                                           "\xC3\x9C",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xC3\x85",
                                           "\xC3\x97",
                                           "\xC2\xAA",
                                           "\xC2\xB0",
                                           "\xC2\xAB",
                                           "\xC2\xBA",
                                           "\xC3\xBF",
                                           "\xE2\x80\x9C",
                                           "\xC5\x91",
                                           "\xF0\x9F\x98\x80",
                                           "\xC3",
                                           "\xA9",
                                           "\xC3\xC3\xA7"};
  std::uint32_t state = 5;
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    for (int n = round % 120; n > 0; --n) {
      state = state * 1664525u + 1013904223u;
      line += pieces[(state >> 16) % pieces.size()];
    }
    std::string want;
    std::vector<bool> want_word;
    model(line, want, want_word);
    std::string out(line.size(), '\0');
    utf8_carry carry;
    for (std::size_t base = 0; base < line.size(); base += 64) {
      std::size_t count = std::min<std::size_t>(64, line.size() - base);
      std::uint64_t mask = fold_and_mark_utf8(line.data() + base, out.data() + base, count,
                                              line.size() - base, carry);
      for (std::size_t k = 0; k < count; ++k) {
        ASSERT_EQ(mask >> k & 1, std::uint64_t{want_word[base + k]}) << round << " at " << base + k;
      }
    }
    ASSERT_EQ(out, want) << round;
    EXPECT_FALSE(carry.word);
  }
}

TEST(ExclusionFilter, RemovedTokens) {
  const char* removed[] = {
      // clitic pronouns after a hyphen
      "disse-me",
      "lembrou-se",
      "dar-te-ei",
      "comprou-o",
      "vendeu-a",
      "disse-lhe",
      "deu-nos",
      "deu-vos",
      "viu-os",
      "viu-as",
      "disse-lhes",
      "encontr\xE1-los",
      "vend\xEA-lo",
      "f\xE1-lo-ia",
      "p\xF5"
      "e-no",
      "p\xF5"
      "e-nas",
      "p\xF5"
      "e-na",
      "f\xEA-la",
      "f\xEA-las",
      "mostrou-se",
      "-lo",
      // compounds that happen to contain a pattern
      "bem-amado",
      "auto-observa\xE7\xE3o",
      "pr\xE9-natal",
      // the upper-case markers, anywhere in the token
      "N\xDAMERO",
      "N\xDAMEROS",
      "N\xC3\x9AMEROS",  // in UTF-8
      "SITE",
      "SITES",
      "PARASITES",
      "E-MAIL",
      "E-MAILS",
      // a trailing hyphen
      "anti-",
      "-",
  };
  for (const char* token : removed) EXPECT_EQ(contem_pronome_outros(token), 1) << token;
}

TEST(ExclusionFilter, KeptTokens) {
  const char* kept[] = {
      "blog",         "Disse-Lhe",  // case-sensitive
      "guarda-chuva", "p\xF3s-gradua\xE7\xE3o",
      "Site",         "site",
      "e-mail",       "NUMERO",
      "N\xFAmero",    "Me",
      "lhe",          "-x",
      "E-MAI",
  };
  for (const char* token : kept) EXPECT_EQ(contem_pronome_outros(token), 0) << token;
}

// The filter as a plain substring search for each pattern.
int reference_filter(const std::string& word) {
  static const char* patterns[] = {"-me",  "-se",  "-te", "-o",    "-a",        "-lhe", "-nos",
                                   "-vos", "-os",  "-as", "-lhes", "-los",      "-lo",  "-no",
                                   "-las", "-nas", "-la", "-na",   "N\xDAMERO", "SITE", "E-MAIL"};
  for (const char* p : patterns) {
    if (word.find(p) != std::string::npos) return 1;
  }
  return !word.empty() && word.back() == '-' ? 1 : 0;
}

TEST(ExclusionFilter, AgreesWithPlainPatternSearch) {
  const std::string alphabet = "-aeolhmnstvEMAILSTN\xDARO";
  // Every word of up to four bytes from the patterns' letters...
  std::vector<std::string> words = {""};
  for (std::size_t from = 0, len = 0; len < 4; ++len) {
    std::size_t to = words.size();
    for (std::size_t k = from; k < to; ++k) {
      for (char c : alphabet) words.push_back(words[k] + c);
    }
    from = to;
  }
  // ... and longer ones, pseudo-randomly.
  std::uint32_t state = 12345;
  for (int k = 0; k < 200000; ++k) {
    std::string w;
    for (int len = 5 + k % 8; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      w += alphabet[(state >> 16) % alphabet.size()];
    }
    words.push_back(w);
  }
  for (const std::string& w : words) {
    ASSERT_EQ(contem_pronome_outros(w), reference_filter(w)) << w;
  }
}

// Each token with what both filters do with it: today's substring search
// and that of --compounds, which leaves out only verb forms with whole
// hyphenated pronouns.
TEST(ExclusionFilter, CompoundsLeaveOutOnlyVerbFormsWithPronouns) {
  struct row {
    const char* token;
    int substring;  // contem_pronome_outros
    int compounds;  // excluded_keeping_compounds
  };
  const row rows[] = {
      // verb forms with pronouns, and a future or conditional ending
      {"disse-lhe", 1, 1},
      {"dar-te-ei", 1, 1},
      {"f\xE1-lo-ia", 1, 1},
      {"f\xC3\xA1-lo-ia", 1, 1},  // in UTF-8
      {"v\xEA-los", 1, 1},
      {"am\xE1-la-ia", 1, 1},
      {"dir-se-ia", 1, 1},
      {"faz\xEA-lo", 1, 1},
      {"mant\xEA-las-emos", 1, 1},
      {"lembrar-nos-\xED"
       "amos",
       1, 1},
      {"lembrar-nos-\xC3\xAD"
       "amos",
       1, 1},
      {"far-se-\xE1", 1, 1},
      {"dir-se-\xC3\xA3o", 1, 1},
      {"dir-no-lo-ia", 1, 1},  // two pronouns
      {"dar-se-lhe", 1, 1},
      {"Lembre-se", 1, 1},
      {"CD-ROM-a", 1, 1},
      // compounds whose later part starts like a pronoun
      {"pr\xE9-lan\xE7"
       "amento",
       1, 0},
      {"p\xF3s-natal", 1, 0},
      {"bem-amado", 1, 0},
      {"auto-observa\xE7\xE3o", 1, 0},
      {"rec\xE9m-adicionada", 1, 0},
      {"sem-terra", 1, 0},
      {"n\xC3\xA3o-op\xC3\xA7\xC3\xA3o", 1, 0},
      // a pronoun followed by what is neither a pronoun nor an ending
      {"porta-a-porta", 1, 0},
      {"bem-me-quer", 1, 0},
      {"ser-lhe-\xE0", 1, 0},  // a grave accent: no ending
      // no verb before the pronouns: an option
      {"-o", 1, 0},
      {"-lo-ia", 1, 0},
      {"-ei", 0, 0},
      // an ending without a pronoun, a contraction, capitals
      {"dar-ia", 0, 0},
      {"disse-lho", 0, 0},
      {"Disse-Lhe", 0, 0},
      {"DISSE-LHE", 0, 0},
      {"guarda-chuva", 0, 0},
      // the markers and a trailing hyphen go either way
      {"E-MAIL", 1, 1},
      {"E-MAILS", 1, 1},
      {"PARASITES", 1, 1},
      {"N\xDAMERO", 1, 1},
      {"N\xC3\x9AMEROS", 1, 1},
      {"anti-", 1, 1},
      {"-", 1, 1},
      {"", 0, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(contem_pronome_outros(r.token), r.substring) << r.token;
    EXPECT_EQ(excluded_keeping_compounds(r.token), r.compounds) << r.token;
  }
}

// The filter of --compounds as a plain model: the token split at its
// hyphens, its last parts whole pronouns after a first part, with an
// optional ending last.
int reference_compounds_filter(const std::string& word) {
  static const std::set<std::string> pronouns = {"me",  "se",  "te",  "o",   "a",    "lhe",
                                                 "nos", "vos", "os",  "as",  "lhes", "los",
                                                 "lo",  "no",  "las", "nas", "la",   "na"};
  static const std::set<std::string> endings = {"ei",
                                                "\xE1s",
                                                "\xE1",
                                                "emos",
                                                "eis",
                                                "\xE3o",
                                                "ia",
                                                "ias",
                                                "\xED"
                                                "amos",
                                                "\xED"
                                                "eis",
                                                "iam",
                                                "\xC3\xA1s",
                                                "\xC3\xA1",
                                                "\xC3\xA3o",
                                                "\xC3\xAD"
                                                "amos",
                                                "\xC3\xAD"
                                                "eis"};
  if (word.empty()) return 0;
  if (word.back() == '-') return 1;
  for (const char* marker : {"N\xDAMERO", "N\xC3\x9AMERO", "SITE", "E-MAIL"}) {
    if (word.find(marker) != std::string::npos) return 1;
  }
  std::vector<std::string> parts(1);
  for (char c : word) {
    if (c == '-') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts[0].empty()) return 0;
  std::size_t last = parts.size();
  if (last > 2 && endings.count(parts[last - 1]) == 1) --last;
  std::size_t first_pronoun = last;
  while (first_pronoun > 1 && pronouns.count(parts[first_pronoun - 1]) == 1) --first_pronoun;
  return first_pronoun < last ? 1 : 0;
}

TEST(ExclusionFilter, CompoundsAgreeWithThePlainModelAndKeepMore) {
  const std::string alphabet = "-aeiolhmnstEMAILSTN\xDA\xE1\xED";
  std::vector<std::string> words = {""};
  for (std::size_t from = 0, len = 0; len < 4; ++len) {
    std::size_t to = words.size();
    for (std::size_t k = from; k < to; ++k) {
      for (char c : alphabet) words.push_back(words[k] + c);
    }
    from = to;
  }
  std::uint32_t state = 54321;
  for (int k = 0; k < 200000; ++k) {
    std::string w;
    for (int len = 6 + k % 10; len > 0; --len) {
      state = state * 1664525u + 1013904223u;
      w += alphabet[(state >> 16) % alphabet.size()];
    }
    words.push_back(w);
  }
  for (const std::string& w : words) {
    int compounds = excluded_keeping_compounds(w);
    ASSERT_EQ(compounds, reference_compounds_filter(w)) << w;
    // What --compounds leaves out, the substring search leaves out too.
    if (compounds == 1) {
      ASSERT_EQ(contem_pronome_outros(w), 1) << w;
    }
  }
}

}  // namespace
}  // namespace neocand
