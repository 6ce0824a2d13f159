-- The record of a corpus (NAME.db): every text recorded with --corpus, and
-- what its summary found in it. Text columns are UTF-8 whatever the text's
-- encoding. Keys are natural (a text's path, a candidate's folded form), so
-- that records made on several machines merge (neocand --merge-records).
--
-- No STRICT tables, which older readers cannot open: CHECK constraints
-- keep every column to its type instead.
--
-- A new database is made by running this file in one transaction. The
-- application id tells a neocand record from any other database; the user
-- version is the version of this schema, raised by each change of it. A
-- record of an earlier version is upgraded in place by the statements of
-- upgrades/ (to_version_N.sql makes version N of the one before), which
-- give exactly this schema; one of a later version is refused.

PRAGMA application_id = 1852141411;  -- 0x6E656F63, "neoc"
PRAGMA user_version = 3;

-- One row per text: its path (absolute, as realpath gives it), its source
-- and date (from --source and --date, or its directory's name and its
-- modification date in UTC), its size, and the counts of the run that
-- recorded it.
CREATE TABLE texts (
  path TEXT NOT NULL PRIMARY KEY CHECK (typeof(path) = 'text' AND path <> ''),
  source TEXT NOT NULL CHECK (typeof(source) = 'text'),
  -- A calendar date, YYYY-MM-DD (a day that does not exist moves on by
  -- '+0 days').
  date TEXT NOT NULL CHECK (typeof(date) = 'text' AND date(date, '+0 days') IS date),
  bytes INTEGER NOT NULL CHECK (typeof(bytes) = 'integer' AND bytes >= 0),
  -- Lines as the line numbers count them: blank lines included.
  lines INTEGER NOT NULL CHECK (typeof(lines) = 'integer' AND lines >= 0),
  encoding TEXT NOT NULL CHECK (encoding IN ('UTF-8', 'Latin-1')),
  -- Candidate occurrences and distinct candidates.
  occurrences INTEGER NOT NULL CHECK (typeof(occurrences) = 'integer' AND occurrences >= 0),
  candidates INTEGER NOT NULL CHECK (typeof(candidates) = 'integer' AND candidates >= 0),
  -- When it was recorded, ISO 8601 in UTC (2025-03-01T09:30:00Z).
  recorded_at TEXT NOT NULL CHECK (typeof(recorded_at) = 'text' AND
                                   strftime('%Y-%m-%dT%H:%M:%SZ', recorded_at) IS recorded_at),
  -- The neocand that recorded it.
  version TEXT NOT NULL CHECK (typeof(version) = 'text')
  -- Since version 3 (NULL for a text recorded before): 1 when it was
  -- scanned with --compounds, which leaves out only verb forms with
  -- hyphenated pronouns, and 0 when it was scanned without, which leaves
  -- out every token with a later part that starts like a pronoun. Laid
  -- out as ALTER TABLE leaves a column added after the table's last one,
  -- before its closing parenthesis.
  , compounds INTEGER CHECK (compounds IN (0, 1)));
CREATE INDEX texts_by_source ON texts (source, date);
CREATE INDEX texts_by_date ON texts (date);

