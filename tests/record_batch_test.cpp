// A corpus run with --corpus records its texts in batches, each text in a
// savepoint of its own, end to end: a text that fails is rolled back alone,
// a text's console line says what the record holds, an interrupt commits
// the texts whose rows are complete, and a kill loses the open batch only.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using neocand_test::child;
using neocand_test::query;
using neocand_test::read_file;
using neocand_test::run_in;
using neocand_test::temp_dir;
using neocand_test::write_file;

// What the record holds, every column but the time of each recording, and
// its views, each in a fixed order.
std::string rows_of(const std::string& db) {
  return query(db,
               "SELECT path, source, date, bytes, lines, encoding, occurrences, candidates, "
               "version FROM texts ORDER BY path") +
         query(db, "SELECT * FROM attestations ORDER BY path, candidate") +
         query(db, "SELECT * FROM candidates ORDER BY candidate") +
         query(db, "SELECT * FROM contexts ORDER BY path, candidate, occurrence") +
         query(db, "SELECT * FROM promising ORDER BY candidate");
}

// The texts the console says were found, in its order: the lines
// "TEXT: N new words found; ...".
std::vector<std::string> found_texts(const std::string& console) {
  std::vector<std::string> texts;
  std::size_t at = 0;
  for (std::size_t end; (end = console.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = console.substr(at, end - at);
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(" new words found; ") != std::string::npos &&
        line.find(" texts, ") == std::string::npos) {
      texts.push_back(line.substr(0, colon));
    }
  }
  return texts;
}

std::set<std::string> recorded_texts(const temp_dir& dir, const std::string& db) {
  std::set<std::string> texts;
  std::string root = std::filesystem::canonical(dir.path()).string() + "/";
  std::string rows = query(db, "SELECT path FROM texts");
  std::size_t at = 0;
  for (std::size_t end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string path = rows.substr(at, end - at);
    texts.insert(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
  }
  return texts;
}

// Waits until the console at `path` says that `count` texts were found;
// false when a minute went by first.
bool wait_for_found(const std::string& path, std::size_t count) {
  for (int k = 0; k < 60000; ++k) {
    if (found_texts(read_file(path)).size() >= count) return true;
    usleep(1000);
  }
  return false;
}

// A corpus of `count` small texts in c/, listed in `list`, each with a
// candidate of its own and two that all share.
void write_corpus(const temp_dir& dir, int count) {
  std::filesystem::create_directory(dir / "c");
  std::string list;
  for (int k = 0; k < count; ++k) {
    std::string name = "c/t" + std::to_string(k);
    write_file(dir / name, "O blog" + std::to_string(k) + " cresceu.\nUm vlog e o Blog.\n");
    list += name + "\n";
  }
  write_file(dir / "list", list);
  write_file(dir / "d", "o\num\ne\ncresceu\n");
}

// A text whose rows fail (a constraint refuses one) is rolled back alone:
// the texts of its batch before and after it are recorded anew, and it
// keeps the rows of its earlier recording. Its line says why.
TEST(RecordBatch, ATextThatFailsIsRolledBackAlone) {
  temp_dir dir;
  write_file(dir / "a.txt", "O blog cresceu.\n");
  write_file(dir / "fail.txt", "Um vlog.\n");
  write_file(dir / "c.txt", "Nada de tuite.\n");
  write_file(dir / "d", "o\num\nde\ncresceu\ne\n");
  write_file(dir / "list", "a.txt\nfail.txt\nc.txt\n");
  std::string run = "\"$NEOCAND\" --corpus c --date 2025-01-02 --files-from list d";
  ASSERT_EQ(run_in(dir, run).status, 0);
  std::string old_rows =
      query(dir / "c.db", "SELECT * FROM attestations WHERE path LIKE '%/fail.txt'");
  write_file(dir / "a.txt", "O blog e o site.\n");
  write_file(dir / "fail.txt", "Um vlog e um podcast.\n");
  write_file(dir / "c.txt", "Nada de tuite nem de post.\n");
  auto r = run_in(dir,
                  "NEOCAND_TEST_FAULT=record-text \"$NEOCAND_TESTING\" --corpus c --date "
                  "2025-01-02 --files-from list d");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, neocand_test::console_scan +
                           "\n"
                           "a.txt: 2 new words found; 2 different new words found\n"
                           "fail.txt\tERROR: can not write file c.db\n"
                           "c.txt: 4 new words found; 4 different new words found\n"
                           "recording c.db\n"
                           "finalizing variables\n"
                           "done!\n\n"
                           "3 texts, 1 failed; 8 new words found; 8 different new words found\n");
  EXPECT_EQ(r.errors, "neocand: c.db: NOT NULL constraint failed: texts.path\n");
  std::string t = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(query(dir / "c.db", "SELECT path, candidate FROM attestations ORDER BY 1, 2"),
            t + "/a.txt|blog\n" + t + "/a.txt|site\n" + t + "/c.txt|nada\n" + t + "/c.txt|nem\n" +
                t + "/c.txt|post\n" + t + "/c.txt|tuite\n" + t + "/fail.txt|vlog\n");
  EXPECT_EQ(query(dir / "c.db", "SELECT * FROM attestations WHERE path LIKE '%/fail.txt'"),
            old_rows);
  EXPECT_EQ(query(dir / "c.db", "SELECT occurrences FROM texts ORDER BY path"), "2\n4\n1\n");
  // The corpus summary is made from what was committed.
  std::string summary = read_file(dir / "c.summary.tsv");
  EXPECT_NE(summary.find("\tpost\t"), std::string::npos);
  EXPECT_EQ(summary.find("\tpodcast\t"), std::string::npos);
}

