// neocand --corpus NAME --decisions FILE end to end: a small corpus
// recorded by the built binary, the review page's decisions.tsv recorded
// into it, the table, the views and the page read back from the real
// files.
#include "decisions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

// The header decides how many fields a line below it must have: five with a reviewer, four
// without. The order of the names is also the order of the fields in the test data.
const std::string header5 = "candidate\tdecision\tnote\tdecided_at\treviewer\n";
const std::string header4 = "candidate\tdecision\tnote\tdecided_at\n";

// Gives the whole console text of a successful decisions run on the corpus press, whose name is
// fixed here, so it fits no other corpus. The counts go in as text: console_of("3", "0") ends with
// "3 decisions recorded (0 already there)".
std::string console_of(const std::string& recorded, const std::string& already) {
  return "initializing variables\nrecording decisions press.db\nfinalizing variables\ndone!\n\n" +
         recorded + " decisions recorded (" + already + " already there)\n";
}

// Three texts of three sources: live in all three, podcast and app in two,
// and the family resetar of resetou and resetando in two. The texts of
// folha keep their reports; the others are recorded only.
void record_corpus(const temp_dir& dir) {
  // A failed ASSERT returns from the function it stands in without a value, so this helper has to
  // return void.
  ASSERT_EQ(run_in(dir, "mkdir folha blog publico").status, 0);
  // With these words known, a.txt leaves podcast, resetou and live, b.txt leaves live, podcast,
  // resetando and app, and c.txt leaves live and app. The view tests rest on this: a word added
  // here or a text changed below alters their candidates and source counts.
  write_file(dir / "w", "o\na\ne\nnova\ndo\n");
  write_file(dir / "folha/a.txt", "O podcast resetou a live.\n");
  write_file(dir / "blog/b.txt", "A live e o podcast resetando o app.\n");
  write_file(dir / "publico/c.txt", "Nova live do app.\n");
  struct text {
    const char* path;
    const char* date;
    // True for the one text whose .new and .html files a test compares later; false adds
    // --record-only.
    bool reports;
  };
  // The dates span 64 days, from 10 January to 15 March, so all three sources fall within the 180
  // days that the view promising counts over.
  for (const text& t :
       {text{"folha/a.txt", "2025-01-10", true}, text{"blog/b.txt", "2025-02-03", false},
        text{"publico/c.txt", "2025-03-15", false}}) {
    auto r = t.reports ? run_neocand(dir, {"--corpus", "press", "--date", t.date, t.path, "w"})
                       : run_neocand(dir, {"--corpus", "press", "--date", t.date, "--record-only",
                                           t.path, "w"});
    ASSERT_EQ(r.status, 0) << r.errors;
  }
}

// The order by subject, reviewer and time makes the rows come out the same whatever order they
// were recorded in, so a test can compare the result as one string. The columns are printed with
// "|" between them.
const char* const all_decisions =
    "SELECT subject, decision, note, reviewer, decided_at FROM decisions "
    "ORDER BY subject, reviewer, decided_at";

