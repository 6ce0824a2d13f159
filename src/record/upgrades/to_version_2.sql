-- Version 1 to 2: the rest of the evidence the kinds are decided from.
-- The rows of the texts recorded before keep NULL in the new columns (see
-- record.sql), and the view `candidates` sums them too. Run in the
-- transaction that checked version 1's schema; the columns are added
-- before the view is made again, so that no view ever names one missing.
--
-- ALTER TABLE puts each column's statement after the last column of the
-- table, where record.sql has it: the schema this gives is record.sql's.

ALTER TABLE attestations ADD COLUMN in_capitals INTEGER CHECK (typeof(in_capitals) IN
  ('integer', 'null') AND in_capitals BETWEEN 0 AND count);
ALTER TABLE attestations ADD COLUMN respelled INTEGER CHECK (respelled IN (0, 1));

DROP VIEW candidates;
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
         ifnull(sum(in_capitals), 0) AS in_capitals, ifnull(max(respelled), 0) AS respelled
  FROM dated GROUP BY candidate),
-- The other columns of a min() or max() aggregate come from its row (a
-- date is ten characters, so date || path orders by date, then path).
firsts AS (SELECT candidate, min(dated_path), path AS first_path FROM dated GROUP BY candidate),
lasts AS (SELECT candidate, max(dated_path), near FROM dated GROUP BY candidate)
SELECT totals.candidate AS candidate, count, texts, sources, first_date, last_date, first_path,
       near, capitalized, capitalized_count, capitalized_inside, code_like, foreign_word,
       in_capitals, respelled
FROM totals JOIN firsts USING (candidate) JOIN lasts USING (candidate);

PRAGMA user_version = 2;
