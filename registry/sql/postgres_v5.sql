-- SPDX-License-Identifier: MIT
-- Version 4 to 5: a batch's run is known by the advisory lock it holds, so the process
-- token that was written beside it is read by nothing.

ALTER TABLE batches DROP COLUMN owner;
