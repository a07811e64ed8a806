-- Local changes dropped because the server no longer shows their row, each
-- with what it named and why, kept until the user dismisses the notice. A side
-- table, like the push bases, so it can be created in any order with the
-- start-up script.
CREATE TABLE IF NOT EXISTS sync_removed_rows (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  label TEXT,
  removed_at INTEGER NOT NULL,
  PRIMARY KEY (table_name, row_id)
);
