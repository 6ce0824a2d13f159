// The corpus record on real SQLite files: the rows a text's summary gives,
// their replacement, what is read back over the corpus, the views, and the
// databases that are refused.
#include "record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "corpus_families.h"
#include "corpus_summary.h"
#include "fatal.h"
#include "files.h"
#include "formations.h"
#include "test_util.h"

namespace neocand {
namespace {

using neocand_test::query;
using neocand_test::read_file;
using neocand_test::temp_dir;
using neocand_test::write_file;

// The context of the `nth` occurrence of `token` in `line`.
summary_context context(std::uint64_t line_number, const std::string& line, std::string_view token,
                        int nth = 0) {
  // Precondition: the token must occur in the line. find gives npos when it does not, and adding
  // the token's size to that wraps round, so the offsets would point at nothing in the line.
  std::size_t at = line.find(token);
  for (int k = 0; k < nth; ++k) at = line.find(token, at + 1);
  // The offsets count bytes in the line's own encoding, with the end one past the token: "neo" in
  // "um neo dois" gives 3 and 6. The line is copied into a shared string of its own, so the
  // context stays valid after the caller's string is gone.
  return summary_context{line_number, std::make_shared<const std::string>(line), at,
                         at + token.size()};
}

// Builds one summary entry by hand. The forms come as pairs but are stored in two parallel
// vectors, and the count is not passed in: it is the sum of the forms' counts, so two forms seen
// once each give 2. Nothing checks that the contexts match that count. Strings must be in the
// encoding of the summary that the entry goes into.
summary_entry entry(std::string candidate, std::vector<std::pair<std::string, std::uint64_t>> forms,
                    std::uint64_t capitalized, std::string near,
                    std::vector<summary_context> contexts) {
  summary_entry e;
  e.candidate = std::move(candidate);
  for (auto& [form, n] : forms) {
    e.forms.push_back(form);
    // Pushed in step with forms, since position k in one vector belongs to position k in the
    // other.
    e.form_counts.push_back(n);
    e.count += n;
  }
  e.capitalized = capitalized;
  e.near = std::move(near);
  e.contexts = std::move(contexts);
  return e;
}

// The facts that do not come from the summary. The size and the time of recording are fixed, so
// that a test can compare a whole row of texts, those columns included, with a literal.
text_facts facts(std::string path, std::string source, std::string date) {
  text_facts f;
  f.path = std::move(path);
  f.source = std::move(source);
  f.date = std::move(date);
  f.bytes = 100;
  f.recorded_at = "2025-01-01T10:00:00Z";
  return f;
}

// A Latin-1 text's summary: accented forms, a near entry, a line with a
// tab, a carriage return and double quotes.
text_summary latin1_summary() {
  // Latin-1 bytes: \xC2 is a capital A with circumflex, \xE2 in the next line the small one. The
  // tab and the final carriage return are there to show where blanks replace them and where they
  // are kept.
  const std::string first = "A ciberconversa de \xC2ngela\te \"entao\".\r";
  const std::string second = "\xE2ngela: ciberconversa!";
  text_summary s;
  s.encoding = text_encoding::latin1;
  s.lines = 3;
  // The entries add up to the totals expected in the texts row: 2 + 2 + 1 = 5 occurrences in 3
  // candidates.
  s.entries.push_back(
      entry("ciberconversa", {{"ciberconversa", 2}}, 0, "",
            {context(1, first, "ciberconversa"), context(3, second, "ciberconversa")}));
  s.entries.push_back(entry("\xE2ngela", {{"\xC2ngela", 1}, {"\xE2ngela", 1}}, 1, "",
                            {context(1, first, "\xC2ngela"), context(3, second, "\xE2ngela")}));
  // Set after the push because entry() has no parameter for it. It must come before the next
  // push_back, or back() would be another entry.
  s.entries.back().capitalized_inside = 1;
  // The near word is in Latin-1 as well, so the UTF-8 value expected from the database shows that
  // this column is converted too.
  s.entries.push_back(entry("entao", {{"entao", 1}}, 0, "ent\xE3o", {context(1, first, "entao")}));
  s.entries.back().kind = "typo";
  return s;
}

TEST(Record, RowsOfATextAreItsSummaryInUtf8) {
  temp_dir dir;
  std::string db = dir / "c.db";
  {
    // The braces destroy the record before the database is queried, so what the queries find is
    // what it left in the file.
    record r(db);
    r.add_text(facts("/corpus/jornal/a.txt", "jornal", "2025-01-01"), latin1_summary());
  }
  // After the size, 100, come 3 lines, the encoding's name, 5 occurrences and 3 candidates. The
  // version is taken from NEOCAND_VERSION so that a new release does not break the expected row.
  EXPECT_EQ(query(db, "SELECT * FROM texts"),
            "/corpus/jornal/a.txt|jornal|2025-01-01|100|3|Latin-1|5|3|2025-01-01T10:00:00Z|" +
                std::string(NEOCAND_VERSION) + "|0\n");
  // The first line as it is stored: in UTF-8, with the tab and the carriage return each turned
  // into a blank, hence the blank at its end. The contexts checked further down keep both
  // characters.
  const std::string first = "A ciberconversa de \xC3\x82ngela e \"entao\". ";
  // Rows come in byte order, so the candidate that begins with \xC3 sorts after "entao". Its two
  // forms and their counts are each joined with a blank in the same order, which is what lets "1
  // 1" be matched to the forms.
  EXPECT_EQ(
      query(db,
            "SELECT path, candidate, count, capitalized, capitalized_inside, code_like, "
            "foreign_word, forms, form_counts, near, kind, first_line_number, first_line "
            "FROM attestations ORDER BY candidate"),
      "/corpus/jornal/a.txt|ciberconversa|2|0|0|0|0|ciberconversa|2|||1|" + first +
          "\n"
          "/corpus/jornal/a.txt|entao|1|0|0|0|0|entao|1|ent\xC3\xA3o|typo|1|" +
          first +
          "\n"
          "/corpus/jornal/a.txt|\xC3\xA2ngela|2|1|1|0|0|\xC3\x82ngela \xC3\xA2ngela|1 1|||1|" +
          first + "\n");
  // Contexts keep the line's own bytes, tabs and carriage returns too.
  EXPECT_EQ(query(db,
                  "SELECT candidate, occurrence, line_number, before, form, after FROM contexts "
                  "ORDER BY 1, 2"),
            "ciberconversa|1|1|A |ciberconversa| de \xC3\x82ngela\te \"entao\".\r\n"
            "ciberconversa|2|3|\xC3\xA2ngela: |ciberconversa|!\n"
            "entao|1|1|A ciberconversa de \xC3\x82ngela\te \"|entao|\".\r\n"
            "\xC3\xA2ngela|1|1|A ciberconversa de |\xC3\x82ngela|\te \"entao\".\r\n"
            "\xC3\xA2ngela|2|3||\xC3\xA2ngela|: ciberconversa!\n");
  EXPECT_EQ(query(db, "PRAGMA integrity_check; PRAGMA foreign_key_check; PRAGMA journal_mode"),
            "ok\nwal\n");
}

TEST(Record, RecordingAPathAgainReplacesItsRows) {
  temp_dir dir;
  std::string db = dir / "c.db";
  // This record stays open through the queries below, which must therefore see its rows as soon as
  // add_text returns.
  record r(db);
  r.add_text(facts("/c/a.txt", "a", "2025-01-01"), latin1_summary());
  r.add_text(facts("/c/b.txt", "b", "2025-01-02"), latin1_summary());
  text_summary fewer;
  fewer.encoding = text_encoding::utf8;
  fewer.lines = 1;
  fewer.entries.push_back(entry("blog", {{"Blog", 1}}, 1, "", {context(1, "O Blog.", "Blog")}));
  // The same path with another source, date, encoding and fewer entries. Rows left from the first
  // recording would show as a count above 1 for a.txt, while b.txt must keep its own rows.
  r.add_text(facts("/c/a.txt", "outra", "2025-02-01"), fewer);
  EXPECT_EQ(query(db, "SELECT path, source, date, encoding, occurrences FROM texts ORDER BY path"),
            "/c/a.txt|outra|2025-02-01|UTF-8|1\n/c/b.txt|b|2025-01-02|Latin-1|5\n");
  for (const char* table : {"attestations", "contexts"}) {
    std::string sql =
        "SELECT path, count(*) FROM " + std::string(table) + " GROUP BY path ORDER BY path";
    // For b.txt the summary gives 3 attestations, one per entry, and 5 contexts, one per
    // occurrence: 2 + 2 + 1.
    EXPECT_EQ(query(db, sql),
              "/c/a.txt|1\n/c/b.txt|" + std::string(table[0] == 'a' ? "3" : "5") + "\n")
        << table;
  }
}

// Contexts are stored as JSON: every byte of a line comes back through the
// view, quotes, backslashes and control characters too.
TEST(Record, ContextsKeepEveryCharacter) {
  temp_dir dir;
  std::string db = dir / "c.db";
  // Holds JSON's own delimiters, control characters from both ends of their range, DEL, and
  // characters of two and four bytes. It must not hold a single quote, because the query below
  // puts it into an SQL literal unescaped.
  const std::string line = "a\"b\\c\x01\x1F\x7F neo \"]}[{,\t\xC3\xA9\xF0\x9F\x98\x80 fim";
  text_summary s;
  s.encoding = text_encoding::utf8;
  s.entries.push_back(entry("neo", {{"neo", 1}}, 0, "", {context(4, line, "neo")}));
  {
    record r(db);
    r.add_text(facts("/c/a", "a", "2025-01-01"), s);
  }
  // The comparison is made in SQL and prints 1 when the three parts, joined, equal the line, so
  // the raw control characters need not appear in the output.
  EXPECT_EQ(query(db, "SELECT line_number, before || form || after = " + std::string("'") + line +
                          "' FROM contexts"),
            "4|1\n");
  record r(db);
  // The same bytes must also come back through the program's own reader. The argument true asks
  // for the contexts; with false they are left empty.
  std::vector<corpus_candidate> all = r.candidates(true);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].contexts.size(), 1u);
  const corpus_context& c = all[0].contexts[0];
  EXPECT_EQ(c.line_number, 4u);
  EXPECT_EQ(c.before + c.form + c.after, line);
  EXPECT_EQ(c.form, "neo");
}

