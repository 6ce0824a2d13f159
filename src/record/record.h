// The record of a corpus: an SQLite database (NAME.db) that holds every
// text recorded into it and what its summary found, so that candidates
// can be followed over texts, sources and dates. The schema and its views
// are record.sql. This folder (with record_merge) is the one place that
// talks to SQLite.
//
// The database is in WAL mode: runs read it while another writes, and
// writers wait for each other (up to a busy timeout) instead of failing.
// Each text is written in one transaction, or in a SAVEPOINT of its own
// within a batch's, so the database holds it whole or not at all, whatever
// stops the run.
//
// Every failure ends the run (fatal_error): "can not open file NAME.db"
// when it cannot be opened, is not a neocand record, or is one of a later
// version than this schema's, "can not write file NAME.db" and "can not
// read file NAME.db" after that, each with SQLite's reason. A record of an
// earlier version is upgraded when it is opened, before anything else is
// written, in one transaction, with a note on standard error ("neocand:
// NAME.db: upgraded from version 1 to 2"); runs that open it at once wait
// for each other, and only the first upgrades it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context_cut.h"
#include "decisions.h"
#include "text_facts.h"
#include "text_summary.h"

struct sqlite3;

namespace neocand {

struct corpus_families;

// The version of the schema this program writes (record.sql's
// user_version). A record of an earlier version (record_upgrade.h) is
// upgraded to it when it is opened.
inline constexpr int record_version = 3;

// The application id that tells a neocand record from any other database
// (record.sql's): "neoc".
inline constexpr int record_application_id = 0x6E656F63;

// The most contexts a corpus candidate is read back with.
inline constexpr std::size_t corpus_max_contexts = 10;
// The most contexts the record keeps of a candidate over all its texts.
inline constexpr std::size_t record_max_contexts = 50;

// The statement that leaves each candidate whose key passes `where` (SQL
// on the column `candidate`, `?1` bound as it needs) with at most
// record_max_contexts contexts kept, in the order record.sql states.
std::string prune_contexts_sql(std::string_view where);

// One occurrence of a corpus candidate, with the text it is in. The line
// is cut around it: `before` and `after` hold at most context_side_chars
// characters each.
struct corpus_context {
  std::string source;
  std::string date;
  std::string path;
  std::uint64_t line_number = 0;
  std::string before;
  std::string form;
  std::string after;
};

// A candidate over the whole corpus. Strings in UTF-8.
struct corpus_candidate {
  std::string candidate;  // the folded form
  std::uint64_t count = 0;
  // The distinct written forms, the most frequent first (ties in byte
  // order), and the occurrences of each.
  std::vector<std::string> forms;
  std::vector<std::uint64_t> form_counts;
  std::uint64_t capitalized = 0;
  std::uint64_t capitalized_inside = 0;
  std::uint64_t code_like = 0;
  std::uint64_t in_capitals = 0;
  bool foreign = false;
  bool respelled = false;
  std::uint64_t before_period = 0;
  std::uint64_t at_apostrophe = 0;
  std::uint64_t portuguese_neighbours = 0;
  std::uint64_t foreign_neighbours = 0;
  // The near entry of its latest text (by date, then path).
  std::string near;
  // kind_of its evidence summed over its texts (add_evidence).
  std::string kind;
  std::uint64_t texts = 0;
  std::uint64_t sources = 0;
  // Its texts and sources, each once, numbered from 0 in the order the
  // record was read (the same numbers for all the candidates of one
  // reading), for the totals of a family of candidates.
  std::vector<std::uint32_t> in_texts;
  std::vector<std::uint32_t> in_sources;
  std::string first_date;
  std::string last_date;
  // Its earliest attestation, by date then path: the text, and the number
  // and the line (tabs and carriage returns as spaces) of its first
  // occurrence there.
  std::string first_path;
  std::uint64_t first_line_number = 0;
  std::string first_line;
  // When asked for: up to corpus_max_contexts occurrences, from different
  // texts first (every text's first occurrence before any second one),
  // earlier texts first.
  std::vector<corpus_context> contexts;
};

// A text's rows for the record, made ready on any thread so that only
// their writing holds the write lock: each candidate in UTF-8, in the
// order of the key, and, when `prepare` is set and the text has at most
// prepared_rows_most candidates, the columns of its row that take the
// work (converted to UTF-8). The rest (each row's first line and
// contexts, cut from lines that may be long, and the columns of a text not
// prepared) is made as each row is written, one row at a time, so that
// memory holds at most one row's. It points into `summary`, which
// must outlive it.
inline constexpr std::size_t prepared_rows_most = 20000;
struct text_rows {
  text_facts facts;  // recorded_at set
  text_encoding encoding = text_encoding::latin1;
  std::uint64_t lines = 0;
  std::uint64_t occurrences = 0;
  struct row {
    std::string candidate;
    const summary_entry* entry = nullptr;
    bool prepared = false;
    std::string forms;
    std::string form_counts;
    std::string near;
  };
  std::vector<row> rows;
};
text_rows rows_of_text(const text_facts& facts, const text_summary& summary, bool prepare);

// How a record is opened: made when it is missing or empty (a corpus
// run), or only when it is a neocand record already (the record a merge
// writes into, "not a neocand record" otherwise). An existing one is
// opened by its URI, so that records attached to it may be named by
// theirs (uri_of_record).
enum class record_open { create, existing };

class record {
 public:
  // Opens the database at `path`, creating it with the schema when it does
  // not exist or is empty, unless `how` is record_open::existing.
  explicit record(const std::string& path, record_open how = record_open::create);
  ~record();
  record(const record&) = delete;
  record& operator=(const record&) = delete;