TEST(Decisions, RecordedOnceAndTheSummaryAndPageRewritten) {
  temp_dir dir;
  record_corpus(dir);
  // Kept to show at the end of the test that recorded decisions leave a text's own reports alone.
  std::string reports = read_file(dir / "folha/a.txt.new") + read_file(dir / "folha/a.txt.html");
  std::string summary = read_file(dir / "press.summary.tsv");
  // Both files are overwritten with a marker, so finding the real contents afterwards proves that
  // the decisions run wrote them anew and did not just leave them in place.
  write_file(dir / "press.summary.tsv", "old");
  write_file(dir / "press.review.html", "old");
  // A note with a tab and a line feed, quoted as the page writes it; a time
  // with an offset, kept in UTC.
  write_file(dir / "d.tsv", header5 +
                                "live\tneologism\t\"seen \"\"everywhere\"\"\tnow\nand then\"\t"
                                "2026-03-01T10:00:00Z\tana\n"
                                "resetar\tnot-new\t\t2026-03-01T13:00:00+02:00\tbeto\n"
                                "\n"
                                "podcast\tnot new\t\t2026-03-02T10:00:00.250Z\tana\n");
  auto r = run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"});
  EXPECT_EQ(r.status, 0);
  // The file has five lines after the header's if the quoted line feed and the blank line are
  // counted, yet three decisions: the quoted note stays one field and the blank line is passed
  // over without an error.
  EXPECT_EQ(r.console, console_of("3", "0"));
  EXPECT_EQ(r.errors, "");
  // What is stored is the normal form of what was given: doubled quotes become single, "not new"
  // becomes "not-new", 13:00 at +02:00 becomes 11:00Z, and the .250 of a second is dropped. The
  // rows are in order of subject, not of the file.
  const std::string rows =
      "live|neologism|seen \"everywhere\"\tnow\nand then|ana|2026-03-01T10:00:00Z\n"
      "podcast|not-new||ana|2026-03-02T10:00:00Z\n"
      "resetar|not-new||beto|2026-03-01T11:00:00Z\n";
  EXPECT_EQ(query(dir / "press.db", all_decisions), rows);
  // The summary is made again, the same as before: decisions change no
  // count. The page holds the record's decisions of each family.
  EXPECT_EQ(read_file(dir / "press.summary.tsv"), summary);
  std::string page = read_file(dir / "press.review.html");
  // Each decision is an array of reviewer, decision, note and time in the page's data. The note's
  // quotes, tab and line feed must be escaped there, or the string would break.
  EXPECT_NE(page.find("[[\"ana\",\"neologism\",\"seen \\\"everywhere\\\"\\tnow\\nand then\","
                      "\"2026-03-01T10:00:00Z\"]]"),
            std::string::npos);
  EXPECT_NE(page.find("[[\"beto\",\"not-new\",\"\",\"2026-03-01T11:00:00Z\"]]"), std::string::npos);

  // The same file again adds nothing.
  r = run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"});
  EXPECT_EQ(r.status, 0);
  // Recording is repeatable: the three lines are compared in their normal form with the rows in
  // the table, counted as already there, and the table stays as it was.
  EXPECT_EQ(r.console, console_of("0", "3"));
  EXPECT_EQ(query(dir / "press.db", all_decisions), rows);

  // A text's reports are what they were.
  r = run_neocand(dir, {"--corpus", "press", "--date", "2025-01-10", "folha/a.txt", "w"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir / "folha/a.txt.new") + read_file(dir / "folha/a.txt.html"), reports);
}

TEST(Decisions, AFourColumnFileOnStandardInput) {
  temp_dir dir;
  record_corpus(dir);
  // The data lines end in a carriage return and line feed while the header ends in a line feed
  // alone; both endings are accepted in one file. The app line lacks its time.
  write_file(dir / "d.tsv",
             header4 + "app\ttypo\tapp\r\n" + "live\tname\t\t2026-03-01T10:00:00Z\r\n");
  // Not yet: the first line has three fields.
  auto r = run_in(dir, "$NEOCAND --corpus press --decisions - w < d.tsv");
  // The live line is good, but one bad line refuses the whole input. The later count of 2 recorded
  // and 0 already there confirms that it was not kept from this attempt.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "neocand: standard input:2: 3 fields instead of 4\n"
            "neocand: standard input: 1 line cannot be read; nothing is recorded\n");
  write_file(dir / "d.tsv", header4 + "app\ttypo\tapp\t2026-03-01T09:00:00Z\r\n" +
                                "live\tname\t\t2026-03-01T10:00:00Z\r\n");
  r = run_in(dir, "$NEOCAND --corpus press --decisions - w < d.tsv");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.console, console_of("2", "0"));
  // Without a reviewer column the reviewer is stored as empty text, hence the two bars in a row
  // before the time. The carriage return is not part of the time.
  EXPECT_EQ(query(dir / "press.db", all_decisions),
            "app|typo|app||2026-03-01T09:00:00Z\n"
            "live|name|||2026-03-01T10:00:00Z\n");
}

