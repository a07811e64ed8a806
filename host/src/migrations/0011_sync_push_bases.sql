-- The server's last-known values of each row with a local change, so that a
-- push sends only the fields this device changed. A side table, like the dead
-- letters, so it can be created in any order with the start-up script.
CREATE TABLE IF NOT EXISTS sync_push_bases (
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  base TEXT NOT NULL,
  PRIMARY KEY (table_name, row_id)
);
