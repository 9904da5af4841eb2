-- SPDX-License-Identifier: MIT
-- The checks file beside a register file (codes.db → checks.db): buyers' checks are
-- written here only, so a check never waits for a claim in the codes file.

-- One row per code checked at least once, by its keyed hash.
CREATE TABLE code_checks (
    hash                INTEGER PRIMARY KEY,
    checks              INTEGER NOT NULL,
    first_checked_at    TEXT,
    last_checked_at     TEXT,
    first_checked_from  TEXT
);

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

-- 'key_check', as in the codes file: a checks file of another register is refused.
CREATE TABLE register_facts (
    name   TEXT PRIMARY KEY,
    value  TEXT NOT NULL
) WITHOUT ROWID;