// A candidate keeps at most 50 contexts over the corpus: the first in each
// source, then the first of its latest text, then the others by date; a
// text recorded later takes the place of one that ranks after it.
TEST(Record, ContextsKeptPerCandidate) {
  temp_dir dir;
  std::string db = dir / "c.db";
  // Two occurrences of neo in each text.
  auto text_with = [](int n) {
    std::string line = "um neo " + std::to_string(n) + " neo";
    text_summary s;
    s.encoding = text_encoding::utf8;
    s.entries.push_back(entry("neo", {{"neo", 2}}, 0, "",
                              {context(1, line, "neo"), context(2, "e neo " + line, "neo")}));
    s.entries.back().count = 2;
    return s;
  };
  // Day 0 to 335 of 2025, in months of 28 days.
  auto date_of = [](int day) {
    // Two digits each for month and day, so that the order of the dates as text is their order in
    // time. Day 45, for example, is 1 + 45 / 28 = 2 and 1 + 45 % 28 = 18, that is 2025-02-18.
    auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return "2025-" + two(1 + day / 28) + "-" + two(1 + day % 28);
  };
  {
    record r(db);
    // 40 texts of jornal on days 10 to 49; blog's one text on day 45.
    for (int k = 10; k < 50; ++k) {
      // 40 texts with 2 contexts each, and 2 more from blog, make 82, well over the 50 that are
      // kept.
      r.add_text(facts("/c/j" + std::to_string(k), "jornal", date_of(k)), text_with(k));
    }
    r.add_text(facts("/c/b", "blog", date_of(45)), text_with(100));
    // The function passed does nothing, so the counts below show the work of add_text and of
    // while_locked itself.
    r.while_locked([] {});
  }
  const std::string count = "SELECT count(*) FROM contexts";
  EXPECT_EQ(query(db, count), "50\n");
  // Both sources' firsts, the latest text's, then the earliest others.
  const std::string kept =
      "SELECT (SELECT count(*) FROM contexts WHERE path = '/c/j10'), "
      "(SELECT count(*) FROM contexts WHERE path = '/c/b' AND occurrence = 1), "
      "(SELECT count(*) FROM contexts WHERE path = '/c/j49' AND occurrence = 1), "
      "(SELECT max(path) FROM contexts WHERE occurrence = 2)";
  // How the 50 are made up: the first of j10 (jornal's first), of b (blog's first) and of j49 (the
  // latest text) are 3. The 47 others by date are the second of j10 and both of j11 to j33, 1 + 23
  // * 2. So j33 is the last path with a second occurrence, and b's second is left out.
  EXPECT_EQ(query(db, kept), "2|1|1|/c/j33\n");
  {
    // A later text takes the latest's place; an earlier one an other's.
    record r(db);
    // Day 60 makes j60 the latest text, so j49 loses the place it had as the latest. By its date
    // alone it ranks behind the earlier texts and drops out.
    r.add_text(facts("/c/j60", "jornal", date_of(60)), text_with(60));
    // Day 5 makes j05 the first of jornal, and j10's first falls back among the others. The 47
    // others are then the second of j05, both of j10 and both of j11 to j32, 1 + 2 + 44, so j33
    // gives up its two places.
    r.add_text(facts("/c/j05", "jornal", date_of(5)), text_with(5));
    r.while_locked([] {});
  }
  EXPECT_EQ(query(db, count), "50\n");
  // The inner query sorts the rows before they are joined. That j49 is asked for and does not come
  // back is the proof that its context was removed.
  EXPECT_EQ(query(db,
                  "SELECT group_concat(path || ':' || occurrence, ' ') FROM (SELECT path, "
                  "occurrence FROM contexts WHERE path IN ('/c/j05', '/c/j49', '/c/j60', '/c/b') "
                  "ORDER BY path, occurrence)"),
            "/c/b:1 /c/j05:1 /c/j05:2 /c/j60:1\n");
  // The page reads the first of each text first, earlier texts first.
  record r(db);
  std::vector<corpus_candidate> all = r.candidates(true);
  ASSERT_EQ(all.size(), 1u);
  // corpus_max_contexts bounds what is read back for one candidate, a limit apart from the 50 rows
  // kept in the database.
  ASSERT_EQ(all[0].contexts.size(), corpus_max_contexts);
  EXPECT_EQ(all[0].contexts[0].path, "/c/j05");
  EXPECT_EQ(all[0].contexts[0].line_number, 1u);
  EXPECT_EQ(all[0].contexts[1].path, "/c/j10");
  EXPECT_EQ(all[0].contexts[1].line_number, 1u);
}

