/** A cycle's time limit: each step gets what is left, and a step past it aborts the cycle's requests. */

export class SyncStepTimeoutError extends Error {
  readonly step: string;
  readonly limitMs: number;

  constructor(step: string, limitMs: number) {
    super(`[sync] ${step} timed out after ${limitMs}ms`);
    this.name = "SyncStepTimeoutError";
    this.step = step;
    this.limitMs = limitMs;
  }
}

/** Unwinds a step whose time is up; its time-out has already been reported. */
export class SyncStepAbortedError extends Error {
  constructor() {
    super("sync step aborted");
    this.name = "SyncStepAbortedError";
  }
}

export interface CycleBudget {
  deadline: number;
  abort: AbortController;
  /** Work of a step that ran out of time and has not settled yet. */
  unsettled: Promise<unknown> | null;
}

export function startBudget(now: number, cycleTimeoutMs: number): CycleBudget {
  return { deadline: now + cycleTimeoutMs, abort: new AbortController(), unsettled: null };
}

export function throwIfAborted(budget: CycleBudget): void {
  if (budget.abort.signal.aborted) throw new SyncStepAbortedError();
}

export type Outcome<T> = { kind: "done"; value: T } | { kind: "failed"; error: unknown } | { kind: "timeout" };

export function raceTimeout<T>(work: Promise<T>, ms: number): Promise<Outcome<T>> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ kind: "timeout" }), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve({ kind: "done", value });
      },
      (error: unknown) => {
        clearTimeout(timer);
        resolve({ kind: "failed", error });
      },
    );
  });
}

export async function runStep<T>(budget: CycleBudget, now: () => number, name: string, work: () => Promise<T>): Promise<T> {
  const limit = Math.max(1, budget.deadline - now());
  const running = work();
  const outcome = await raceTimeout(running, limit);
  if (outcome.kind === "done") return outcome.value;
  if (outcome.kind === "failed") throw outcome.error;
  // The cycle fails now, but its slot is held until this work settles, so the next
  // cycle cannot replay or push the same rows while these requests are still out.
  budget.abort.abort();
  budget.unsettled = running.catch(() => undefined);
  throw new SyncStepTimeoutError(name, limit);
}
