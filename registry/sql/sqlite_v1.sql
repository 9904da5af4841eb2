-- SPDX-License-Identifier: MIT
-- The register, version 1: batches, codes as keyed hashes, and the register's own facts.
-- The PostgreSQL schema mirrors these tables, version for version; change both together.

CREATE TABLE batches (
    number      INTEGER PRIMARY KEY,
    started_at  TEXT    NOT NULL,              -- ISO 8601 with the offset
    ended_at    TEXT,                          -- NULL while running
    mode        TEXT    NOT NULL,              -- 'exact', 'secure' or 'import'
    layout      TEXT    NOT NULL,              -- the settings snapshot, readable
    layout_key  TEXT    NOT NULL,              -- equal for runs of one code space
    quantity    INTEGER NOT NULL,
    lines       INTEGER NOT NULL DEFAULT 0,    -- lines that reached the file
    outcome     TEXT    NOT NULL DEFAULT 'running'
                CHECK (outcome IN ('running', 'complete', 'stopped', 'failed', 'interrupted')),
    state       TEXT    NOT NULL DEFAULT 'active'
                CHECK (state IN ('active', 'suspended', 'recalled')),
    file_path   TEXT    NOT NULL,              -- UTF-8
    host        TEXT    NOT NULL
);
CREATE INDEX batches_by_layout ON batches (layout_key);

-- One row per code. The key is a 64-bit keyed hash of the code's UTF-8 text, so the code
-- itself is never stored, and a code can be registered once only.
CREATE TABLE codes (
    hash              INTEGER PRIMARY KEY,
    batch             INTEGER NOT NULL REFERENCES batches (number),
    line              INTEGER NOT NULL,
    checks            INTEGER NOT NULL DEFAULT 0,
    first_checked_at  TEXT,
    last_checked_at   TEXT
);

-- 'key_check': a keyed hash of a fixed text, so a wrong key is told from the right one.
CREATE TABLE register_facts (
    name   TEXT PRIMARY KEY,
    value  TEXT NOT NULL
) WITHOUT ROWID;
