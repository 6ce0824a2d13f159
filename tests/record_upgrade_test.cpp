// A record of version 1 upgraded in place, end to end as a user meets it:
// a record made here with version 1's schema and rows of its shape, then
// runs of the built binary (a corpus run, runs at once, a run killed
// midway, a merge) that open it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "test_util.h"

namespace neocand {
// Version 1's schema, and the upgrade to version 2, as the binary keeps
// them (src/record/upgrades).
extern const std::string_view record_version_1_sql;
extern const std::string_view record_to_version_2_sql;
}  // namespace neocand

namespace {

using neocand_test::child;
using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::run_neocand;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string upgraded_note = "neocand: c.db: upgraded from version 1 to 3\n";

// A record of version 1 at `db`, in WAL mode as runs leave it, holding one
// text, /old/t of 2024-01-01, with the rows version 1 wrote for it: ABNT
// twice at the start of a sentence, analizar once.
void make_version_1_record(const std::string& db) {
  ASSERT_EQ(query(db, std::string(neocand::record_version_1_sql)), "");
  ASSERT_EQ(query(db, "PRAGMA journal_mode = WAL"), "wal\n");
  ASSERT_EQ(query(db,
                  "INSERT INTO texts VALUES ('/old/t', 'old', '2024-01-01', 40, 2, 'UTF-8', 3, "
                  "2, '2024-01-02T08:00:00Z', '0.9'); "
                  "INSERT INTO attestations (path, candidate, count, capitalized, "
                  "capitalized_inside, code_like, foreign_word, forms, form_counts, near, kind, "
                  "first_line_number, first_line, contexts) VALUES "
                  "('/old/t', 'abnt', 2, 2, 0, 0, 0, 'ABNT', '2', '', '', 1, 'ABNT disse.', "
                  "'[[1,\"\",\"ABNT\",\" disse.\"]]'), "
                  "('/old/t', 'analizar', 1, 0, 0, 0, 0, 'analizar', '1', 'analisar', '', 2, "
                  "'ABNT quer analizar.', '[[2,\"ABNT quer \",\"analizar\",\".\"]]')"),
            "");
  ASSERT_EQ(query(db, "PRAGMA user_version"), "1\n");
}

// A text and a dictionary whose candidates are of the kinds that version 1
// could not give over a corpus: ABNT a name by its capitals alone, and
// analizar a typo by its respelling alone.
void write_text_and_dictionary(const temp_dir& dir, const std::string& text = "t") {
  write_file(dir / text, "ABNT disse.\nABNT quer analizar.\n");
  write_file(dir / "d", "disse\nquer\nanalisar\n");
}

// The first run that opens a record of version 1 upgrades it, notes it
// once, and records its text beside the old one's rows, which keep NULL
// where version 1 had no column; the kinds over the corpus count those as
// none. The next run finds it of version 3, with record.sql's schema
// exactly (or it would refuse it).
TEST(RecordUpgrade, AVersion1RecordIsUpgradedByTheRunThatWritesIt) {
  temp_dir dir;
  make_version_1_record(dir / "c.db");
  write_text_and_dictionary(dir);
  auto r = run_neocand(dir, {"--corpus", "c", "--date", "2025-01-01", "t", "d"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, upgraded_note);
  EXPECT_EQ(query(dir / "c.db", "PRAGMA user_version"), "3\n");
  std::string t = std::filesystem::canonical(dir / "t").string();
  EXPECT_EQ(query(dir / "c.db",
                  "SELECT path, candidate, count, in_capitals, respelled FROM attestations "
                  "ORDER BY path, candidate"),
            "/old/t|abnt|2|NULL|NULL\n"
            "/old/t|analizar|1|NULL|NULL\n" +
                t + "|abnt|2|2|0\n" + t + "|analizar|1|0|1\n");
  EXPECT_EQ(query(dir / "c.db",
                  "SELECT candidate, count, texts, in_capitals, respelled FROM candidates "
                  "ORDER BY candidate"),
            "abnt|4|2|2|0\nanalizar|2|2|0|1\n");
  // The old text's contexts, from its attestations' JSON, beside the new's.
  EXPECT_EQ(query(dir / "c.db",
                  "SELECT path, candidate, occurrence, line_number, before, form, after FROM "
                  "contexts WHERE path = '/old/t' ORDER BY candidate"),
            "/old/t|abnt|1|1||ABNT| disse.\n/old/t|analizar|1|2|ABNT quer |analizar|.\n");
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM contexts"), "5\n");
  // ABNT is in capitals in half of its occurrences, those of the new text.
  std::string summary = read_file(dir / "c.summary.tsv");
  EXPECT_NE(summary.find("4\tabnt\tabnt\tABNT\t4\t\tABNT disse.\tname\t\t2\t2\t2024-01-01\t"
                         "2025-01-01\t/old/t:1\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(
      summary.find(
          "2\tanalizar\tanalizar\tanalizar\t0\tanalisar\tABNT quer analizar.\ttypo\t\t2\t2\t"),
      std::string::npos)
      << summary;

  write_file(dir / "u", "Um vlog.\n");
  auto again = run_neocand(dir, {"--corpus", "c", "u", "d"});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.errors, "");
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "3\n");
}

// A record that says it is of version 1 is checked against version 1's
// schema before it is upgraded: one that is not is refused and left as it
// was, of version 1.
TEST(RecordUpgrade, AVersion1RecordOfAnotherSchemaIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"a trigger", "CREATE TRIGGER x AFTER INSERT ON texts BEGIN SELECT 1; END"},
      {"version 2's columns already", "ALTER TABLE attestations ADD COLUMN in_capitals INTEGER"},
      {"a view of neocand's made another",
       "DROP VIEW promising; CREATE VIEW promising AS SELECT * FROM candidates"},
  };
  for (const auto& [name, change] : cases) {
    temp_dir dir;
    make_version_1_record(dir / "c.db");
    ASSERT_EQ(query(dir / "c.db", change), "") << name;
    write_text_and_dictionary(dir);
    auto r = run_in(dir, "\"$NEOCAND\" --corpus c t d");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.console,
              neocand_test::console_scan + "\nrecording c.db\tERROR: can not open file c.db\n")
        << name;
    EXPECT_EQ(r.errors,
              "neocand: c.db: its schema is not neocand's; the record is left as it was\n")
        << name;
    EXPECT_EQ(query(dir / "c.db", "PRAGMA user_version"), "1\n") << name;
    EXPECT_EQ(query(dir / "c.db", "SELECT path FROM texts"), "/old/t\n") << name;
  }
}

