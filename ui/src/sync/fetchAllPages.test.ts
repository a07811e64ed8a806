import { describe, expect, it } from "vitest";
import { chunked, fetchAllPages } from "./fetchAllPages";

/** A table of `count` numbered rows served with the given per-answer cap. */
function pagedSource(count: number, cap: number) {
  const requests: [number, number][] = [];
  const fetchPage = async (from: number, to: number) => {
    requests.push([from, to]);
    const end = Math.min(to + 1, from + cap, count);
    return { data: Array.from({ length: Math.max(0, end - from) }, (_, i) => from + i), error: null };
  };
  return { requests, fetchPage };
}

describe("fetchAllPages", () => {
  it.each([
    { count: 2500, requests: [[0, 999], [1000, 1999], [2000, 2999]] },
    { count: 1000, requests: [[0, 999], [1000, 1999]] },
    { count: 0, requests: [[0, 999]] },
  ])("reads $count rows in $requests.length request(s)", async ({ count, requests }) => {
    const source = pagedSource(count, 1000);
    const rows = await fetchAllPages(source.fetchPage);
    expect(rows).toEqual(Array.from({ length: count }, (_, i) => i));
    expect(source.requests).toEqual(requests);
  });

  it("never takes a page cut by a server cap below the page size for the end", async () => {
    const source = pagedSource(1200, 500);
    const rows = await fetchAllPages(source.fetchPage, { pageSize: 1000, serverRowCap: 500 });
    expect(rows?.length).toBe(1200);
    expect(source.requests[0]).toEqual([0, 499]);
  });

  it.each([
    { name: "an error answer", answer: { data: null, error: { code: "57014", message: "timeout" } } },
    { name: "a missing page", answer: { data: null, error: null } },
  ])("gives no result for $name on a later page", async ({ answer }) => {
    const errors: unknown[] = [];
    let calls = 0;
    const rows = await fetchAllPages(
      async () => (++calls === 1 ? { data: Array.from({ length: 1000 }, () => 1), error: null } : answer),
      { onError: (error) => errors.push(error) },
    );
    expect(rows).toBeNull();
    expect(errors.length).toBe(1);
  });

  it("gives no result when a request throws", async () => {
    expect(await fetchAllPages(() => Promise.reject(new TypeError("fetch failed")))).toBeNull();
  });
});

describe("chunked", () => {
  it("splits 250 ids into 100, 100 and 50", () => {
    const ids = Array.from({ length: 250 }, (_, i) => `id${i}`);
    expect(chunked(ids).map((c) => c.length)).toEqual([100, 100, 50]);
    expect(chunked(ids).flat()).toEqual(ids);
  });
});
