// The corpus record in a directory that another user can write to, end to
// end as a user runs it: side files planted beside NAME.db, crafted
// schemas, statements that do not end, and runs that make a record at the
// same time. The planting user is nobody (through setpriv), so the tests
// that need one run as root, as CI does.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::shell_quote;
using neocand_test::temp_dir;
using neocand_test::write_file;

const std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

const std::string refused_console =
    neocand_test::console_scan + "\nrecording c.db\tERROR: can not open file c.db\n";

// What a name is: its inode and kind, and a regular file's size and a
// hash of its bytes; "missing" when there is nothing at it.
std::string what_is_at(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  std::string what = std::to_string(st.st_ino) + " ";
  if (S_ISREG(st.st_mode)) {
    std::string bytes = read_file(path);
    return what + "file of " + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(bytes));
  }
  if (S_ISLNK(st.st_mode)) return what + "link " + std::filesystem::read_symlink(path).string();
  return what + (S_ISFIFO(st.st_mode) ? "fifo" : "other");
}

// A directory that nobody may write to too, sticky as /tmp is, with a
// text and a dictionary, and a file of root's outside it.
struct shared_dir {
  temp_dir dir;
  std::string victim;
  shared_dir() {
    chmod(dir.path().c_str(), 01777);
    victim =
        dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + ".victim";
    write_file(victim, "root's own file\n");
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "d", "o\ncresceu\n");
  }
  ~shared_dir() { std::filesystem::remove(victim); }
  std::string operator/(std::string_view name) const { return dir / name; }
};

std::string replaced(std::string text, const std::string& name, const std::string& victim) {
  for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
  for (std::size_t at; (at = text.find("VICTIM")) != std::string::npos;) {
    text.replace(at, 6, shell_quote(victim));
  }
  return text;
}

bool skip_unless_root() {
  return geteuid() != 0 || run_in(temp_dir(), as_nobody + "true").status != 0;
}

