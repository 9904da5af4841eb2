-- SPDX-License-Identifier: MIT
-- One step up, as sqlite_checks_v2.sql: the check log keeps the client's network (/24 or
-- /48), never its address, and each registered check's batch; buyers' reports and the
-- console's accounts; the console's indexes.

ALTER TABLE check_log RENAME COLUMN client_address TO client_network;
ALTER TABLE codes RENAME COLUMN first_checked_from TO first_checked_network;

-- A stored address as its network; '' for a text that is no address.
CREATE FUNCTION pg_temp.network_of(address text) RETURNS text LANGUAGE plpgsql AS $fn$
DECLARE
    a inet;
BEGIN
    a := address::inet;
    IF family(a) = 6 AND a << '::ffff:0:0/96'::inet THEN
        a := split_part(host(a), ':', 4)::inet;
    END IF;
    IF family(a) = 4 THEN
        RETURN network(set_masklen(a, 24))::text;
    END IF;
    RETURN network(set_masklen(a, 48))::text;
EXCEPTION WHEN others THEN
    RETURN '';
END
$fn$;
UPDATE check_log SET client_network = pg_temp.network_of(client_network);
UPDATE codes SET first_checked_network = pg_temp.network_of(first_checked_network)
 WHERE first_checked_network IS NOT NULL;
DROP FUNCTION pg_temp.network_of(text);

-- ISO 8601 texts compare, and cut into days and hours, byte by byte whatever the locale.
ALTER TABLE check_log ALTER COLUMN at TYPE text COLLATE "C";
-- 0 for a code no batch held when it was checked.
ALTER TABLE check_log ADD COLUMN batch bigint NOT NULL DEFAULT 0;
UPDATE check_log AS l SET batch = c.batch FROM codes AS c
 WHERE c.hash = l.code_hash AND l.result <> 'unknown';

CREATE INDEX check_log_registered ON check_log (batch, code_hash, client_network, at)
    WHERE batch > 0;
CREATE INDEX check_log_unknown ON check_log (client_network, substr(at, 1, 13))
    WHERE batch = 0;
CREATE INDEX check_log_by_day ON check_log (substr(at, 1, 10), batch);

CREATE TABLE reports (
    number     bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    at         text   NOT NULL,
    code_hash  bigint NOT NULL,
    batch      bigint NOT NULL,
    line       bigint NOT NULL,
    network    text   NOT NULL,
    place      text   NOT NULL,
    city       text   NOT NULL,
    contact    text   NOT NULL,
    note       text   NOT NULL
);

CREATE TABLE accounts (
    name           text COLLATE "C" PRIMARY KEY,
    password_hash  text NOT NULL
);