-- One row per candidate of a text: the columns of its line in the text's
-- summary (TEXT.summary.tsv), and what the kinds are decided from, so that
-- it can be summed over texts.
CREATE TABLE attestations (
  path TEXT NOT NULL REFERENCES texts (path) ON DELETE CASCADE,
  -- The folded form.
  candidate TEXT NOT NULL CHECK (typeof(candidate) = 'text' AND candidate <> ''),
  count INTEGER NOT NULL CHECK (typeof(count) = 'integer' AND count >= 1),
  -- Occurrences that start with a capital; of those, the ones not at the
  -- start of a sentence.
  capitalized INTEGER NOT NULL CHECK (typeof(capitalized) = 'integer' AND
                                      capitalized BETWEEN 0 AND count),
  capitalized_inside INTEGER NOT NULL CHECK (typeof(capitalized_inside) = 'integer' AND
                                             capitalized_inside BETWEEN 0 AND capitalized),
  -- Occurrences that look like a piece of a path, a file, an address or
  -- an option.
  code_like INTEGER NOT NULL CHECK (typeof(code_like) = 'integer' AND
                                    code_like BETWEEN 0 AND count),
  -- 1 when it is foreign: a --foreign list holds it, or it is spelled like
  -- the words of those lists and not made in Portuguese.
  foreign_word INTEGER NOT NULL CHECK (foreign_word IN (0, 1)),
  -- The distinct written forms, the most frequent first, separated by
  -- spaces, and the occurrences of each, in the same order.
  forms TEXT NOT NULL CHECK (typeof(forms) = 'text'),
  form_counts TEXT NOT NULL CHECK (typeof(form_counts) = 'text' AND
                                   form_counts NOT GLOB '*[^0-9 ]*'),
  -- A dictionary entry one edit away, or ''.
  near TEXT NOT NULL CHECK (typeof(near) = 'text'),
  -- number, code, fragment, foreign, loan, name, inflection, variant,
  -- typo, or '' (in this text alone; a candidate's kind over the corpus is
  -- decided from its summed counts).
  kind TEXT NOT NULL CHECK (kind IN ('', 'number', 'code', 'fragment', 'foreign', 'loan', 'name',
                                     'inflection', 'variant', 'typo')),
  -- The line of its first occurrence (1-based, blank lines counted), tabs
  -- and carriage returns turned into spaces.
  first_line_number INTEGER NOT NULL CHECK (typeof(first_line_number) = 'integer' AND
                                            first_line_number >= 1),
  first_line TEXT NOT NULL CHECK (typeof(first_line) = 'text'),
  -- Since version 2 (NULL in the rows of a text recorded before, which
  -- the view `candidates` counts as 0): the occurrences written in
  -- capitals, two letters or more; and 1 when the dictionaries of the run
  -- that recorded it hold it with other diacritics, without its hyphens
  -- or with another spelling of an s sound.
  in_capitals INTEGER CHECK (typeof(in_capitals) IN ('integer', 'null') AND
                             in_capitals BETWEEN 0 AND count),
  respelled INTEGER CHECK (respelled IN (0, 1)),
  -- Since version 3 (NULL in the rows of a text recorded before, which
  -- the view `candidates` counts as 0): the occurrences right before a
  -- period, and right before or after an apostrophe; and of a foreign
  -- candidate, the words around its first ten occurrences (up to three on
  -- each side) that the dictionaries hold, and that only the foreign
  -- lists hold (0 for any other candidate).
  before_period INTEGER CHECK (typeof(before_period) IN ('integer', 'null') AND
                               before_period BETWEEN 0 AND count),
  at_apostrophe INTEGER CHECK (typeof(at_apostrophe) IN ('integer', 'null') AND
                               at_apostrophe BETWEEN 0 AND count),
  portuguese_neighbours INTEGER CHECK (typeof(portuguese_neighbours) IN ('integer', 'null') AND
                                       portuguese_neighbours >= 0),
  foreign_neighbours INTEGER CHECK (typeof(foreign_neighbours) IN ('integer', 'null') AND
                                    foreign_neighbours >= 0),
  PRIMARY KEY (path, candidate)
) WITHOUT ROWID;
CREATE INDEX attestations_by_candidate ON attestations (candidate);

-- The occurrences kept of each candidate over the corpus, each with its
-- line (1-based, blank lines counted) cut around it: `before` and `after`
-- hold at most 80 characters each, cut at a character. A text gives its
-- first ten occurrences of a candidate, and a candidate keeps at most 50:
-- its first occurrence in each source first (earlier sources first), then
-- the first in its latest text, then the others by date (then path, then
-- order in the text). A text recorded later takes the place of one kept
-- when it ranks before it, so a candidate's contexts stop growing once it
-- has 50; the contexts of a text recorded again go with its old rows
-- (found through its attestations: an index by path would make the table
-- half as large again).
CREATE TABLE kept_contexts (
  candidate TEXT NOT NULL CHECK (typeof(candidate) = 'text' AND candidate <> ''),
  path TEXT NOT NULL REFERENCES texts (path) ON DELETE CASCADE,
  -- 1 for its first occurrence in the text.
  occurrence INTEGER NOT NULL CHECK (typeof(occurrence) = 'integer' AND occurrence >= 1),
  line_number INTEGER NOT NULL CHECK (typeof(line_number) = 'integer' AND line_number >= 1),
  before TEXT NOT NULL CHECK (typeof(before) = 'text'),
  form TEXT NOT NULL CHECK (typeof(form) = 'text'),
  after TEXT NOT NULL CHECK (typeof(after) = 'text'),
  PRIMARY KEY (candidate, path, occurrence)
) WITHOUT ROWID;

-- The contexts kept, as rows.
CREATE VIEW contexts AS
SELECT path, candidate, occurrence, line_number, before, form, after FROM kept_contexts;