TEST(Decisions, AFileWithABadLineIsRefusedWhole) {
  struct bad {
    std::string line;
    // The reason alone; the test puts the file name and line number in front of it.
    std::string why;
  };
  // The cases go from the number of fields to their contents and then to encoding and quoting.
  // Decision words are matched by case, so "Neologism" is unknown. A time needs a real day, an
  // hour below 24, a "T" and a zone: 30 February and a time without "Z" are both refused.
  const std::vector<bad> cases = {
      {"live\tneologism\t\t2026-03-01T10:00:00Z", "4 fields instead of 5"},
      {"live\tneologism\t\t2026-03-01T10:00:00Z\tana\textra", "6 fields instead of 5"},
      {"live\tmaybe\t\t2026-03-01T10:00:00Z\tana", "unknown decision \"maybe\""},
      {"live\tNeologism\t\t2026-03-01T10:00:00Z\tana", "unknown decision \"Neologism\""},
      {"\tneologism\t\t2026-03-01T10:00:00Z\tana", "no candidate"},
      {"live\tneologism\t\t2026-03-01\tana",
       "decided_at \"2026-03-01\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"live\tneologism\t\t2026-02-30T10:00:00Z\tana",
       "decided_at \"2026-02-30T10:00:00Z\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"live\tneologism\t\t2026-03-01T24:00:00Z\tana",
       "decided_at \"2026-03-01T24:00:00Z\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"live\tneologism\t\t2026-03-01T10:00:00\tana",
       "decided_at \"2026-03-01T10:00:00\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"live\tneologism\t\t2026-03-01 10:00:00Z\tana",
       "decided_at \"2026-03-01 10:00:00Z\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"live\tneologism\t\xE9\t2026-03-01T10:00:00Z\tana", "not valid UTF-8"},
      {"live\tneologism\t\"open\t2026-03-01T10:00:00Z\tana", "a quoted field does not end"},
      {"live\tneologism\t\"a\"b\t2026-03-01T10:00:00Z\tana", "text after a quoted field"},
  };
  temp_dir dir;
  record_corpus(dir);
  const std::string good = "app\tneologism\t\t2026-03-01T09:00:00Z\tana\n";
  for (const bad& c : cases) {
    write_file(dir / "d.tsv", header5 + good + c.line + "\n" + good);
    auto r = run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"});
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.console,
              "initializing variables\nrecording decisions press.db\tERROR: can not read file "
              "d.tsv\n")
        << c.line;
    EXPECT_EQ(r.errors, "neocand: d.tsv:3: " + c.why +
                            "\nneocand: d.tsv: 1 line cannot be read; nothing is recorded\n")
        << c.line;
    // The cases share one corpus, so the table has to be empty after each of them for the next
    // check to mean anything.
    EXPECT_EQ(query(dir / "press.db", "SELECT count(*) FROM decisions"), "0\n") << c.line;
  }
  // Every bad line is named, after a quoted line that spans two.
  write_file(dir / "d.tsv",
             header5 + "live\tneologism\t\"two\nlines\"\t2026-03-01T10:00:00Z\tana\n" +
                 "live\tok\t\t2026-03-01T10:00:00Z\tana\n" + good + "app\tneologism\t\t\tana\n");
  auto r = run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"});
  EXPECT_EQ(r.status, 1);
  // Line numbers count lines of the file, not decisions: the header is 1, the quoted note takes 2
  // and 3, "ok" is on 4, the good line on 5 and the empty time on 6.
  EXPECT_EQ(r.errors,
            "neocand: d.tsv:4: unknown decision \"ok\"\n"
            "neocand: d.tsv:6: decided_at \"\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)\n"
            "neocand: d.tsv: 2 lines cannot be read; nothing is recorded\n");
  // A file that is not a decisions.tsv at all, and one that is missing.
  write_file(dir / "d.tsv", "live\tneologism\n");
  r = run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "neocand: d.tsv:1: not the header \"candidate decision note decided_at reviewer\" "
            "(tab-separated)\n"
            "neocand: d.tsv: 1 line cannot be read; nothing is recorded\n");
  r = run_neocand(dir, {"--corpus", "press", "--decisions", "missing.tsv", "w"});
  EXPECT_EQ(r.status, 1);
  // A missing file ends in "can not open file", while one that opens but has bad lines ends in
  // "can not read file".
  EXPECT_EQ(r.console,
            "initializing variables\nrecording decisions press.db\tERROR: can not open file "
            "missing.tsv\n");
  EXPECT_EQ(query(dir / "press.db", "SELECT count(*) FROM decisions"), "0\n");
}

