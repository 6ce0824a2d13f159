-- Version 2 to 3. Run in the transaction that checked version 2's schema.
--
-- ALTER TABLE puts each column's statement after the last column of the
-- table, where record.sql has it: the schema this gives is record.sql's.

-- --compounds: whether each text was scanned with the option (NULL for
-- the texts recorded before).
ALTER TABLE texts ADD COLUMN compounds INTEGER CHECK (compounds IN (0, 1));

PRAGMA user_version = 3;
