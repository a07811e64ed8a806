-- Facts about the local data itself, such as which user it belongs to, so a
-- different user signing in gets a wiped mirror instead of someone else's rows.
CREATE TABLE IF NOT EXISTS local_meta (
  key TEXT PRIMARY KEY,
  value TEXT
);
