-- SPDX-License-Identifier: MIT
-- Version 3 to 4: what each batch is, as its maker describes it.
-- The PostgreSQL schema mirrors these columns in postgres_v3.sql.

ALTER TABLE batches ADD COLUMN product TEXT NOT NULL DEFAULT '';
-- YYYY-MM-DD, or empty for batches made before the column existed.
ALTER TABLE batches ADD COLUMN made_on TEXT NOT NULL DEFAULT '';
ALTER TABLE batches ADD COLUMN note    TEXT NOT NULL DEFAULT '';