// A text begun and not committed is seen by its own record only, and is
// gone when that record is destroyed.
TEST(Record, ATextIsCommittedWholeOrNotAtAll) {
  temp_dir dir;
  std::string db = dir / "c.db";
  {
    record r(db);
    r.add_text(facts("/c/a.txt", "a", "2025-01-01"), latin1_summary());
  }
  {
    record r(db);
    // Starts the text and leaves it uncommitted. add_text, used above, needs no separate commit.
    r.begin_text(facts("/c/b.txt", "b", "2025-01-02"), latin1_summary());
    // The entry at the front will do, since both texts hold the same three candidates. Its 2 texts
    // show that the record reads its own uncommitted rows.
    EXPECT_EQ(r.candidates(false)[0].texts, 2u);
    // query() reads apart from this record, and gets an answer while the text is still open
    // because a database in WAL mode lets others read the last committed state during a write.
    EXPECT_EQ(query(db, "SELECT path FROM texts"), "/c/a.txt\n");
  }
  // Attestations are looked at as well as texts, so that rows left behind without their text would
  // show.
  EXPECT_EQ(query(db, "SELECT path FROM texts; SELECT DISTINCT path FROM attestations"),
            "/c/a.txt\n/c/a.txt\n");
  record r(db);
  r.begin_text(facts("/c/b.txt", "b", "2025-01-02"), latin1_summary());
  r.commit_text();
  EXPECT_EQ(query(db, "SELECT path FROM texts ORDER BY path"), "/c/a.txt\n/c/b.txt\n");
}

