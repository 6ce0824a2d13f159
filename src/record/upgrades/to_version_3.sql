-- Version 2 to 3. Run in the transaction that checked version 2's schema.
--
-- ALTER TABLE puts each column's statement after the last column of the
-- table, where record.sql has it: the schema this gives is record.sql's.

-- --compounds: whether each text was scanned with the option (NULL for
-- the texts recorded before).
ALTER TABLE texts ADD COLUMN compounds INTEGER CHECK (compounds IN (0, 1));


-- The contexts: kept per candidate over the corpus, at most 50, instead of
-- ten per text in each attestation. Those of the record go over first, and
-- each candidate keeps the 50 that rank first (see record.sql).
CREATE TABLE kept_contexts (
  candidate TEXT NOT NULL CHECK (typeof(candidate) = 'text' AND candidate <> ''),
  path TEXT NOT NULL REFERENCES texts (path) ON DELETE CASCADE,
  occurrence INTEGER NOT NULL CHECK (typeof(occurrence) = 'integer' AND occurrence >= 1),
  line_number INTEGER NOT NULL CHECK (typeof(line_number) = 'integer' AND line_number >= 1),
  before TEXT NOT NULL CHECK (typeof(before) = 'text'),
  form TEXT NOT NULL CHECK (typeof(form) = 'text'),
  after TEXT NOT NULL CHECK (typeof(after) = 'text'),
  PRIMARY KEY (candidate, path, occurrence)
) WITHOUT ROWID;
INSERT INTO kept_contexts (candidate, path, occurrence, line_number, before, form, after)
SELECT a.candidate, a.path, c.key + 1, CAST(json_extract(c.value, '$[0]') AS INTEGER),
       ifnull(json_extract(c.value, '$[1]'), ''), ifnull(json_extract(c.value, '$[2]'), ''),
       ifnull(json_extract(c.value, '$[3]'), '')
FROM attestations AS a, json_each(CASE WHEN json_valid(a.contexts) THEN a.contexts ELSE '[]' END) AS c
WHERE c.type = 'array';
DELETE FROM kept_contexts WHERE (candidate, path, occurrence) IN (
  SELECT candidate, path, occurrence FROM (
    SELECT candidate, path, occurrence, row_number() OVER (PARTITION BY candidate
      ORDER BY source_first DESC, latest DESC, dated_path, occurrence) AS rank FROM (
      SELECT k.candidate AS candidate, k.path AS path, k.occurrence AS occurrence,
             t.date || k.path AS dated_path,
             k.occurrence = 1 AND t.date || k.path =
               min(t.date || k.path) OVER (PARTITION BY k.candidate, t.source) AS source_first,
             k.occurrence = 1 AND t.date || k.path =
               max(t.date || k.path) OVER (PARTITION BY k.candidate) AS latest
      FROM kept_contexts AS k JOIN texts AS t ON t.path = k.path))
  WHERE rank > 50);
-- The kinds fragment, loan, variant and inflection, the evidence of
-- fragments and loans (four new columns of attestations, NULL in the rows
-- of the texts recorded before, which the view `candidates` counts as 0),
-- and the word families. A CHECK cannot be altered, so the attestations
-- are made again: the views that name them dropped, the old table renamed
-- out of the way, the new one made as record.sql makes it (under its own
-- name, so that its statement is record.sql's), the rows copied but their
-- contexts (which kept_contexts holds now), the old one dropped, and its
-- index and the views made again.
DROP VIEW promising;
DROP VIEW candidates;
DROP VIEW contexts;
ALTER TABLE attestations RENAME TO attestations_before_3;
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
INSERT INTO attestations (path, candidate, count, capitalized, capitalized_inside, code_like, foreign_word,
  forms, form_counts, near, kind, first_line_number, first_line, in_capitals, respelled)
SELECT path, candidate, count, capitalized, capitalized_inside, code_like, foreign_word,
  forms, form_counts, near, kind, first_line_number, first_line, in_capitals, respelled
FROM attestations_before_3;
DROP TABLE attestations_before_3;
CREATE INDEX attestations_by_candidate ON attestations (candidate);

CREATE VIEW contexts AS
SELECT path, candidate, occurrence, line_number, before, form, after FROM kept_contexts;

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
lasts AS (SELECT candidate, max(dated_path), near FROM dated GROUP BY candidate)
SELECT totals.candidate AS candidate, count, texts, sources, first_date, last_date, first_path,
       near, capitalized, capitalized_count, capitalized_inside, code_like, foreign_word,
       in_capitals, respelled, before_period, at_apostrophe, portuguese_neighbours,
       foreign_neighbours
FROM totals JOIN firsts USING (candidate) JOIN lasts USING (candidate);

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
WHERE s.sources_within_180_days >= 2;

-- The word families, made again by the next run that writes the corpus
-- summary.
CREATE TABLE families (
  candidate TEXT NOT NULL PRIMARY KEY CHECK (typeof(candidate) = 'text' AND candidate <> ''),
  family TEXT NOT NULL CHECK (typeof(family) = 'text' AND family <> ''),
  formation TEXT NOT NULL CHECK (typeof(formation) = 'text'),
  kind TEXT NOT NULL CHECK (kind IN ('', 'number', 'code', 'fragment', 'foreign', 'loan', 'name',
                                     'inflection', 'variant', 'typo')),
  shown INTEGER NOT NULL CHECK (shown IN (0, 1))
) WITHOUT ROWID;
CREATE INDEX families_by_family ON families (family);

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

-- Decisions kept in the record (--decisions): the table of the
-- reviewers' decisions, and the views `candidates` and `promising` made
-- again with each candidate's kind, family, formation and decision.
DROP VIEW promising;
DROP VIEW candidates;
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

PRAGMA user_version = 3;