// When a batch cannot be committed (here the file-size limit stops the
// log's growth), each of its texts fails with the reason, and no line says
// a text was found that the record does not hold.
TEST(RecordBatch, ABatchThatCannotBeCommittedFailsEachOfItsTexts) {
  temp_dir dir;
  std::filesystem::create_directory(dir / "c");
  std::string list;
  for (int k = 0; k < 60; ++k) {
    std::string text;
    for (int j = 0; j < 60; ++j) {
      text += "neo" + std::to_string(k) + "x" + std::to_string(j) + " palavra\n";
    }
    write_file(dir / ("c/t" + std::to_string(k)), text);
    list += "c/t" + std::to_string(k) + "\n";
  }
  write_file(dir / "list", list);
  write_file(dir / "d", "palavra\n");
  // 200 KB (in blocks of 512 bytes): the reports fit, the batch's rows
  // do not.
  auto r = run_in(dir, "trap '' XFSZ; ulimit -f 400; \"$NEOCAND\" --corpus r --files-from list d");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> found = found_texts(r.console);
  std::set<std::string> recorded = recorded_texts(dir, dir / "r.db");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), recorded);
  EXPECT_LT(recorded.size(), 60u);
  EXPECT_NE(r.console.find("\tERROR: can not write file r.db\n"), std::string::npos) << r.console;
  EXPECT_NE(r.errors.find("neocand: r.db: disk I/O error\n"), std::string::npos) << r.errors;
  EXPECT_EQ(query(dir / "r.db", "PRAGMA integrity_check"), "ok\n");
}

// An interrupt in the middle of a corpus run (here at its first text in
// the record, the process stopped there) commits the texts whose rows are
// complete, each with its console line, and the run ends by the signal; a
// rerun of the same list gives the record of a run never interrupted.
TEST(RecordBatch, AnInterruptCommitsTheCompleteTextsAndARerunCompletesTheRecord) {
  temp_dir dir;
  const int count = 400;
  write_corpus(dir, count);
  std::string run = "\"$NEOCAND\" --corpus whole --date 2025-01-02 --files-from list d";
  ASSERT_EQ(run_in(dir, run + " > /dev/null").status, 0);
  for (int signal_number : {SIGINT, SIGTERM}) {
    for (const char* name : {"c.db", "c.db-wal", "c.db-shm"}) std::filesystem::remove(dir / name);
    std::string console = dir.beside("console");
    {
      // On one core the texts go into the record in the order of the
      // list, and each line goes out with its batch.
      child interrupted(dir, {"--corpus", "c", "--date", "2025-01-02", "--files-from", "list", "d"},
                        {"NEOCAND_TEST_POINT=batch-text-added:stop", "NEOCAND_TEST_CORES=1"},
                        console);
      ASSERT_TRUE(interrupted.wait_stopped());
      interrupted.signal(signal_number);
      interrupted.signal(SIGCONT);
      EXPECT_EQ(interrupted.wait_end(), neocand_test::killed_by(signal_number)) << signal_number;
    }
    std::vector<std::string> found = found_texts(read_file(console));
    std::set<std::string> recorded = recorded_texts(dir, dir / "c.db");
    EXPECT_FALSE(found.empty()) << signal_number;
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), recorded) << signal_number;
    EXPECT_LT(recorded.size(), static_cast<std::size_t>(count)) << signal_number;
    EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n");
    EXPECT_FALSE(neocand_test::exists(dir / "c.summary.tsvtmp"));
    ASSERT_EQ(run_in(dir, "\"$NEOCAND\" --corpus c --date 2025-01-02 --files-from list d").status,
              0);
    EXPECT_EQ(rows_of(dir / "c.db"), rows_of(dir / "whole.db")) << signal_number;
    std::filesystem::remove(console);
  }
}