// The upgrade is one transaction: a run killed once it has made version 3
// but not committed it leaves the record of version 1, which the next run
// upgrades.
TEST(RecordUpgrade, AKilledUpgradeLeavesVersion1) {
  temp_dir dir;
  make_version_1_record(dir / "c.db");
  write_text_and_dictionary(dir);
  {
    child run(dir, {"--corpus", "c", "t", "d"}, {"NEOCAND_TEST_POINT=record-upgraded:kill"},
              dir.beside("console"));
    EXPECT_EQ(run.wait_end(), neocand_test::killed_by(SIGKILL));
  }
  EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(query(dir / "c.db", "PRAGMA user_version"), "1\n");
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM pragma_table_info('attestations')"), "14\n");
  auto r = run_neocand(dir, {"--corpus", "c", "t", "d"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, upgraded_note);
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "2\n");
}

// Runs that open a record of version 1 at once wait for each other, and
// only the first upgrades it: one stopped inside its upgrade holds the
// others back until it commits, and they then find version 3.
TEST(RecordUpgrade, RunsAtOnceWaitAndOnlyOneUpgrades) {
  {
    temp_dir dir;
    make_version_1_record(dir / "c.db");
    write_text_and_dictionary(dir, "a");
    write_text_and_dictionary(dir, "b");
    child first(dir, {"--corpus", "c", "a", "d"}, {"NEOCAND_TEST_POINT=record-upgraded:stop"},
                dir.beside("console1"));
    ASSERT_TRUE(first.wait_stopped());
    child second(dir, {"--corpus", "c", "b", "d"}, {}, dir.beside("console2"));
    // Time for the second to reach the lock; it must wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.signal(SIGCONT);
    EXPECT_EQ(first.wait_end(), 0) << first.errors();
    EXPECT_EQ(second.wait_end(), 0) << second.errors();
    EXPECT_EQ(first.errors(), upgraded_note);
    EXPECT_EQ(second.errors(), "");
    EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "3\n");
  }
  // Five at once, round after round: one note each round, every text
  // recorded.
  temp_dir dir;
  write_file(dir / "d", "o\n");
  std::string runs;
  for (int k = 1; k <= 5; ++k) {
    write_file(dir / ("t" + std::to_string(k)), "O blog" + std::to_string(k) + " cresceu.\n");
    runs += "(\"$NEOCAND\" --corpus c t" + std::to_string(k) +
            " d > /dev/null 2>> errors || echo failed >> errors) & ";
  }
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(run_in(dir, "rm -f c.db c.db-wal c.db-shm errors").status, 0);
    make_version_1_record(dir / "c.db");
    auto r = run_in(dir, runs + "wait; cat errors");
    ASSERT_EQ(r.console, upgraded_note) << "round " << round;
    ASSERT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "6\n") << "round " << round;
  }
}

