-- SPDX-License-Identifier: MIT
-- Version 5 to 6: a batch's run is known by the advisory lock it holds, so the process
-- token that was written beside it is read by nothing.

ALTER TABLE batches DROP COLUMN owner;