TEST(Record, ContextsAreCutAtCharacters) {
  const std::string a60(60, 'a');
  const std::string b90(90, 'b');
  const std::string e_utf8 = "\xC3\xA9";  // é
  std::string many_e;
  // 85 characters but 170 bytes in UTF-8. A cut at 80 characters therefore keeps 160 bytes, and a
  // cut that counted bytes would keep half as many characters.
  for (int k = 0; k < 85; ++k) many_e += e_utf8;
  struct cut_case {
    const char* name;
    text_encoding encoding;
    std::string line;
    std::string token;
    std::string before, form, after;  // in UTF-8
  };
  // Each side keeps at most 80 characters, and the blank next to the token is one of them: 79
  // letters and a blank. In the last two cases an emoji of four bytes is dropped whole as the 91st
  // character from the token, and kept whole as the 80th, although that side then has 83 bytes.
  const cut_case cases[] = {
      {"short sides", text_encoding::latin1, "um neo dois", "neo", "um ", "neo", " dois"},
      {"at the ends", text_encoding::latin1, "neo", "neo", "", "neo", ""},
      {"long sides", text_encoding::latin1, a60 + b90 + " neo " + b90, "neo",
       b90.substr(0, 79) + " ", "neo", " " + b90.substr(0, 79)},
      {"the start of the line", text_encoding::latin1, a60 + " neo", "neo", a60 + " ", "neo", ""},
      {"latin-1 characters", text_encoding::latin1, std::string(85, '\xE9') + "neo", "neo",
       many_e.substr(0, 160), "neo", ""},
      {"utf-8 characters, not bytes", text_encoding::utf8, many_e + "neo" + many_e, "neo",
       many_e.substr(0, 160), "neo", many_e.substr(0, 160)},
      {"a sequence of four bytes", text_encoding::utf8, "\xF0\x9F\x98\x80" + b90 + "neo", "neo",
       b90.substr(0, 80), "neo", ""},
      {"it stays whole", text_encoding::utf8, std::string(79, 'b') + "\xF0\x9F\x98\x80neo", "neo",
       std::string(79, 'b') + "\xF0\x9F\x98\x80", "neo", ""},
  };
  for (const cut_case& c : cases) {
    // The encoding says how to count characters in the line; the three parts come out in UTF-8
    // whichever it was.
    context_cut cut = cut_context(context(1, c.line, c.token), c.encoding);
    EXPECT_EQ(cut.before, c.before) << c.name;
    EXPECT_EQ(cut.form, c.form) << c.name;
    EXPECT_EQ(cut.after, c.after) << c.name;
  }
}