// A merge reads a shard of version 1, whose rows go in with NULL where it
// has no column, and upgrades a record of version 1 that it writes into
// before it merges.
TEST(RecordUpgrade, MergesOfVersion1Records) {
  temp_dir dir;
  write_text_and_dictionary(dir);
  ASSERT_EQ(run_neocand(dir, {"--corpus", "new", "t", "d"}).status, 0);
  make_version_1_record(dir / "old.db");
  std::string t = std::filesystem::canonical(dir / "t").string();

  auto r = run_neocand(dir, {"--merge-records", "new.db", "old.db"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.console, "old.db: 1 texts merged into new.db\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(query(dir / "new.db", "PRAGMA user_version"), "3\n");
  EXPECT_EQ(query(dir / "old.db", "PRAGMA user_version"), "1\n");
  const std::string rows =
      "SELECT path, candidate, count, in_capitals, respelled, forms, near FROM attestations "
      "ORDER BY path, candidate";
  const std::string merged =
      "/old/t|abnt|2|NULL|NULL|ABNT|\n"
      "/old/t|analizar|1|NULL|NULL|analizar|analisar\n" +
      t + "|abnt|2|2|0|ABNT|\n" + t + "|analizar|1|0|1|analizar|analisar\n";
  EXPECT_EQ(query(dir / "new.db", rows), merged);

  // Into version 1: upgraded first, then merged into.
  auto into_old = run_neocand(dir, {"--merge-records", "old.db", "new.db"});
  EXPECT_EQ(into_old.status, 0) << into_old.errors;
  EXPECT_EQ(into_old.console, "new.db: 1 texts merged into old.db\n");
  EXPECT_EQ(into_old.errors, "neocand: old.db: upgraded from version 1 to 3\n");
  EXPECT_EQ(query(dir / "old.db", "PRAGMA user_version"), "3\n");
  EXPECT_EQ(query(dir / "old.db", rows), merged);
}

// A text recorded before version 3 keeps NULL for whether it was scanned
// with --compounds, in the record upgraded and in a merge from a record
// of an earlier version; a merge from a record of this version carries
// the value of each text, 1 and 0 alike.
TEST(RecordUpgrade, TheCompoundsOfTextsRecordedBeforeAreNull) {
  temp_dir dir;
  make_version_1_record(dir / "c.db");
  for (const char* text : {"t", "u", "v"}) write_text_and_dictionary(dir, text);
  ASSERT_EQ(run_neocand(dir, {"--compounds", "--corpus", "c", "t", "d"}).status, 0);
  std::string t = std::filesystem::canonical(dir / "t").string();
  std::string u = std::filesystem::canonical(dir / "u").string();
  std::string v = std::filesystem::canonical(dir / "v").string();
  const std::string texts = "SELECT path, compounds FROM texts ORDER BY path";
  EXPECT_EQ(query(dir / "c.db", texts), "/old/t|NULL\n" + t + "|1\n");

  ASSERT_EQ(run_neocand(dir, {"--compounds", "--corpus", "new", "u", "d"}).status, 0);
  ASSERT_EQ(run_neocand(dir, {"--corpus", "new", "v", "d"}).status, 0);
  make_version_1_record(dir / "old.db");
  // The old text again, recorded later, in a record without the column.
  ASSERT_EQ(query(dir / "c.db", "UPDATE texts SET compounds = 1 WHERE path = '/old/t'"), "");
  ASSERT_EQ(query(dir / "old.db", "UPDATE texts SET recorded_at = '2999-01-01T00:00:00Z'"), "");
  auto r = run_neocand(dir, {"--merge-records", "c.db", "new.db", "old.db"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.console,
            "new.db: 2 texts merged into c.db\n"
            "old.db: 1 texts merged into c.db\n");
  EXPECT_EQ(query(dir / "c.db", texts), "/old/t|NULL\n" + t + "|1\n" + u + "|1\n" + v + "|0\n");
}

// A record of version 2, holding one text, /old/t of 2024-01-01, whose
// rows are of every kind version 2 gives and have what version 2 wrote;
// a run upgrades it. Its rows are kept as they were, with NULL in the
// columns version 3 adds, which the view counts as none; the table's
// index and the views are there again, and the new kinds are allowed: the
// new text's rows of kinds version 2 had not (fragment, loan, variant) go
// in, and over the corpus the old rows tell nothing against them.
TEST(RecordUpgrade, AVersion2RecordKeepsItsRows) {
  temp_dir dir;
  std::string db = dir / "c.db";
  ASSERT_EQ(query(db, std::string(neocand::record_version_1_sql) + "\n" +
                          std::string(neocand::record_to_version_2_sql)),
            "");
  ASSERT_EQ(query(db, "PRAGMA journal_mode = WAL"), "wal\n");
  ASSERT_EQ(query(db,
                  "INSERT INTO texts VALUES ('/old/t', 'old', '2024-01-01', 40, 2, 'UTF-8', 5, "
                  "5, '2024-01-02T08:00:00Z', '1.2'); "
                  "INSERT INTO attestations VALUES "
                  "('/old/t', 'abnt', 2, 2, 0, 0, 0, 'ABNT', '2', '', 'name', 1, 'ABNT disse.', "
                  "'[[1,\"\",\"ABNT\",\" disse.\"]]', 2, 0), "
                  "('/old/t', 'analizar', 1, 0, 0, 0, 0, 'analizar', '1', 'analisar', 'typo', 2, "
                  "'ABNT quer analizar.', '[[2,\"ABNT quer \",\"analizar\",\".\"]]', 0, 1), "
                  "('/old/t', 'bullying', 1, 0, 0, 0, 1, 'bullying', '1', '', 'foreign', 2, "
                  "'o bullying', '[[2,\"o \",\"bullying\",\"\"]]', 0, 0), "
                  "('/old/t', 'etc', 1, 0, 0, 1, 0, 'etc', '1', '', 'code', 2, '/etc', "
                  "'[[2,\"/\",\"etc\",\"\"]]', 0, 0), "
                  "('/old/t', '1\xC2\xAA', 1, 0, 0, 0, 0, '1\xC2\xAA', '1', '', 'number', 2, "
                  "'1\xC2\xAA', '[[2,\"\",\"1\xC2\xAA\",\"\"]]', 0, 0)"),
            "");
  ASSERT_EQ(query(db, "PRAGMA user_version"), "2\n");
  // Every column but the contexts, which move to kept_contexts.
  const std::string columns =
      "path, candidate, count, capitalized, capitalized_inside, code_like, foreign_word, forms, "
      "form_counts, near, kind, first_line_number, first_line, in_capitals, respelled";
  const std::string where = " FROM attestations WHERE path = '/old/t' ORDER BY candidate";
  std::string before = query(db, "SELECT " + columns + where);
  const std::string old_rows = "SELECT " + columns +
                               ", before_period, at_apostrophe, portuguese_neighbours, "
                               "foreign_neighbours" +
                               where;

  write_file(dir / "t", "Os casos de bullying nas escolas.\nA sra. disse: idéia, sra.\n");
  write_file(dir / "d", "os\ncasos\nde\nnas\nescolas\ndisse\nideia\n");
  write_file(dir / "f", "bullying\n");
  auto r = run_neocand(dir, {"--corpus", "c", "--foreign", "f", "--date", "2025-01-01", "t", "d"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "neocand: c.db: upgraded from version 2 to 3\n");
  EXPECT_EQ(query(db, "PRAGMA user_version"), "3\n");
  // Each old row as it was, and NULL after it.
  std::string after;
  for (std::size_t from = 0; from < before.size();) {
    std::size_t end = before.find('\n', from);
    after += before.substr(from, end - from) + "|NULL|NULL|NULL|NULL\n";
    from = end + 1;
  }
  EXPECT_EQ(query(db, old_rows), after);
  EXPECT_EQ(query(db, "SELECT type, name FROM sqlite_schema ORDER BY type, name"),
            "index|attestations_by_candidate\nindex|families_by_family\n"
            "index|sqlite_autoindex_texts_1\nindex|texts_by_date\nindex|texts_by_source\n"
            "table|attestations\ntable|decisions\ntable|families\ntable|kept_contexts\n"
            "table|texts\nview|candidates\nview|contexts\nview|promising\nview|word_families\n");
  EXPECT_EQ(query(db,
                  "SELECT candidate, count, texts, before_period, portuguese_neighbours, "
                  "foreign_neighbours FROM candidates WHERE candidate IN ('abnt', 'bullying', "
                  "'sra') ORDER BY candidate"),
            "abnt|2|1|0|0|0\nbullying|2|2|0|5|0\nsra|2|1|2|0|0\n");
  std::string t = std::filesystem::canonical(dir / "t").string();
  EXPECT_EQ(query(db, "SELECT candidate, kind FROM attestations WHERE path = '" + t +
                          "' ORDER BY candidate"),
            "a|fragment\nbullying|loan\nid\xC3\xA9ia|variant\nsra|fragment\n");
  std::string summary = read_file(dir / "c.summary.tsv");
  EXPECT_NE(summary.find("2\tbullying\tbullying\tbullying\t0\t\to bullying\tloan\t\t2\t2\t"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("2\tabnt\tabnt\tABNT\t2\t\tABNT disse.\tname\t\t1\t1\t"),
            std::string::npos)
      << summary;
}

}  // namespace
