export type LocalOwnershipOutcome = "kept" | "adopted" | "wiped";

export class LocalDataNotReadyError extends Error {
  readonly detail: unknown;

  constructor(detail: unknown) {
    super("local data not ready for this user");
    this.name = "LocalDataNotReadyError";
    this.detail = detail;
  }
}

export interface LocalOwnerStore {
  getLocalOwnerId(): Promise<string | null>;
  setLocalOwnerId(userId: string): Promise<void>;
  wipeLocalData(): Promise<void>;
}

interface RunningGate {
  interactive: boolean;
  outcome: Promise<LocalOwnershipOutcome>;
}

export type LocalOwnershipGate = (userId: string, interactive?: boolean) => Promise<LocalOwnershipOutcome>;

/**
 * Decides, once per user at a time, whether the local data may stay for this user.
 * A non-interactive call joins any running gate; an interactive one joins only an interactive one,
 * otherwise it waits for the running restore and wipes if that restore adopted unowned data.
 */
export function createLocalOwnershipGate(owner: LocalOwnerStore): LocalOwnershipGate {
  const running = new Map<string, RunningGate>();

  async function wipeAndOwn(userId: string): Promise<"wiped"> {
    await owner.wipeLocalData();
    await owner.setLocalOwnerId(userId);
    return "wiped";
  }

  async function decide(userId: string, interactive: boolean, earlier: Promise<LocalOwnershipOutcome> | undefined) {
    if (earlier) {
      const earlierOutcome = await earlier.catch(() => null);
      if (earlierOutcome === "adopted") return wipeAndOwn(userId);
    }
    let recorded: string | null;
    try {
      recorded = await owner.getLocalOwnerId();
    } catch (error) {
      // An unreadable owner may be a passing fault: wiping now could destroy this same user's unsent edits.
      console.error("[auth] could not read the local data owner:", error);
      throw new LocalDataNotReadyError(error);
    }
    if (recorded === userId) return "kept";
    if (recorded === null && !interactive) {
      await owner.setLocalOwnerId(userId);
      return "adopted";
    }
    return wipeAndOwn(userId);
  }

  return function localOwnershipGate(userId, interactive = false) {
    const current = running.get(userId);
    if (current && (current.interactive || !interactive)) return current.outcome;

    const outcome: Promise<LocalOwnershipOutcome> = decide(userId, interactive, current?.outcome).catch((error: unknown) => {
      throw error instanceof LocalDataNotReadyError ? error : new LocalDataNotReadyError(error);
    });
    const entry: RunningGate = { interactive, outcome };
    running.set(userId, entry);
    const settle = () => {
      if (running.get(userId) === entry) running.delete(userId);
    };
    outcome.then(settle, settle);
    return outcome;
  };
}
