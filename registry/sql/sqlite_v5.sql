-- SPDX-License-Identifier: MIT
-- One step up: where each batch's sequence numbers began, so a run can continue after the
-- highest number issued for its prefix. The PostgreSQL schema mirrors it.

-- The sequence prefix of a numbered batch; NULL for a batch without sequence numbers.
ALTER TABLE batches ADD COLUMN sequence_prefix TEXT;
-- The number before its first line: line k carries sequence_start + k.
ALTER TABLE batches ADD COLUMN sequence_start INTEGER NOT NULL DEFAULT 0;