-- Per candidate over the corpus: its occurrences, the texts and sources it
-- is in, its first and last dates, the path of its earliest text (by date,
-- then path), its near entry in its latest text (by date, then path), and
-- the share of its occurrences that start with a capital; then the sums
-- its kind is decided from. A text recorded before version 2 has no
-- in_capitals nor respelled: it counts as none in capitals and not
-- respelled, so that its candidates keep the kind they had over the
-- corpus until it is recorded again. respelled is 1 when it is in any
-- text, as foreign_word is: both say what a run's word lists hold, and a
-- run whose lists lack the word it is a respelling of says nothing
-- against one whose lists hold it. A text recorded before version 3 has
-- no before_period, at_apostrophe nor neighbours: it counts as none
-- right before a period or at an apostrophe, and as no word around it.
-- Last, from the tables `families` and `decisions`: its kind, family and
-- formation (NULL until a run has made the families), and its family's
-- decision: the latest decision of each reviewer on the family's head or
-- any of its members, the one they agree on, or 'disputed' where their
-- latest decisions differ (NULL when none is recorded).
CREATE VIEW candidates AS
WITH dated AS (
  SELECT a.*, t.source AS source, t.date AS date, t.date || a.path AS dated_path
  FROM attestations AS a JOIN texts AS t ON t.path = a.path),
totals AS (
  SELECT candidate, sum(count) AS count, count(*) AS texts, count(DISTINCT source) AS sources,
         min(date) AS first_date, max(date) AS last_date,
         round(1.0 * sum(capitalized) / sum(count), 3) AS capitalized,
         sum(capitalized) AS capitalized_count, sum(capitalized_inside) AS capitalized_inside,
         sum(code_like) AS code_like, max(foreign_word) AS foreign_word,
         ifnull(sum(in_capitals), 0) AS in_capitals, ifnull(max(respelled), 0) AS respelled,
         ifnull(sum(before_period), 0) AS before_period,
         ifnull(sum(at_apostrophe), 0) AS at_apostrophe,
         ifnull(sum(portuguese_neighbours), 0) AS portuguese_neighbours,
         ifnull(sum(foreign_neighbours), 0) AS foreign_neighbours
  FROM dated GROUP BY candidate),
-- The other columns of a min() or max() aggregate come from its row (a
-- date is ten characters, so date || path orders by date, then path).
firsts AS (SELECT candidate, min(dated_path), path AS first_path FROM dated GROUP BY candidate),
lasts AS (SELECT candidate, max(dated_path), near FROM dated GROUP BY candidate),
-- Each decision under its subject's family: the family of the candidate it
-- names, or the family it names by its head, or the subject itself.
decided AS (
  SELECT ifnull((SELECT f.family FROM families AS f WHERE f.candidate = x.subject), x.subject)
           AS family, x.subject AS subject, x.reviewer AS reviewer, x.decided_at AS decided_at,
         x.decision AS decision
  FROM decisions AS x),
-- The latest of each reviewer on the family (ties in time by decision).
latest AS (
  SELECT family, decision FROM (
    SELECT family, decision, row_number() OVER (PARTITION BY family, reviewer
                                                ORDER BY decided_at DESC, decision) AS rank
    FROM decided)
  WHERE rank = 1),
verdicts AS (
  SELECT family, CASE WHEN count(DISTINCT decision) > 1 THEN 'disputed' ELSE min(decision) END
           AS decision
  FROM latest GROUP BY family)
SELECT totals.candidate AS candidate, count, texts, sources, first_date, last_date, first_path,
       near, capitalized, capitalized_count, capitalized_inside, code_like, foreign_word,
       in_capitals, respelled, before_period, at_apostrophe, portuguese_neighbours,
       foreign_neighbours, fm.kind AS kind, fm.family AS family, fm.formation AS formation,
       verdicts.decision AS decision
FROM totals JOIN firsts USING (candidate) JOIN lasts USING (candidate)
LEFT JOIN families AS fm ON fm.candidate = totals.candidate
LEFT JOIN verdicts ON verdicts.family = ifnull(fm.family, totals.candidate);

