-- The offline queue of server-function calls. Until now only the front-end's
-- start-up script created it, so a database built from migrations alone
-- lacked it. IF NOT EXISTS leaves installs that already have it untouched.
CREATE TABLE IF NOT EXISTS sync_rpc_queue (
  id TEXT PRIMARY KEY,
  fn TEXT NOT NULL,
  args TEXT NOT NULL,
  enqueued_at INTEGER NOT NULL,
  retry_count INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  last_error TEXT
);

CREATE INDEX IF NOT EXISTS idx_sync_rpc_queue_enqueued_at ON sync_rpc_queue (enqueued_at);
CREATE INDEX IF NOT EXISTS idx_sync_rpc_queue_status ON sync_rpc_queue (status);