// The first line of a candidate is kept as a window around its first
// occurrence, cut back to whole words and marked where it is cut.
TEST(Record, FirstLineIsAWindowCutAtWords) {
  const std::string ell = "\xE2\x80\xA6";
  std::string words;  // 100 characters of words of four letters
  // Five characters a word, blank included, so that offset 20, where the 80 characters before the
  // token begin, is the start of a word.
  for (int k = 0; k < 20; ++k) words += "abcd ";
  const std::string b90(90, 'b');
  struct window_case {
    const char* name;
    text_encoding encoding;
    std::string line;
    std::string token;
    std::string window;  // in UTF-8
  };
  // The window reaches 80 characters to each side, then gives up a word it would split. In the
  // Latin-1 case the 80 before "neo" are 78 letters, a blank and an accented e; the letters are
  // part of a longer word, so they go with the blank and the e remains. A side with no blank to
  // fall back on is cut at 80.
  const window_case cases[] = {
      {"a short line whole", text_encoding::latin1, "um\tneo dois\r", "neo", "um neo dois "},
      {"cut at words on both sides", text_encoding::latin1, words + "neo " + words, "neo",
       ell + words.substr(20) + "neo " + words.substr(0, 79) + ell},
      {"a cut at a blank needs no move", text_encoding::latin1,
       std::string(21, 'x') + std::string(80, ' ') + "neo", "neo",
       ell + std::string(80, ' ') + "neo"},
      {"one long word cut where it is", text_encoding::latin1, b90 + "neo" + b90, "neo",
       ell + b90.substr(0, 80) + "neo" + b90.substr(0, 80) + ell},
      {"latin-1 in utf-8", text_encoding::latin1, std::string(85, 'a') + " \xE9neo", "neo",
       ell + "\xC3\xA9neo"},
      {"a word cut in part left out", text_encoding::utf8,
       "x " + std::string(40, 'a') + " \xC3\xA9\xC3\xA9 " + std::string(36, 'a') + " neo", "neo",
       ell + "\xC3\xA9\xC3\xA9 " + std::string(36, 'a') + " neo"},
  };
  for (const window_case& c : cases) {
    EXPECT_EQ(first_line_window(context(1, c.line, c.token), c.encoding), c.window) << c.name;
  }
}

// A modification time as the record's date: years 1 to 9999, in four
// digits, and no date outside them.
TEST(Record, UtcDatesOfModificationTimes) {
  // One second before 1970 must fall on the day before, so the division into days has to round
  // down and not towards zero. The limits are tried to the second on both sides, and the extremes
  // of the type must give no date rather than overflow on the way.
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "1970-01-01"},
      {-1, "1969-12-31"},
      {-62135596800, "0001-01-01"},
      {-62135596801, ""},
      {-30610224000, "1000-01-01"},
      {-31542652800, "0970-06-15"},
      {253402214400, "9999-12-31"},
      {253402300799, "9999-12-31"},
      {253402300800, ""},
      {std::numeric_limits<std::int64_t>::max(), ""},
      {std::numeric_limits<std::int64_t>::min(), ""},
  };
  for (const auto& [seconds, date] : cases) EXPECT_EQ(utc_date(seconds), date) << seconds;
}

TEST(Record, CalendarDates) {
  // Leap days by both rules that allow them: 2024 divides by 4, and 2000 is a century that divides
  // by 400.
  for (const char* good : {"2024-02-29", "2000-02-29", "2025-12-31", "0001-01-01"}) {
    EXPECT_TRUE(is_calendar_date(good)) << good;
  }
  // Days that do not exist, 1900 being a century without a leap day, then a year, month or day of
  // zero, then wrong shapes: a missing digit, other separators, a trailing blank, letters. The
  // whole string must be a date.
  for (const char* bad :
       {"2023-02-29", "1900-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "2024-01-00",
        "0000-01-01", "2024-1-01", "2024/01/01", "20240101", "2024-01-01 ", "", "yyyy-mm-dd"}) {
    EXPECT_FALSE(is_calendar_date(bad)) << bad;
  }
}

// Three sources over a year, each text with one line per candidate.
struct corpus_fixture {
  struct text {
    const char* path;
    const char* source;
    const char* date;
    std::vector<const char*> words;  // a candidate each; "Word" is capitalized
  };
  // Recorded in this order, which is not that of the dates: c1 of March comes after b2 of August.
  // First and last dates thus cannot be right by order of recording alone.
  std::vector<text> texts = {
      {"/c/a1", "A", "2024-01-10", {"alfa", "beta", "gama", "Nome"}},
      {"/c/a2", "A", "2024-02-01", {"gama", "Nome"}},
      {"/c/b1", "B", "2024-06-01", {"alfa", "Nome"}},
      {"/c/b2", "B", "2024-08-28", {"delta", "Nome"}},
      {"/c/c1", "C", "2024-03-01", {"delta"}},
      {"/c/b3", "B", "2024-12-01", {"beta"}},
      {"/c/c2", "C", "2024-12-20", {"delta", "Nome"}},
  };

  void record_into(record& r) const {
    for (const text& t : texts) {
      text_summary s;
      s.lines = t.words.size();
      std::uint64_t line = 0;
      for (const char* w : t.words) {
        std::string word = w;
        std::string folded = word;
        // Lowering the first byte is enough because the words here are ASCII with at most a
        // capital initial.
        folded[0] = static_cast<char>(std::tolower(folded[0]));
        bool capital = folded != word;
        // The path goes into the line so that a first line or a context read back shows which text
        // it came from.
        std::string text_line = std::string("linha de ") + t.path + ": " + word;
        // Texts of source C give no near word and the others give the candidate with an s. This
        // makes visible which text's near word the corpus takes: that of the latest one, as with
        // delta, whose latest text is c2 and whose near word is empty.
        s.entries.push_back(entry(folded, {{word, 1}}, capital ? 1 : 0,
                                  std::string(t.source) == "C" ? "" : folded + "s",
                                  {context(++line, text_line, word)}));
      }
      r.add_text(facts(t.path, t.source, t.date), s);
    }
  }
};