// Between its batches a corpus run lets the write lock go: a run of one
// text recording into the same record meanwhile takes its turn there and
// ends while the corpus run still has texts to commit.
TEST(RecordBatch, AnotherRunRecordsBetweenTheBatches) {
  temp_dir dir;
  const int count = 3000;
  write_corpus(dir, count);
  write_file(dir / "one.txt", "Um podcast.\n");
  std::string console = dir.beside("console");
  // On one core, so that it lasts.
  child corpus_run(dir, {"--corpus", "c", "--files-from", "list", "d"}, {"NEOCAND_TEST_CORES=1"},
                   console);
  // Once its first batch is committed (the record is made before the
  // scan's line).
  while (read_file(console).find("looking for new words") == std::string::npos) usleep(1000);
  for (int k = 0; k < 60000 && query(dir / "c.db", "SELECT count(*) FROM texts") == "0\n"; ++k) {
    usleep(1000);
  }
  auto one = run_in(dir, "\"$NEOCAND\" --corpus c one.txt d");
  EXPECT_EQ(one.status, 0) << one.errors;
  std::string committed = query(dir / "c.db", "SELECT count(*) FROM texts");
  EXPECT_LT(std::stoi(committed), count + 1) << "the run of one text waited for the corpus run";
  EXPECT_EQ(corpus_run.wait_end(), 0);
  EXPECT_EQ(query(dir / "c.db", "SELECT count(*) FROM texts"), std::to_string(count + 1) + "\n");
}

// A kill in the middle of a batch loses that batch only: the record is
// whole, each text in it with all its rows, as committed before (here at
// the first text of the run's first batch: the record of the run before).
// A rerun completes it.
TEST(RecordBatch, AKillMidBatchLeavesAWholeRecord) {
  temp_dir dir;
  write_corpus(dir, 1200);
  std::string run = "\"$NEOCAND\" --corpus whole --date 2025-01-02 --files-from list d";
  ASSERT_EQ(run_in(dir, run + " > /dev/null").status, 0);
  ASSERT_EQ(run_in(dir,
                   "cp whole.db c.db && head -n 100 list > first && \"$NEOCAND\" --corpus c "
                   "--date 2025-01-02 --files-from first d > /dev/null")
                .status,
            0);
  std::string before = rows_of(dir / "c.db");
  {
    child killed(dir, {"--corpus", "c", "--date", "2025-01-03", "--files-from", "list", "d"},
                 {"NEOCAND_TEST_POINT=batch-text-added:kill"}, dir.beside("console"));
    EXPECT_EQ(killed.wait_end(), neocand_test::killed_by(SIGKILL));
  }
  EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(rows_of(dir / "c.db"), before);

  // Killed later, with batches committed and one open.
  std::string console = dir.beside("console");
  {
    // On one core, so that it lasts past the first batches.
    child killed(dir, {"--corpus", "c", "--date", "2025-01-02", "--files-from", "list", "d"},
                 {"NEOCAND_TEST_CORES=1"}, console);
    ASSERT_TRUE(wait_for_found(console, 300)) << read_file(console);
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait_end(), neocand_test::killed_by(SIGKILL));
  }
  EXPECT_EQ(query(dir / "c.db", "PRAGMA integrity_check"), "ok\n");
  for (const std::string& t : found_texts(read_file(console))) {
    EXPECT_EQ(recorded_texts(dir, dir / "c.db").count(t), 1u) << t;
  }
  // Each text recorded holds all its rows: those of the whole record.
  EXPECT_EQ(query(dir / "c.db",
                  "ATTACH '" + dir / "whole.db" +
                      "' AS w; "
                      "SELECT count(*) FROM (SELECT path, candidate, count, forms, first_line FROM "
                      "attestations EXCEPT SELECT path, candidate, count, forms, first_line FROM "
                      "w.attestations)"),
            "0\n");
  EXPECT_EQ(query(dir / "c.db",
                  "SELECT count(*) FROM texts AS t WHERE candidates <> (SELECT count(*) FROM "
                  "attestations AS a WHERE a.path = t.path)"),
            "0\n");
  ASSERT_EQ(run_in(dir, "\"$NEOCAND\" --corpus c --date 2025-01-02 --files-from list d").status, 0);
  EXPECT_EQ(rows_of(dir / "c.db"), rows_of(dir / "whole.db"));
}

}  // namespace
