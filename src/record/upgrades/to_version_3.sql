-- Version 2 to 3. Run in the transaction that checked version 2's schema.
--
-- ALTER TABLE puts each column's statement after the last column of the
-- table, where record.sql has it: the schema this gives is record.sql's.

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
DROP VIEW contexts;
ALTER TABLE attestations DROP COLUMN contexts;
CREATE VIEW contexts AS
SELECT path, candidate, occurrence, line_number, before, form, after FROM kept_contexts;
-- --compounds: whether each text was scanned with the option (NULL for
-- the texts recorded before).
ALTER TABLE texts ADD COLUMN compounds INTEGER CHECK (compounds IN (0, 1));

PRAGMA user_version = 3;