  // Records a text and its summary in one transaction, in place of the
  // rows of an earlier recording of the same path. Every entry of the
  // summary has at least one context, its first occurrence first.
  void add_text(const text_facts& facts, const text_summary& summary);

  // add_text in two steps: begin_text writes the rows in a transaction that
  // it leaves open, holding the write lock (what this record reads
  // meanwhile includes them; no other connection sees them), until
  // commit_text. A record destroyed before that rolls the text back.
  void begin_text(const text_facts& facts, const text_summary& summary);
  void commit_text();

  // Texts recorded together (a corpus run), each in place of an earlier
  // recording of its path. begin_batch opens a transaction that holds
  // the write lock; add_to_batch writes one text's rows in a SAVEPOINT of
  // its own, so that a text that fails is rolled back alone and the
  // batch's others are kept, unless the failure ended the whole
  // transaction, as a full disk or an I/O error does (batch_open() is
  // false then, and the batch lost); commit_batch commits them all, and
  // after a failure leaves no batch open. A text whose rows are being
  // written when commit_batch is called (an interrupt on the same
  // thread) is rolled back first. A record destroyed with a batch open
  // rolls it back.
  void begin_batch();
  void add_to_batch(const text_rows& text);
  void commit_batch();
  bool batch_open() const;

  // A number that changes when another connection commits (SQLite's
  // data_version).
  std::uint64_t data_version();

  // Every candidate of the corpus, the most frequent first (ties by
  // candidate in byte order), with its contexts when `with_contexts`.
  std::vector<corpus_candidate> candidates(bool with_contexts);

  // Makes the table `families` again: a row for each of `candidates` (as
  // candidates() read them), with its family in `families` (made of them
  // by group_families), its formation and its kind. Within a
  // transaction: that of a text begun, or while_locked's.
  void replace_families(const std::vector<corpus_candidate>& candidates,
                        const corpus_families& families);

  // Adds each of `decisions` to the table `decisions` unless one of the
  // same subject, reviewer and time is there already; within a
  // transaction (while_locked's). Returns how many it added.
  std::size_t add_decisions(const std::vector<decision>& decisions);

  // The latest decision of each reviewer on each subject (ties in time by
  // decision), by subject, then reviewer.
  std::vector<decision> latest_decisions();

  // Calls `fn` holding the database's write lock, so that no text is
  // recorded meanwhile: what it makes of candidates() is then the latest,
  // and another run's that comes after it sees more. The candidates whose
  // contexts this record took past record_max_contexts (it prunes them
  // only when they reach twice as many, see add_text) are first left with
  // that many.
  void while_locked(const std::function<void()>& fn);

  // Copies the log into the database, as much of it as no reader holds
  // back (it never waits), and lets the next write start the log anew at
  // a few megabytes: a corpus run's batches leave up to 64 MB of log
  // beside the record otherwise.
  void copy_log();

  const std::string& path() const { return path_; }

  // The connection, for the record's own layer (the merge attaches the
  // records it reads to it). Whatever this record's opening set on it
  // holds for every statement run there.
  sqlite3* handle();
  // For a statement run on handle(): starts its own bound on its steps
  // (see record.cpp), which counts `more_pages` besides the record's own:
  // those of a record attached to it.
  void start_statement(std::uint64_t more_pages = 0);

 private:
  struct connection;
  // The contexts of candidates(true), from each attestation's JSON.
  void contexts_of(std::vector<corpus_candidate>& result);
  // The checkpoint and the bound before a text's transaction, and the
  // text's rows, written in the transaction or savepoint that is open.
  // The log is copied first when it holds `log_pages_most` pages or more.
  void before_writing(int log_pages_most);
  void write_rows(const text_rows& text);
  std::string path_;
  std::unique_ptr<connection> db_;
};

// Why the last call on `db` failed: SQLite's reason, or the system's when
// it has one (a missing file, a permission).
std::string record_failure_reason(sqlite3* db);

// The URI that opens the file at `path` (made absolute; every byte
// but letters, digits, "-._~/" percent-encoded) with `mode` ("ro", "rw").
std::string uri_of_record(const std::string& path, std::string_view mode);

}  // namespace neocand