TEST(Record, ViewsOverThreeSourcesInAYear) {
  temp_dir dir;
  std::string db = dir / "c.db";
  {
    record r(db);
    corpus_fixture().record_into(r);
  }
  // A count is also the number of texts here, as each text holds a word once. The 1.0 for nome is
  // its share of capitalized occurrences, 5 of 5. Candidates with the same count are sorted by
  // name to keep the order fixed.
  EXPECT_EQ(query(db, "SELECT * FROM candidates ORDER BY count DESC, candidate"),
            // No families made yet, nor decisions: kind, family, formation
            // and decision are NULL.
            "nome|5|5|3|2024-01-10|2024-12-20|/c/a1||1.0|5|0|0|0|0|0|0|0|0|0|NULL|NULL|NULL|NULL\n"
            "delta|3|3|2|2024-03-01|2024-12-20|/c/c1||0.0|0|0|0|0|0|0|0|0|0|0|NULL|NULL|NULL|NULL\n"
            "alfa|2|2|2|2024-01-10|2024-06-01|/c/a1|alfas|0.0|0|0|0|0|0|0|0|0|0|0|NULL|NULL|NULL|"
            "NULL\n"
            "beta|2|2|2|2024-01-10|2024-12-01|/c/a1|betas|0.0|0|0|0|0|0|0|0|0|0|0|NULL|NULL|NULL|"
            "NULL\n"
            "gama|2|2|1|2024-01-10|2024-02-01|/c/a1|gamas|0.0|0|0|0|0|0|0|0|0|0|0|NULL|NULL|NULL|"
            "NULL\n");
  // What the program reads back is what the view says.
  std::string read_back;
  {
    record r(db);
    // The list is not sorted here, so the comparison also requires candidates() to use the view's
    // order, by falling count and then by name.
    for (const corpus_candidate& c : r.candidates(false)) {
      read_back += c.candidate + "|" + std::to_string(c.count) + "|" + std::to_string(c.texts) +
                   "|" + std::to_string(c.sources) + "|" + c.first_date + "|" + c.last_date + "|" +
                   c.first_path + "|" + c.near + "|" + std::to_string(c.capitalized) + "\n";
    }
  }
  EXPECT_EQ(read_back, query(db,
                             "SELECT candidate, count, texts, sources, first_date, last_date, "
                             "first_path, near, capitalized_count FROM candidates "
                             "ORDER BY count DESC, candidate"));
  // alfa is in B 143 days after A; beta only after 326; gama in one
  // source; delta in B 180 days after C (day 180 counts), and nome in all
  // three within 180 days except C, whose text came later.
  EXPECT_EQ(query(db,
                  "SELECT candidate, sources, sources_within_180_days FROM promising "
                  "ORDER BY candidate"),
            "alfa|2|2\ndelta|2|2\nnome|3|2\n");
}

TEST(Record, CandidatesOfTheCorpus) {
  temp_dir dir;
  record r(dir / "c.db");
  corpus_fixture().record_into(r);
  // One more text, in which delta has many occurrences and another form.
  text_summary s;
  s.encoding = text_encoding::utf8;
  std::vector<summary_context> many;
  for (int k = 0; k < 12; ++k) many.push_back(context(10 + k, "DELTA e delta", "DELTA"));
  s.entries.push_back(entry("delta", {{"DELTA", 12}}, 12, "deltas", many));
  r.add_text(facts("/c/z1", "C", "2024-05-01"), s);

  std::vector<corpus_candidate> all = r.candidates(true);
  ASSERT_EQ(all.size(), 5u);
  // delta had 3 occurrences and gains 12 from z1, so its 15 put it ahead of nome's 5.
  const corpus_candidate& delta = all[0];
  EXPECT_EQ(delta.candidate, "delta");
  EXPECT_EQ(delta.count, 15u);
  EXPECT_EQ(delta.forms, (std::vector<std::string>{"DELTA", "delta"}));
  EXPECT_EQ(delta.capitalized, 12u);
  EXPECT_EQ(delta.texts, 4u);
  EXPECT_EQ(delta.sources, 2u);
  EXPECT_EQ(delta.first_date, "2024-03-01");
  EXPECT_EQ(delta.last_date, "2024-12-20");
  // The earliest by date, though b2, with a later date, was recorded before c1.
  EXPECT_EQ(delta.first_path, "/c/c1");
  EXPECT_EQ(delta.first_line_number, 1u);
  EXPECT_EQ(delta.first_line, "linha de /c/c1: delta");
  EXPECT_EQ(delta.near, "");  // its latest text, c2, has none
  // Every text's first occurrence, by date, then the one text's others,
  // up to ten.
  std::vector<std::string> where;
  for (const corpus_context& c : delta.contexts) {
    where.push_back(c.path + ":" + std::to_string(c.line_number) + " " + c.source + " " + c.date +
                    " [" + c.before + "|" + c.form + "|" + c.after + "]");
  }
  EXPECT_EQ(where, (std::vector<std::string>{
                       "/c/c1:1 C 2024-03-01 [linha de /c/c1: |delta|]",
                       "/c/z1:10 C 2024-05-01 [|DELTA| e delta]",
                       "/c/b2:1 B 2024-08-28 [linha de /c/b2: |delta|]",
                       "/c/c2:1 C 2024-12-20 [linha de /c/c2: |delta|]",
                       "/c/z1:11 C 2024-05-01 [|DELTA| e delta]",
                       "/c/z1:12 C 2024-05-01 [|DELTA| e delta]",
                       "/c/z1:13 C 2024-05-01 [|DELTA| e delta]",
                       "/c/z1:14 C 2024-05-01 [|DELTA| e delta]",
                       "/c/z1:15 C 2024-05-01 [|DELTA| e delta]",
                       "/c/z1:16 C 2024-05-01 [|DELTA| e delta]",
                   }));
  std::vector<std::string> order;
  for (const corpus_candidate& c : all)
    order.push_back(c.candidate + " " + std::to_string(c.count));
  EXPECT_EQ(order, (std::vector<std::string>{"delta 15", "nome 5", "alfa 2", "beta 2", "gama 2"}));
  EXPECT_TRUE(r.candidates(false)[0].contexts.empty());
}