-- The candidates seen in at least two sources within 180 days of their
-- first date (the first date counted as day 0), with how many sources
-- those are; but for those of a kind a reviewer sets aside at a glance
-- (number, code, fragment, foreign, name, inflection, variant, typo) and
-- those whose family is decided not new, a typo, a name or foreign.
CREATE VIEW promising AS
SELECT c.*, s.sources_within_180_days
FROM candidates AS c
JOIN (SELECT a.candidate AS candidate, count(DISTINCT t.source) AS sources_within_180_days
      FROM attestations AS a
      JOIN texts AS t ON t.path = a.path
      JOIN (SELECT fa.candidate AS candidate, min(ft.date) AS first_date
            FROM attestations AS fa JOIN texts AS ft ON ft.path = fa.path
            GROUP BY fa.candidate) AS f ON f.candidate = a.candidate
      WHERE julianday(t.date) - julianday(f.first_date) <= 180
      GROUP BY a.candidate) AS s ON s.candidate = c.candidate
WHERE s.sources_within_180_days >= 2
  AND ifnull(c.kind, '') NOT IN ('number', 'code', 'fragment', 'foreign', 'name', 'inflection',
                                 'variant', 'typo')
  AND ifnull(c.decision, '') NOT IN ('not-new', 'typo', 'name', 'foreign');

-- Since version 3: each candidate's word family over the whole corpus
-- (its head, the lemma it is an inflected form of: resetar for resetando),
-- how it was formed (TYPE:PARTS, prefix:des+instalar, or ''), its kind
-- over the corpus, and 1 in `shown` for the member whose kind and
-- formation are its family's (the head where it is a candidate, else the
-- most frequent member). The families depend on all the corpus's
-- candidates, so each run that rewrites NAME.summary.tsv makes this table
-- again, in the transaction that reads them. A record upgraded from an
-- earlier version has it empty until its next run, and --merge-records
-- leaves it as it is (the next run makes it again).
CREATE TABLE families (
  candidate TEXT NOT NULL PRIMARY KEY CHECK (typeof(candidate) = 'text' AND candidate <> ''),
  family TEXT NOT NULL CHECK (typeof(family) = 'text' AND family <> ''),
  formation TEXT NOT NULL CHECK (typeof(formation) = 'text'),
  kind TEXT NOT NULL CHECK (kind IN ('', 'number', 'code', 'fragment', 'foreign', 'loan', 'name',
                                     'inflection', 'variant', 'typo')),
  shown INTEGER NOT NULL CHECK (shown IN (0, 1))
) WITHOUT ROWID;
CREATE INDEX families_by_family ON families (family);

-- Per word family over the corpus: its members (the head first when it is
-- a candidate, then the others in byte order), their occurrences, the
-- texts and sources they are in, their first and last dates, and the
-- family's kind and formation. A candidate that the table `families` does
-- not hold yet (recorded by --merge-records since the last run) is in no
-- family.
CREATE VIEW word_families AS
WITH totals AS (
  SELECT f.family AS family, sum(a.count) AS count, count(DISTINCT a.path) AS texts,
         count(DISTINCT t.source) AS sources, min(t.date) AS first_date, max(t.date) AS last_date
  FROM families AS f
  JOIN attestations AS a ON a.candidate = f.candidate
  JOIN texts AS t ON t.path = a.path
  GROUP BY f.family)
SELECT totals.family AS family,
       (SELECT group_concat(candidate, ' ')
        FROM (SELECT m.candidate AS candidate FROM families AS m WHERE m.family = totals.family
              ORDER BY m.candidate <> m.family, m.candidate)) AS members,
       count, texts, sources, first_date, last_date, s.kind AS kind, s.formation AS formation
FROM totals JOIN families AS s ON s.family = totals.family AND s.shown = 1;

-- Since version 3: the reviewers' decisions, as neocand --decisions
-- records them from the review page's decisions.tsv. The subject is a
-- family's head or a candidate; the reviewer is '' in a file that names
-- none. Every decision is kept: importing a file again adds nothing, and
-- the latest of each reviewer on a family is the one that counts (the
-- view `candidates`).
CREATE TABLE decisions (
  subject TEXT NOT NULL CHECK (typeof(subject) = 'text' AND subject <> ''),
  decision TEXT NOT NULL CHECK (decision IN ('neologism', 'not-new', 'typo', 'name', 'foreign')),
  note TEXT NOT NULL CHECK (typeof(note) = 'text'),
  reviewer TEXT NOT NULL CHECK (typeof(reviewer) = 'text'),
  -- ISO 8601 in UTC, to the second (2026-03-01T09:30:00Z).
  decided_at TEXT NOT NULL CHECK (typeof(decided_at) = 'text' AND
                                  strftime('%Y-%m-%dT%H:%M:%SZ', decided_at) IS decided_at),
  PRIMARY KEY (subject, reviewer, decided_at)
) WITHOUT ROWID;
