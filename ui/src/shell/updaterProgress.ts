import type { DownloadEvent } from "../native/updater";

export type UpdaterPhase =
  | { kind: "idle" }
  | { kind: "available" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "installing" }
  | { kind: "error" }
  /** Installed, but the restart itself failed: the new version runs at the next start. */
  | { kind: "restartNeeded" };

export function applyDownloadEvent(phase: UpdaterPhase, event: DownloadEvent): UpdaterPhase {
  switch (event.event) {
    case "Started":
      return { kind: "downloading", downloaded: 0, total: event.data?.contentLength ?? null };
    case "Progress":
      if (phase.kind !== "downloading") return phase;
      return { ...phase, downloaded: phase.downloaded + (event.data?.chunkLength ?? 0) };
    case "Finished":
      return { kind: "installing" };
  }
}

/** Null while no total is known. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (!total) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}