TEST(Decisions, UsageErrors) {
  temp_dir dir;
  struct usage {
    std::vector<std::string> args;
    std::string why;
  };
  // In the last case --decisions also lacks its --corpus, but the complaint about --merge-records
  // comes first, so the order of these checks is part of what is tested.
  const std::vector<usage> cases = {
      {{"--decisions", "d.tsv", "w"}, "neocand: --decisions needs --corpus\n"},
      {{"--corpus", "press", "--decisions"}, "neocand: --decisions needs the file of decisions\n"},
      {{"--corpus", "press", "--summary", "--decisions", "d.tsv"},
       "neocand: --decisions goes with --corpus, --hunspell, --foreign and word lists only\n"},
      {{"--corpus", "press", "--files-from", "l", "--decisions", "d.tsv"},
       "neocand: --decisions goes with --corpus, --hunspell, --foreign and word lists only\n"},
      {{"--decisions", "d.tsv", "--merge-records", "a.db", "b.db"},
       "neocand: --merge-records goes alone\n"},
  };
  for (const usage& u : cases) {
    std::string command = "$NEOCAND";
    for (const std::string& a : u.args) command += " " + neocand_test::shell_quote(a);
    auto r = run_in(dir, command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.errors, u.why) << command;
    // The directory is empty and stays so: wrong options are refused before a record is created,
    // and before the absence of d.tsv or the word list can be reported.
    EXPECT_FALSE(neocand_test::exists(dir / "press.db")) << command;
  }
}

