-- SPDX-License-Identifier: MIT
-- One step up, as sqlite_v5.sql: where each batch's sequence numbers began.

ALTER TABLE batches ADD COLUMN sequence_prefix text;
ALTER TABLE batches ADD COLUMN sequence_start bigint NOT NULL DEFAULT 0;
