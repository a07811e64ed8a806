import type { LocalDatabaseFixture } from "./localDatabase";

export interface HeldReads {
  /** From now on the statements that match wait, as on a slow disk, until `release`. */
  hold(): void;
  /** A matching statement has reached the database since `hold` and waits. */
  reached(): boolean;
  /** Lets the waiting statements (and every later one) through. */
  release(): void;
}

/** Routes the test's database (from now on, until routed again) through a gate for the statements whose text `matches`. */
export function holdReads(fixture: LocalDatabaseFixture, matches: (query: string) => boolean): HeldReads {
  let gate: Promise<void> | null = null;
  let open = () => {};
  let reached = false;
  fixture.route((driver) => ({
    async invoke(command, args) {
      const waiting = gate;
      if (waiting && matches(String(args.query ?? ""))) {
        reached = true;
        await waiting;
      }
      return driver.invoke(command, args);
    },
  }));
  return {
    hold() {
      reached = false;
      gate = new Promise<void>((resolve) => {
        open = resolve;
      });
    },
    reached: () => reached,
    release() {
      gate = null;
      open();
    },
  };
}