TEST(Decisions, TheViewsTellEachFamilysDecision) {
  temp_dir dir;
  record_corpus(dir);
  // live: ana and beto agree, beto on its head by another spelling of the
  // same family. resetar: ana on a member, beto on its head, and they
  // differ. podcast: ana changed her mind, and her latest counts. app: no
  // decision.
  write_file(dir / "d.tsv", header5 +
                                "live\tneologism\t\t2026-03-01T10:00:00Z\tana\n"
                                "live\tneologism\tok\t2026-03-01T11:00:00Z\tbeto\n"
                                "resetando\tneologism\t\t2026-03-01T10:00:00Z\tana\n"
                                "resetar\tnot-new\t\t2026-03-01T11:00:00Z\tbeto\n"
                                "podcast\tneologism\t\t2026-03-01T09:00:00Z\tana\n"
                                "podcast\tnot-new\t\t2026-03-02T09:00:00Z\tana\n");
  ASSERT_EQ(run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv", "w"}).status, 0);
  const std::string db = dir / "press.db";
  // A decision on any member or on the head counts for the whole family: nobody decided resetou,
  // yet it is disputed because ana chose neologism on resetando and beto not-new on resetar. With
  // no decision at all, the column is NULL.
  EXPECT_EQ(
      query(db, "SELECT candidate, kind, family, formation, decision FROM candidates ORDER BY 1"),
      "app|fragment|app||NULL\n"
      "live||live||neologism\n"
      "podcast||podcast||not-new\n"
      "resetando||resetar||disputed\n"
      "resetou||resetar||disputed\n");
  // podcast, in two sources within 180 days, is left out as not new, and
  // app as a fragment (a short word that ends each sentence it is in).
  EXPECT_EQ(query(db,
                  "SELECT candidate, sources_within_180_days, decision FROM promising "
                  "ORDER BY 1"),
            "live|3|neologism\n");
  // ana decides podcast a neologism again; beto finds live a name: the
  // families' decisions follow, and the page's data has each reviewer's
  // latest.
  write_file(dir / "d2.tsv", header5 +
                                 "podcast\tneologism\t\t2026-03-03T09:00:00Z\tana\n"
                                 "live\tname\t\t2026-03-03T09:00:00Z\tbeto\n");
  ASSERT_EQ(run_neocand(dir, {"--corpus", "press", "--decisions", "d2.tsv", "w"}).status, 0);
  // Only the newer decisions matter: ana's of 3 March replaces her not-new of the 2nd and brings
  // podcast back. A disputed family such as live stays in the view, unlike one decided not new.
  EXPECT_EQ(query(db, "SELECT candidate, decision FROM promising ORDER BY 1"),
            "live|disputed\n"
            "podcast|neologism\n");
  std::string page = read_file(dir / "press.review.html");
  // The brackets at both ends are part of the search, so the list must hold these two entries and
  // no more; beto's earlier neologism on live, with its note "ok", may not be there.
  EXPECT_NE(page.find("[[\"ana\",\"neologism\",\"\",\"2026-03-01T10:00:00Z\"],"
                      "[\"beto\",\"name\",\"\",\"2026-03-03T09:00:00Z\"]]"),
            std::string::npos);
  EXPECT_NE(page.find("[[\"ana\",\"neologism\",\"\",\"2026-03-01T10:00:00Z\"],"
                      "[\"beto\",\"not-new\",\"\",\"2026-03-01T11:00:00Z\"]]"),
            std::string::npos);
}

TEST(Decisions, AMergeKeepsEachDecisionOnce) {
  temp_dir dir;
  record_corpus(dir);
  ASSERT_EQ(run_in(dir, "mkdir other && cp folha/a.txt other/").status, 0);
  // A second record in its own directory, made from a copy of one text, so that the merge has two
  // databases with decisions to join.
  auto r = run_neocand(dir, {"--corpus", "other/press", "--record-only", "other/a.txt", "w"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string shared = "live\tneologism\t\t2026-03-01T10:00:00Z\tana\n";
  write_file(dir / "d.tsv", header5 + shared + "app\ttypo\t\t2026-03-01T10:00:00Z\tana\n");
  // The first line is the same in both files and must survive once. The second has the same
  // subject and time but another reviewer, so it is a decision of its own.
  write_file(dir / "e.tsv", header5 + shared + "live\tnot-new\t\t2026-03-01T10:00:00Z\tbeto\n");
  // The word lists are optional when decisions are recorded; these two runs do without.
  ASSERT_EQ(run_neocand(dir, {"--corpus", "press", "--decisions", "d.tsv"}).status, 0);
  ASSERT_EQ(run_neocand(dir, {"--corpus", "other/press", "--decisions", "e.tsv"}).status, 0);
  r = run_neocand(dir, {"--merge-records", "press.db", "other/press.db"});
  EXPECT_EQ(r.status, 0) << r.errors;
  // The merge adds to the first record named, press.db: four decisions went in, two in each
  // record, and three come out.
  EXPECT_EQ(query(dir / "press.db", all_decisions),
            "app|typo||ana|2026-03-01T10:00:00Z\n"
            "live|neologism||ana|2026-03-01T10:00:00Z\n"
            "live|not-new||beto|2026-03-01T10:00:00Z\n");
}

// Calls the conversion directly, without the binary, to cover the edges of the calendar; an empty
// result means that the time is refused.
TEST(Decisions, TimesReadAsUtc) {
  struct time_case {
    const char* given;
    const char* utc;
  };
  // An offset is subtracted: 01:30 at +02:00 falls back to 23:30 on the day before, and 23:30 at
  // -01:00 moves on to 29 February in the leap year 2024. Fractions are cut, not rounded, so .999
  // stays in its second. The time in 9999 is refused because in UTC it would need a five-digit
  // year; the rest break the form or a range, such as a one-digit offset hour or a dot without
  // digits.
  for (const time_case& t : {
           time_case{"2026-03-01T10:00:00Z", "2026-03-01T10:00:00Z"},
           time_case{"2026-03-01T10:00:00.999Z", "2026-03-01T10:00:00Z"},
           time_case{"2026-03-01T01:30:00+02:00", "2026-02-28T23:30:00Z"},
           time_case{"2024-02-28T23:30:00-01:00", "2024-02-29T00:30:00Z"},
           time_case{"2025-12-31T23:59:59-00:01", "2026-01-01T00:00:59Z"},
           time_case{"9999-12-31T23:00:00-02:00", ""},
           time_case{"2026-03-01T10:00:00+2:00", ""},
           time_case{"2026-03-01T10:00:00.Z", ""},
           time_case{"2026-03-01T10:60:00Z", ""},
           time_case{"2026-13-01T10:00:00Z", ""},
       }) {
    EXPECT_EQ(neocand::utc_time_of(t.given), t.utc) << t.given;
  }
}

}  // namespace