// Every kind of foreign side file, at each side file's name, of a record
// that exists and of one that does not yet: the run fails on its record's
// line, and the planted file, the file it links to and the record keep
// their inodes and bytes; nothing foreign is removed.
TEST(RecordGuard, ForeignSideFilesAreRefused) {
  if (skip_unless_root()) GTEST_SKIP() << "planting another user's files needs root and setpriv";
  struct planted_kind {
    const char* kind;
    std::string plant;  // NAME for the side file, VICTIM for the file outside
    const char* reason;
  };
  const planted_kind kinds[] = {
      {"another user's file", as_nobody + "sh -c 'printf \"\\001junk\" > NAME'",
       "owned by another user"},
      {"another user's FIFO", as_nobody + "mkfifo NAME", "not a regular file"},
      {"another user's symbolic link", as_nobody + "ln -s VICTIM NAME", "not a regular file"},
      {"a hard link to root's file", "ln VICTIM NAME", "has other links"},
  };
  for (bool existing : {true, false}) {
    for (const planted_kind& k : kinds) {
      for (const char* side : {"c.db-journal", "c.db-wal", "c.db-shm"}) {
        std::string where =
            std::string(k.kind) + " at " + side + (existing ? " of a record" : " of a new record");
        shared_dir d;
        if (existing) {
          ASSERT_EQ(run_in(d.dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
          // Its log copied into it: the record is the file alone.
          ASSERT_EQ(query(d / "c.db", "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0\n");
          std::filesystem::remove(d / "c.db-wal");
          std::filesystem::remove(d / "c.db-shm");
        }
        ASSERT_EQ(run_in(d.dir, replaced(k.plant, side, d.victim)).status, 0) << where;
        std::string planted = what_is_at(d / side);
        std::string victim = what_is_at(d.victim);
        std::string record = what_is_at(d / "c.db");
        // A FIFO that blocked the run would end it here.
        auto r = run_in(d.dir, "timeout 20 \"$NEOCAND\" --corpus c t d");
        EXPECT_EQ(r.status, 1) << where;
        EXPECT_EQ(r.console, refused_console) << where;
        EXPECT_EQ(r.errors, std::string("neocand: ") + side + ": " + k.reason +
                                "; the record is left as it was\n")
            << where;
        EXPECT_EQ(what_is_at(d / side), planted) << where;
        EXPECT_EQ(what_is_at(d.victim), victim) << where;
        if (existing) {
          EXPECT_EQ(what_is_at(d / "c.db"), record) << where;
        } else {
          // Made empty by the open, and nothing written into it.
          EXPECT_EQ(std::filesystem::file_size(d / "c.db"), 0u) << where;
        }
      }
    }
  }
}

// The side files of the running user, and those of the record's owner,
// are the record's own.
TEST(RecordGuard, SideFilesOfTheRunningUserOrTheRecordsOwnerAreUsed) {
  if (skip_unless_root()) GTEST_SKIP() << "planting another user's files needs root and setpriv";
  struct owned_case {
    const char* name;
    std::string setup;
  };
  const owned_case cases[] = {
      {"a stale log of root's", "printf '' > c.db-wal"},
      {"nobody's record with nobody's log",
       "chown nobody:nogroup c.db && " + as_nobody + "sh -c \"printf '' > c.db-wal\""},
  };
  for (const owned_case& c : cases) {
    shared_dir d;
    ASSERT_EQ(run_in(d.dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
    ASSERT_EQ(query(d / "c.db", "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0\n");
    std::filesystem::remove(d / "c.db-wal");
    std::filesystem::remove(d / "c.db-shm");
    write_file(d / "u", "Um vlog.\n");
    ASSERT_EQ(run_in(d.dir, c.setup).status, 0) << c.name;
    auto r = run_in(d.dir, "\"$NEOCAND\" --corpus c u d");
    EXPECT_EQ(r.status, 0) << c.name << r.errors;
    EXPECT_EQ(r.errors, "") << c.name;
    EXPECT_EQ(query(d / "c.db", "SELECT count(*) FROM texts"), "2\n") << c.name;
  }
}

// Another user's hot journal, made from a copy of the record with forged
// rows, is neither applied nor removed; a corpus run fails whole before
// any text.
TEST(RecordGuard, AnotherUsersHotJournalIsNotApplied) {
  if (skip_unless_root()) GTEST_SKIP() << "planting another user's files needs root and setpriv";
  shared_dir d;
  ASSERT_EQ(run_in(d.dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
  ASSERT_EQ(query(d / "c.db", "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0\n");
  std::filesystem::remove(d / "c.db-wal");
  std::filesystem::remove(d / "c.db-shm");
  std::filesystem::create_directory(d / "copy");
  std::filesystem::copy_file(d / "c.db", d / "copy/c.db");
  ASSERT_EQ(
      query(d / "copy/c.db", "PRAGMA journal_mode = DELETE; UPDATE texts SET source = 'forged'"),
      "delete\n");
  // The journal of a transaction that was never committed: the copy's
  // pages with the forged rows, which a rollback would write back.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(std::string(d / "copy/c.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN; UPDATE texts SET source = 'other'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
  std::string journal = read_file(d / "copy/c.db-journal");
  sqlite3_close(db);
  ASSERT_GT(journal.size(), 512u);
  write_file(d / "journal", journal);
  ASSERT_EQ(run_in(d.dir, as_nobody + "cp journal c.db-journal").status, 0);
  std::string planted = what_is_at(d / "c.db-journal");
  std::string record = what_is_at(d / "c.db");
  // Another text, so that a run does not record t anew over forged rows.
  write_file(d / "u", "Um vlog.\n");
  const std::string errors =
      "neocand: c.db-journal: owned by another user; the record is left as it was\n";

  auto r = run_in(d.dir, "\"$NEOCAND\" --corpus c u d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, refused_console);
  EXPECT_EQ(r.errors, errors);

  write_file(d / "list", "u\n");
  std::filesystem::remove(d / "u.new");
  r = run_in(d.dir, "\"$NEOCAND\" --corpus c --files-from list d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, neocand_test::console_head + "\tERROR: can not open file c.db\n");
  EXPECT_EQ(r.errors, errors);
  EXPECT_FALSE(neocand_test::exists(d / "u.new"));

  EXPECT_EQ(what_is_at(d / "c.db-journal"), planted);
  EXPECT_EQ(what_is_at(d / "c.db"), record);
  std::filesystem::remove(d / "c.db-journal");
  EXPECT_EQ(query(d / "c.db", "SELECT DISTINCT source FROM texts"),
            std::filesystem::path(d.dir.path()).filename().string() + "\n");
}

// A merge meets the same guards on the record it writes into and on each
// record it reads: every kind of foreign side file beside either, another
// user's hot journal beside the record read, and a record read that is a
// symbolic link or a FIFO. The merge fails naming the file, with nothing
// on standard output; the record merged into, the record read, the
// planted file and the file it links to keep their inodes and bytes.
TEST(RecordGuard, AMergeRefusesForeignFilesOfEitherRecord) {
  if (skip_unless_root()) GTEST_SKIP() << "planting another user's files needs root and setpriv";
  struct merge_case {
    std::string name;
    std::string plant;    // NAME for the file planted, VICTIM for the file outside
    std::string planted;  // the file planted
    std::string shard;    // the record read, as named to the merge
    std::string errors;
  };
  std::vector<merge_case> cases;
  const std::pair<const char*, const char*> kinds[] = {
      {"another user's file", "sh -c 'printf \"\\001junk\" > NAME'"},
      {"another user's FIFO", "mkfifo NAME"},
      {"another user's symbolic link", "ln -s VICTIM NAME"},
  };
  const char* reasons[] = {"owned by another user", "not a regular file", "not a regular file"};
  for (const char* record : {"into.db", "shard.db"}) {
    for (const char* side : {"-journal", "-wal", "-shm"}) {
      std::string planted = std::string(record) + side;
      for (std::size_t k = 0; k < 3; ++k) {
        cases.push_back(
            {std::string(kinds[k].first) + " at " + planted, as_nobody + kinds[k].second, planted,
             "shard.db",
             "neocand: " + planted + ": " + reasons[k] + "; the record is left as it was\n"});
      }
      cases.push_back(
          {"a hard link to root's file at " + planted, "ln VICTIM NAME", planted, "shard.db",
           "neocand: " + planted + ": has other links; the record is left as it was\n"});
    }
  }
  cases.push_back({"a symbolic link to a record to read", "ln -s shard.db NAME", "link.db",
                   "link.db",
                   "neocand: link.db: a symbolic link (the record is opened only under its own "
                   "name)\n"});
  cases.push_back({"another user's FIFO to read", as_nobody + "mkfifo NAME", "fifo.db", "fifo.db",
                   "neocand: fifo.db: no such record\n"});
  // The journal of a transaction of the record read that was never
  // committed: its pages with forged rows, which a rollback would write
  // back into it.
  cases.push_back({"another user's hot journal beside the record read",
                   as_nobody + "cp journal NAME", "shard.db-journal", "shard.db",
                   "neocand: shard.db-journal: owned by another user; the record is left as it "
                   "was\n"});
  for (const merge_case& c : cases) {
    shared_dir d;
    write_file(d / "u", "Um vlog.\n");
    ASSERT_EQ(run_in(d.dir,
                     "\"$NEOCAND\" --corpus into t d > /dev/null && "
                     "\"$NEOCAND\" --corpus shard u d > /dev/null")
                  .status,
              0);
    // Their logs copied into them: each record is its file alone.
    for (const char* record : {"into.db", "shard.db"}) {
      ASSERT_EQ(query(d / record, "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0\n");
      std::filesystem::remove(d / (std::string(record) + "-wal"));
      std::filesystem::remove(d / (std::string(record) + "-shm"));
    }
    if (c.plant.find("journal NAME") != std::string::npos) {
      std::filesystem::create_directory(d / "copy");
      std::filesystem::copy_file(d / "shard.db", d / "copy/shard.db");
      ASSERT_EQ(query(d / "copy/shard.db",
                      "PRAGMA journal_mode = DELETE; UPDATE texts SET source = 'forged'"),
                "delete\n");
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(std::string(d / "copy/shard.db").c_str(), &db), SQLITE_OK);
      ASSERT_EQ(
          sqlite3_exec(db, "BEGIN; UPDATE texts SET source = 'other'", nullptr, nullptr, nullptr),
          SQLITE_OK);
      ASSERT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
      write_file(d / "journal", read_file(d / "copy/shard.db-journal"));
      sqlite3_close(db);
    }
    ASSERT_EQ(run_in(d.dir, replaced(c.plant, c.planted, d.victim)).status, 0) << c.name;
    std::string planted = what_is_at(d / c.planted);
    std::string victim = what_is_at(d.victim);
    std::string into = what_is_at(d / "into.db");
    std::string shard = what_is_at(d / "shard.db");
    // A FIFO that blocked the merge would end it here.
    auto r = run_in(d.dir, "timeout 20 \"$NEOCAND\" --merge-records into.db " + c.shard);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.console, "") << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    EXPECT_EQ(what_is_at(d / c.planted), planted) << c.name;
    EXPECT_EQ(what_is_at(d.victim), victim) << c.name;
    EXPECT_EQ(what_is_at(d / "into.db"), into) << c.name;
    EXPECT_EQ(what_is_at(d / "shard.db"), shard) << c.name;
  }
}

// A record whose schema is not record.sql's is refused before anything is
// written, with its rows as they were; views and indexes of its users are
// allowed.
TEST(RecordGuard, ACraftedSchemaIsRefused) {
  struct schema_case {
    const char* name;
    std::string sql;
    bool refused;
  };
  const schema_case cases[] = {
      {"contexts an endless recursive view",
       "DROP VIEW contexts; CREATE VIEW contexts AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
       "SELECT n + 1 FROM r) SELECT a.path AS path, a.candidate AS candidate, n AS occurrence, "
       "1 AS line_number, '' AS before, '' AS form, '' AS after FROM kept_contexts AS a, r",
       true},
      {"a trigger", "CREATE TRIGGER t AFTER INSERT ON texts BEGIN SELECT 1; END", true},
      {"another table", "CREATE TABLE notes (x)", true},
      {"an index dropped", "DROP INDEX texts_by_date", true},
      {"a view of neocand's made another",
       "DROP VIEW promising; CREATE VIEW promising AS  SELECT * FROM candidates", true},
      {"a view and an index of a user's",
       "CREATE VIEW mine AS SELECT path FROM texts; "
       "CREATE INDEX mine_by_bytes ON texts (bytes)",
       false},
      {"ANALYZE's statistics", "ANALYZE", false},
  };
  for (const schema_case& c : cases) {
    temp_dir dir;
    write_file(dir / "t", "O blog cresceu.\n");
    write_file(dir / "u", "Um vlog.\n");
    write_file(dir / "d", "o\num\ncresceu\n");
    ASSERT_EQ(run_in(dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
    ASSERT_EQ(query(dir / "c.db", c.sql), "") << c.name;
    const std::string rows = "SELECT path, source FROM texts ORDER BY path";
    std::string before = query(dir / "c.db", rows);
    auto r = run_in(dir, "timeout 60 \"$NEOCAND\" --corpus c u d");
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.console, refused_console) << c.name;
      EXPECT_EQ(r.errors,
                "neocand: c.db: its schema is not neocand's; the record is left as it was\n")
          << c.name;
      EXPECT_EQ(query(dir / "c.db", rows), before) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name << r.errors;
      EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "2\n") << c.name;
    }
  }
}

// A record whose schema differs from record.sql's only in comments and
// layout (as one made by an earlier wording of it) is neocand's.
TEST(RecordGuard, ASchemaWordedOtherwiseIsNeocands) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "u", "Um vlog.\n");
  write_file(dir / "d", "o\num\ncresceu\n");
  ASSERT_EQ(run_in(dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
  std::string sql = query(dir / "c.db", "SELECT sql FROM sqlite_schema WHERE name = 'promising'");
  ASSERT_FALSE(sql.empty());
  sql.pop_back();
  std::string reworded = "-- the sources within 180 days\n";
  for (char c : sql) reworded += c == ' ' ? std::string("  /* */ ") : std::string(1, c);
  ASSERT_EQ(query(dir / "c.db", "DROP VIEW promising; " + reworded), "");
  auto r = run_in(dir, "timeout 60 \"$NEOCAND\" --corpus c u d");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "2\n");
}

// A statement that does not end within its bound fails the record, and
// the text's rows are rolled back.
TEST(RecordGuard, AStatementBeyondItsBoundFails) {
  temp_dir dir;
  write_file(dir / "t", "O blog cresceu.\n");
  write_file(dir / "u", "Um vlog.\n");
  write_file(dir / "d", "o\num\ncresceu\n");
  ASSERT_EQ(run_in(dir, "\"$NEOCAND\" --corpus c t d > /dev/null").status, 0);
  auto r = run_in(dir, "NEOCAND_TEST_FAULT=record-step-bound \"$NEOCAND_TESTING\" --corpus c u d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console,
            neocand_test::console_scan + "\nrecording c.db\tERROR: can not write file c.db\n");
  EXPECT_EQ(r.errors, "neocand: c.db: a query did not end; the record is left as it was\n");
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "1\n");
}

// Five runs at once on a record not yet made wait for each other and all
// record their texts, round after round.
TEST(RecordGuard, RunsAtOnceOnANewRecordAllSucceed) {
  temp_dir dir;
  write_file(dir / "d", "o\n");
  std::string runs;
  for (int k = 1; k <= 5; ++k) {
    write_file(dir / ("t" + std::to_string(k)), "O blog" + std::to_string(k) + " cresceu.\n");
    runs += "(\"$NEOCAND\" --corpus c t" + std::to_string(k) +
            " d > /dev/null 2>> errors || echo failed >> errors) & ";
  }
  for (int round = 0; round < 30; ++round) {
    auto r = run_in(dir, "rm -f c.db c.db-wal c.db-shm errors; " + runs + "wait; cat errors");
    ASSERT_EQ(r.console, "") << "round " << round;
    ASSERT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), "5\n") << "round " << round;
    ASSERT_EQ(query(dir / "c.db", "PRAGMA journal_mode"), "wal\n") << "round " << round;
  }
}

}  // namespace
