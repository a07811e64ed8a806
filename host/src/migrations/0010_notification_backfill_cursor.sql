-- Where the notification catch-up resumes, per user. Kept apart from the inbox
-- because it may only advance after a successful pass and only from server
-- times, while inbox rows also come from live messages and the device clock.
CREATE TABLE IF NOT EXISTS notification_backfill_cursor (
  user_id TEXT PRIMARY KEY,
  cursor_at INTEGER NOT NULL
);
