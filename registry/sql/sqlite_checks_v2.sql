-- SPDX-License-Identifier: MIT
-- The checks file, version 1 to 2: the check log keeps the client's network (/24 or /48),
-- never its address, and the batch of each registered code checked; buyers' reports of
-- fakes and the console's accounts live here too, as a service may write this file. The
-- program turns the stored addresses into networks and fills in the batches in the same
-- transaction. The PostgreSQL schema mirrors it in postgres_v5.sql.

ALTER TABLE check_log RENAME COLUMN client_address TO client_network;
ALTER TABLE code_checks RENAME COLUMN first_checked_from TO first_checked_network;
-- 0 for a code no batch held when it was checked.
ALTER TABLE check_log ADD COLUMN batch INTEGER NOT NULL DEFAULT 0;

-- The console's lists, each read in index order: a batch's checks and a code's networks;
-- unknown codes per network and hour; checks per day (also what forgetting old rows seeks).
CREATE INDEX check_log_registered ON check_log (batch, code_hash, client_network, at)
    WHERE batch > 0;
CREATE INDEX check_log_unknown ON check_log (client_network, substr(at, 1, 13))
    WHERE batch = 0;
CREATE INDEX check_log_by_day ON check_log (substr(at, 1, 10), batch);

-- A buyer's report of a fake: the code only as its keyed hash, the client only as its network.
CREATE TABLE reports (
    number     INTEGER PRIMARY KEY,
    at         TEXT    NOT NULL,
    code_hash  INTEGER NOT NULL,
    batch      INTEGER NOT NULL,   -- 0 when the code is not registered
    line       INTEGER NOT NULL,
    network    TEXT    NOT NULL,
    place      TEXT    NOT NULL,
    city       TEXT    NOT NULL,
    contact    TEXT    NOT NULL,
    note       TEXT    NOT NULL
);

-- The console's accounts: each password only as libsodium's crypto_pwhash_str (argon2id).
CREATE TABLE accounts (
    name           TEXT PRIMARY KEY,
    password_hash  TEXT NOT NULL
) WITHOUT ROWID;