// The corpus summary of `candidates`, in families found against no word
// list (each its own).
std::string summary_of(std::vector<corpus_candidate> candidates) {
  // One empty list serves as every word list asked for here, so nothing in the output can come
  // from a dictionary.
  word_set none;
  shared_formations formations(none, none);
  // The families are made from the same vector that is rendered next, so the two must not be
  // changed apart from each other.
  corpus_families families = group_families(candidates, none, formations);
  return render_corpus_summary(candidates, families);
}

TEST(CorpusSummary, ColumnsAndQuoting) {
  corpus_candidate c;
  c.candidate = "joana";
  c.count = 3;
  c.forms = {"Joana", "joana"};
  c.capitalized = 3;
  c.capitalized_inside = 1;
  c.first_line = "Ele disse \"oi\" a Joana.";
  c.texts = 2;
  c.sources = 1;
  // One number for each text and, below, for each source. They must agree with texts and sources,
  // here 2 and 1.
  c.in_texts = {0, 1};
  c.in_sources = {0};
  c.first_date = "2025-01-01";
  c.last_date = "2025-02-01";
  c.first_path = "/c/\"aspas\".txt";
  c.first_line_number = 7;
  corpus_candidate d;
  d.candidate = "entao";
  d.count = 1;
  d.forms = {"entao"};
  d.near = "ent\xC3\xA3o";
  d.first_line = "entao";
  d.texts = 1;
  d.sources = 1;
  d.in_texts = {0};
  d.in_sources = {0};
  d.first_date = d.last_date = "2025-01-01";
  d.first_path = "/c/a.txt";
  d.first_line_number = 1;
  // Given in the opposite order to show that the rows are sorted by count. Neither candidate has a
  // kind set, so name and typo are worked out from the other fields. Fields with double quotes are
  // quoted whole with the quotes doubled, and the path gets its line number inside the quotes.
  EXPECT_EQ(summary_of({d, c}),
            "count\tfamily\tmembers\tforms\tcapitalized\tnear\tfirst_line\tkind\tformation\ttexts\t"
            "sources\tfirst_date\tlast_date\tfirst_text\n"
            "3\tjoana\tjoana\tJoana joana\t3\t\t\"Ele disse \"\"oi\"\" a Joana.\"\tname\t\t2\t1\t"
            "2025-01-01\t2025-02-01\t\"/c/\"\"aspas\"\".txt:7\"\n"
            "1\tentao\tentao\tentao\t0\tent\xC3\xA3o\tentao\ttypo\t\t1\t1\t2025-01-01\t2025-01-01\t"
            "/c/a.txt:1\n");
}

// A path with a tab and a line feed stays one field of one row, and the
// bytes of a path that are not UTF-8 (a record merged from elsewhere) are
// U+FFFD, so that the file is UTF-8 whatever the record holds.
TEST(CorpusSummary, PathsThatWouldSplitRowsOrAreNotUtf8) {
  corpus_candidate c;
  c.candidate = "blog";
  c.count = 1;
  c.forms = {"blog"};
  c.first_line = "O blog.";
  c.texts = c.sources = 1;
  c.in_texts = c.in_sources = {0};
  c.first_date = c.last_date = "2025-01-01";
  c.first_line_number = 2;
  // A tab, line feed or carriage return is kept and the field quoted. In the fourth path \xE9 and
  // \xC3 each lack the bytes that should follow and become one U+FFFD each, and the three bytes of
  // an unfinished sequence of four become a single one. The last path is valid and passes
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/c/a\tb.txt", "\"/c/a\tb.txt:2\""},
      {"/c/a\n9999\tforjada.txt", "\"/c/a\n9999\tforjada.txt:2\""},
      {"/c/a\r.txt", "\"/c/a\r.txt:2\""},
      {"/c/\xE9\xC3(\xF0\x9F\x98.txt", "/c/\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD.txt:2"},
      {"/c/\xC3\xA9\xF0\x9F\x98\x80.txt", "/c/\xC3\xA9\xF0\x9F\x98\x80.txt:2"},
  };
  for (const auto& [path, field] : cases) {
    c.first_path = path;
    EXPECT_EQ(summary_of({c}),
              "count\tfamily\tmembers\tforms\tcapitalized\tnear\tfirst_line\tkind\tformation\t"
              "texts\tsources\tfirst_date\tlast_date\tfirst_text\n"
              "1\tblog\tblog\tblog\t0\t\tO blog.\t\t\t1\t1\t2025-01-01\t2025-01-01\t" +
                  field + "\n")
        << path;
  }
}

