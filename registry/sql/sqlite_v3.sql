-- SPDX-License-Identifier: MIT
-- Version 2 to 3: codes as sorted runs of hashes in blocks, merged level by level, instead
-- of a row per code. The program then moves the version-2 rows into one run, moves the
-- checks and their log into the checks file beside this one, and drops `codes` and
-- `check_log`, all in the same transaction.

-- A run: blocks of ascending hashes. Level 0 runs are one claim each; eight runs of a level
-- are merged into one run of the next.
CREATE TABLE code_runs (
    id       INTEGER PRIMARY KEY,
    level    INTEGER NOT NULL,
    entries  INTEGER NOT NULL
);

-- Up to 2,048 codes of a run. `hashes` holds their keyed hashes as ascending little-endian
-- 64-bit words and comes first, so a probe never reads `places`: for each hash,
-- batch << 32 | line. `first` is the first hash with its top bit flipped, so SQLite's
-- signed order is the hashes' order.
CREATE TABLE code_blocks (
    id      INTEGER PRIMARY KEY,
    run     INTEGER NOT NULL,
    first   INTEGER NOT NULL,
    hashes  BLOB    NOT NULL,
    places  BLOB    NOT NULL
);
CREATE UNIQUE INDEX code_blocks_by_run ON code_blocks (run, first);

-- A merge under way: its source runs and the run they go into. Merged a key range at a
-- time, so a program killed in a merge leaves a whole register, which the next writer
-- finishes.
CREATE TABLE code_merges (
    source  INTEGER PRIMARY KEY,
    target  INTEGER NOT NULL
);
