-- SPDX-License-Identifier: MIT
-- Version 1 to 2: the checks of the checking service, and what recovery after a crash needs.
-- The PostgreSQL schema mirrors these tables, version for version; change both together.

-- Where a code was first checked from (the client's address).
ALTER TABLE codes ADD COLUMN first_checked_from TEXT;

-- Codes claimed so far, for the code-space check; lines may lag behind after a crash.
ALTER TABLE batches ADD COLUMN claimed INTEGER NOT NULL DEFAULT 0;
UPDATE batches SET claimed = lines;
-- The process that runs the batch ("pid:start"), so a batch left running by a dead one
-- can be told from one still running.
ALTER TABLE batches ADD COLUMN owner TEXT NOT NULL DEFAULT '';
-- 1 when the file was made for this batch alone, so recovery may cut its torn last line.
ALTER TABLE batches ADD COLUMN owns_file INTEGER NOT NULL DEFAULT 0;

-- Every buyer's check, unknown codes included.
CREATE TABLE check_log (
    id              INTEGER PRIMARY KEY,
    at              TEXT    NOT NULL,
    client_address  TEXT    NOT NULL,
    user_agent      TEXT    NOT NULL,
    result          TEXT    NOT NULL
                    CHECK (result IN ('genuine', 'unknown', 'suspended', 'recalled')),
    code_hash       INTEGER NOT NULL
);
