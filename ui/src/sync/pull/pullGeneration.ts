/** Who a running pull writes for: a pull whose identity is no longer current writes nothing more. */

let generation = 0;

export function currentPullGeneration(): number {
  return generation;
}

/** Called when the signed-in user goes away or changes, so a pull still running stops writing. */
export function advancePullGeneration(): number {
  generation += 1;
  return generation;
}

/** The counter as one object: what the pull reads at its start and what `stop` advances. */
export const pullGeneration = { current: currentPullGeneration, advance: advancePullGeneration } as const;

export interface PullIdentity {
  readonly userId: string;
  readonly generation: number;
}

export class PullStoppedError extends Error {
  constructor() {
    super("pull stopped: the signed-in user changed or the sync service was stopped");
    this.name = "PullStoppedError";
  }
}

export function takePullIdentity(userId: string): PullIdentity {
  return { userId, generation };
}

export function isPullIdentityCurrent(identity: PullIdentity): boolean {
  return identity.generation === generation;
}
