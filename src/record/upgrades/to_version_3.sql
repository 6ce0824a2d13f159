-- Version 2 to 3. Run in the transaction that checked version 2's schema.
--
-- ALTER TABLE puts each column's statement after the last column of the
-- table, where record.sql has it: the schema this gives is record.sql's.

PRAGMA user_version = 3;
