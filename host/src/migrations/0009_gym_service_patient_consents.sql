-- A patient's consent to share notes, recorded in person by staff. Rows are
-- never deleted: a revoked consent stays as history.
CREATE TABLE IF NOT EXISTS gym_service_patient_consents (
  id TEXT PRIMARY KEY,
  gym_id TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  recorded_by TEXT,
  recorded_at INTEGER NOT NULL,
  form_reference TEXT,
  revoked_at INTEGER,
  revoked_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  synced_at INTEGER,
  pending_sync INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_gym_service_patient_consents_patient ON gym_service_patient_consents (patient_id);
