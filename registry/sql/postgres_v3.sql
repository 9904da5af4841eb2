-- SPDX-License-Identifier: MIT
-- Version 2 to 3, as sqlite_v4.sql: what each batch is, as its maker describes it.

ALTER TABLE batches ADD COLUMN product text NOT NULL DEFAULT '';
ALTER TABLE batches ADD COLUMN made_on text NOT NULL DEFAULT '';
ALTER TABLE batches ADD COLUMN note    text NOT NULL DEFAULT '';
