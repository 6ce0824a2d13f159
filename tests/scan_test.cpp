// The scan of one line: which tokens are candidates, where they stand and
// what is handed on for each, in both encodings.
#include "scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word_rules.h"

namespace neocand {
namespace {

struct seen {
  // The token as written, its folded form in the text's encoding, and the Latin-1 key. In UTF-8
  // the last two can differ: for an a with circumflex, folded holds the bytes C3 A2 and key the
  // single byte E2.
  std::string token, folded, key;
  // Byte offsets into the line as given, end exclusive. The span can be longer than the token: the
  // first word with combining marks stands at 0-14, but its composed token has 12 bytes.
  std::size_t start, end;
  bool first_here;
  bool operator==(const seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const seen& s) {
  return out << s.token << "@" << s.start << "-" << s.end << " (" << s.folded << ", " << s.key
             << (s.first_here ? ", first" : "") << ")";
}

// Records what it is handed.
struct recording_sink {
  std::vector<seen> got;
  void add(const candidate& c) {
    // Copied into strings, since the records are compared only after the last line is scanned and
    // must not depend on what the views pointed to.
    got.push_back({std::string(c.where.token), std::string(c.where.folded), std::string(c.key),
                   c.where.start, c.where.end, c.first_here});
    // A seen record has no hash field, so the hash is checked here, for each candidate: it must be
    // that of the key.
    EXPECT_EQ(c.hash, hash_word(c.key));
  }
};

struct line_case {
  const char* name;
  text_encoding encoding;
  std::vector<std::string> dictionary;  // folded Latin-1
  std::vector<std::string> lines;       // scanned one after another
  std::vector<seen> want;
};

constexpr auto latin1 = text_encoding::latin1;
constexpr auto utf8 = text_encoding::utf8;

TEST(ScanLine, Candidates) {
  // Standing at bytes 66 to 216, this word runs over the group boundaries at 128 and 192 and stops
  // exactly where its line does.
  const std::string long_word(150, 'q');
  const line_case cases[] = {
      {"known words are not candidates; the first of each form is marked",
       latin1,
       {"o", "cresceu"},
       {"O blog cresceu.", "blog Blog"},
       {{"blog", "blog", "blog", 2, 6, true},
        {"blog", "blog", "blog", 0, 4, false},
        {"Blog", "blog", "blog", 5, 9, false}}},
      {"a sink that folds words of its own does not change the later tokens",
       latin1,
       {},
       {"Alfa Beta Gama"},
       {{"Alfa", "alfa", "alfa", 0, 4, true},
        {"Beta", "beta", "beta", 5, 9, true},
        {"Gama", "gama", "gama", 10, 14, true}}},
      {"the filter sees the token as written",
       latin1,
       {},
       {"Disse-lhe Disse-Lhe SITE Site anti-"},
       {{"Disse-Lhe", "disse-lhe", "disse-lhe", 10, 19, true},
        {"Site", "site", "site", 25, 29, true}}},
      {"tokens across the 64-byte groups and at the line's end",
       latin1,
       {},
       {std::string(60, ' ') +
        "ab\xC7\xC3"
        "o " +
        long_word},
       {{"ab\xC7\xC3o", "ab\xE7\xE3o", "ab\xE7\xE3o", 60, 65, true},
        {long_word, long_word, long_word, 66, 216, true}}},
      {"UTF-8: the key is Latin-1, the forms stay UTF-8",
       utf8,
       {"n\xE3o"},
       {"N\xC3\x83O \xC3\x82ngela \xE2\x80\x9C"
        "caf\xC3\xA9\xE2\x80\x9D"},
       {{"\xC3\x82ngela", "\xC3\xA2ngela", "\xE2ngela", 5, 12, true},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xE9", 16, 21, true}}},
      {"UTF-8: characters outside Latin-1 end words; NUMERO in UTF-8 is a marker",
       utf8,
       {},
       {"a\xC5\x91"
        "b N\xC3\x9AMERO x\xE2\x82\xACy \xC2\xAA\xC2\xBA"},
       {{"a", "a", "a", 0, 1, true},
        {"b", "b", "b", 3, 4, true},
        {"x", "x", "x", 13, 14, true},
        {"y", "y", "y", 17, 18, true},
        {"\xC2\xAA", "\xC2\xAA", "\xAA", 19, 21, true}}},
      {"UTF-8: letters with combining marks are read composed, where their bytes stand",
       utf8,
       {"caf\xE9"},
       {"informac\xCC\xA7"
        "a\xCC\x83o e\xCC\x83x Cafe\xCC\x81 Me\xCC\x81"
        "dia"},
       {{"informa\xC3\xA7\xC3\xA3o", "informa\xC3\xA7\xC3\xA3o", "informa\xE7\xE3o", 0, 14, true},
        {"x", "x", "x", 18, 19, true},
        {"M\xC3\xA9"
         "dia",
         "m\xC3\xA9"
         "dia",
         "m\xE9"
         "dia",
         27, 34, true}}},
      {"UTF-8: a character that starts at the end of a group",
       utf8,
       {},
       {std::string(63, ' ') + "\xC3\x89gua"},
       {{"\xC3\x89gua", "\xC3\xA9gua", "\xE9gua", 63, 68, true}}},
  };
  for (const line_case& c : cases) {
    word_set dictionary;
    for (const std::string& w : c.dictionary) dictionary.insert(w);
    // One scanner serves all lines of a case, so first_here carries over: blog is marked in the
    // first line, but neither blog nor Blog in the second, as both fold to the same key. Each case
    // starts with a new scanner.
    scanner s(dictionary, c.encoding);
    recording_sink sink;
    for (const std::string& line : c.lines) s.scan_line(line, sink);
    EXPECT_EQ(sink.got, c.want) << c.name;
    // Repeats count and dictionary words do not: the first case expects 3, all of them forms of
    // blog.
    EXPECT_EQ(s.occurrences(), static_cast<std::int64_t>(c.want.size())) << c.name;
  }
}

}  // namespace
}  // namespace neocand
