-- SPDX-License-Identifier: MIT
-- Version 1 to 2, as sqlite_v2.sql: the checking service's checks, and crash recovery.

ALTER TABLE codes ADD COLUMN first_checked_from text;

ALTER TABLE batches ADD COLUMN claimed bigint NOT NULL DEFAULT 0;
UPDATE batches SET claimed = lines;
-- A running batch also holds a session lock while its program lives (see postgres_store).
ALTER TABLE batches ADD COLUMN owner text NOT NULL DEFAULT '';
ALTER TABLE batches ADD COLUMN owns_file boolean NOT NULL DEFAULT false;

CREATE TABLE check_log (
    id              bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    at              text   NOT NULL,
    client_address  text   NOT NULL,
    user_agent      text   NOT NULL,
    result          text   NOT NULL
                    CHECK (result IN ('genuine', 'unknown', 'suspended', 'recalled')),
    code_hash       bigint NOT NULL
);