TEST(CorpusSummary, ReplacesTheFileAndALeftoverTemporary) {
  temp_dir dir;
  write_file(dir / "s.tsv", "old\n");
  write_file(dir / "elsewhere", "kept\n");
  // A leftover in the temporary's place, even a link, goes by its name.
  ASSERT_EQ(neocand_test::run_in(dir, "ln -s elsewhere s.tsvtmp").status, 0);
  // Were the text written through the leftover link, it would end up in "elsewhere"; that file's
  // content is checked below for this reason.
  replace_file(dir / "s.tsv", dir / "s.tsvtmp", "new\n");
  EXPECT_EQ(read_file(dir / "s.tsv"), "new\n");
  EXPECT_EQ(read_file(dir / "elsewhere"), "kept\n");
  EXPECT_FALSE(neocand_test::exists(dir / "s.tsvtmp"));
}

// What opening the database at `path` ends with: "message|reason", or
// "opened".
std::string open_outcome(const std::string& path) {
  try {
    // Opening happens in the constructor, and an open that succeeds is closed again on return.
    // Errors other than fatal_error are not caught and fail the test.
    record r(path);
    return "opened";
  } catch (const fatal_error& e) {
    return std::string(e.what()) + "|" + e.reason();
  }
}

TEST(Record, DatabasesThatAreRefused) {
  temp_dir dir;
  write_file(dir / "text.db", "not a database at all, but long enough to be read as one..\n");
  // A valid SQLite file with a table of its own, so the refusal has to come from what it holds and
  // not from its format.
  ASSERT_EQ(query(dir / "other.db", "CREATE TABLE notes (x); INSERT INTO notes VALUES (1)"), "");
  { record r(dir / "v9.db"); }
  // A real record in everything but its version number, so the version is the one reason left to
  // refuse it.
  ASSERT_EQ(query(dir / "v9.db", "PRAGMA user_version = 9"), "");
  // The link leads to a database that would be refused for its version. The message expected
  // speaks of the link, so that check has to come first.
  ASSERT_EQ(neocand_test::run_in(dir, "mkdir dir.db && ln -s v9.db link.db").status, 0);
  struct refusal {
    std::string name;
    std::string outcome;
  };
  // D stands for the temporary directory, whose name is not known until the test runs.
  const refusal cases[] = {
      {"text.db",
       "\tERROR: can not open file D/text.db\n|neocand: D/text.db: file is not a "
       "database\n"},
      {"other.db",
       "\tERROR: can not open file D/other.db\n|neocand: D/other.db: not a neocand "
       "record\n"},
      {"v9.db",
       "\tERROR: can not open file D/v9.db\n|neocand: D/v9.db: a neocand record of "
       "version 9, which this neocand (version " NEOCAND_VERSION
       ") does not write: it writes version 3\n"},
      {"dir.db", "\tERROR: can not open file D/dir.db\n|neocand: D/dir.db: Is a directory\n"},
      {"link.db",
       "\tERROR: can not open file D/link.db\n|neocand: D/link.db: a symbolic link (the record "
       "is opened only under its own name)\n"},
      {"missing/c.db",
       "\tERROR: can not open file D/missing/c.db\n|neocand: D/missing/c.db: No such file or "
       "directory\n"},
  };
  for (const refusal& c : cases) {
    std::string outcome = open_outcome(dir / c.name);
    std::string expected = c.outcome;
    // Puts the directory's path in place of each D. The step by the length of that path passes
    // over what was just inserted, so a "D/" within the path itself is not replaced again.
    for (std::size_t at = 0; (at = expected.find("D/", at)) != std::string::npos;
         at += dir.path().size()) {
      expected.replace(at, 1, dir.path());
    }
    EXPECT_EQ(outcome, expected) << c.name;
  }
  // Another program's database is left as it was.
  EXPECT_EQ(query(dir / "other.db", "SELECT * FROM notes; PRAGMA journal_mode"), "1\ndelete\n");
  EXPECT_EQ(read_file(dir / "text.db"),
            "not a database at all, but long enough to be read as one..\n");
}

}  // namespace
}  // namespace neocand
