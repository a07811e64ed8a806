export type LimitedResult<T> = { kind: "value"; value: T } | { kind: "timeout" } | { kind: "aborted" };

/** The promise's value, unless the time limit or the abort signal comes first; a rejection passes on. */
export function awaitWithLimit<T>(promise: Promise<T>, signal: AbortSignal | undefined, ms: number): Promise<LimitedResult<T>> {
  if (signal?.aborted) return Promise.resolve({ kind: "aborted" });
  return new Promise<LimitedResult<T>>((resolve, reject) => {
    let settled = false;
    const finish = (action: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      action();
    };
    const onAbort = () => finish(() => resolve({ kind: "aborted" }));
    const timer = setTimeout(() => finish(() => resolve({ kind: "timeout" })), ms);
    signal?.addEventListener("abort", onAbort);
    promise.then(
      (value) => finish(() => resolve({ kind: "value", value })),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}
