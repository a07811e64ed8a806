/** Whether one pull did all its work: every failure it logs leaves it unfinished, as does running short of time. */
import type { PullReport, SyncLogger } from "../syncEngineTypes";

export interface PullProgress {
  /** Logs through the pull's logger; each error logged marks the pull unfinished. */
  readonly logger: SyncLogger;
  /** A step left work for the next cycle because the cycle's time was running out. */
  ranShortOfTime(): void;
  report(): PullReport;
}

export function trackPullProgress(logger: SyncLogger): PullProgress {
  let failed = false;
  let outOfTime = false;
  return {
    logger: {
      log: (message, ...extra) => logger.log(message, ...extra),
      warn: (message, ...extra) => logger.warn(message, ...extra),
      error(message, ...extra) {
        failed = true;
        logger.error(message, ...extra);
      },
    },
    ranShortOfTime() {
      outOfTime = true;
    },
    report: () => ({ complete: !failed && !outOfTime, outOfTime }),
  };
}
