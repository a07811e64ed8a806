// The tests of one story build on each other: after the first failure the rest are skipped, naming it,
// so that one failure reads as one failure and not as the ones it left behind.

/** Wraps node:test's `test` for the tests of one describe, run in order. */
export function inOrder(test) {
  let first = null;
  return (name, ...rest) => {
    const body = rest.pop();
    const options = rest[0] ?? {};
    return test(name, options, async (t) => {
      if (first) {
        t.skip(`not run: "${first.name}" failed first: ${first.message}`);
        return;
      }
      try {
        await body(t);
      } catch (error) {
        first = { name, message: (error instanceof Error ? error.message : String(error)).split("\n")[0] };
        throw error;
      }
    });
  };
}
