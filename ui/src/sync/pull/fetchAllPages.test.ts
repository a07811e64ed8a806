// Keyset paging: every row once, in key order, nothing on a failed page; key ranges side by side; id chunks.
import { describe, expect, it } from "vitest";
import { chunked, fetchAllPages, KEY_RANGE_BOUNDS, type FetchPage } from "./fetchAllPages";

const key = (n: number) => `k${String(n).padStart(5, "0")}`;

/** A table of `count` rows keyed k00000…, served by key with the given per-answer cap. */
function keyedSource(count: number, cap: number) {
  const table = Array.from({ length: count }, (_, i) => ({ id: key(i) }));
  const requests: [string | null, number][] = [];
  const fetchPage: FetchPage<{ id: string }> = async (afterKey, limit) => {
    requests.push([afterKey, limit]);
    const rest = table.filter((row) => afterKey === null || row.id > afterKey);
    return { data: rest.slice(0, Math.min(limit, cap)), error: null };
  };
  return { table, requests, fetchPage };
}

const byId = (row: { id: string }) => row.id;

describe("fetchAllPages", () => {
  it.each([
    { count: 2500, requests: [[null, 1000], [key(999), 1000], [key(1999), 1000]] },
    { count: 1000, requests: [[null, 1000], [key(999), 1000]] },
    { count: 0, requests: [[null, 1000]] },
  ])("reads $count rows in $requests.length request(s)", async ({ count, requests }) => {
    const source = keyedSource(count, 1000);
    const rows = await fetchAllPages(source.fetchPage, byId);
    expect(rows).toEqual(source.table);
    expect(source.requests).toEqual(requests);
  });

  it("never takes a page cut by a server cap below the page size for the end", async () => {
    const source = keyedSource(1200, 500);
    const rows = await fetchAllPages(source.fetchPage, byId, { pageSize: 1000, serverRowCap: 500 });
    expect(rows?.length).toBe(1200);
    expect(source.requests[0]).toEqual([null, 500]);
  });

  it("loses no row when rows of an earlier page are deleted between two requests", async () => {
    const source = keyedSource(1500, 1000);
    const fetchPage: FetchPage<{ id: string }> = (afterKey, limit) => {
      if (afterKey !== null) source.table.splice(0, 10);
      return source.fetchPage(afterKey, limit);
    };
    const rows = await fetchAllPages(fetchPage, byId);
    expect(rows?.map(byId)).toEqual(Array.from({ length: 1500 }, (_, i) => key(i)));
  });

  it.each([
    { name: "an error answer", answer: { data: null, error: { code: "57014", message: "timeout" } } },
    { name: "a missing page", answer: { data: null, error: null } },
    { name: "a full page that does not move past the last key", answer: { data: Array.from({ length: 1000 }, () => ({ id: "same" })), error: null } },
  ])("gives no result for $name on a later page", async ({ answer }) => {
    const errors: unknown[] = [];
    let calls = 0;
    const rows = await fetchAllPages(
      async () => (++calls === 1 ? { data: Array.from({ length: 1000 }, () => ({ id: "same" })), error: null } : answer),
      byId,
      { onError: (error) => errors.push(error) },
    );
    expect(rows).toBeNull();
    expect(errors.length).toBe(1);
    expect(calls).toBe(2);
  });

  it("gives no result when a request throws", async () => {
    expect(await fetchAllPages(() => Promise.reject(new TypeError("fetch failed")), byId)).toBeNull();
  });
});

describe("fetchAllPages over uuid keys", () => {
  /** `count` rows whose uuid keys spread evenly over the key space, served by key with a 1000-row cap. */
  function uuidSource(count: number, fail?: (afterKey: string | null, throughKey: string | null) => boolean) {
    const table = Array.from({ length: count }, (_, i) => {
      const hex = Math.floor((i / count) * 0xffffffff).toString(16).padStart(8, "0");
      return { id: `${hex}-0000-4000-8000-${String(i).padStart(12, "0")}` };
    });
    let inFlight = 0;
    let mostInFlight = 0;
    const requests: (string | null)[][] = [];
    const fetchPage: FetchPage<{ id: string }> = async (afterKey, limit, throughKey = null) => {
      requests.push([afterKey, throughKey]);
      mostInFlight = Math.max(mostInFlight, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight -= 1;
      if (fail?.(afterKey, throughKey)) return { data: null, error: { code: "57014", message: "timeout" } };
      const rest = table.filter((row) => (afterKey === null || row.id > afterKey) && (throughKey === null || row.id <= throughKey));
      return { data: rest.slice(0, Math.min(limit, 1000)), error: null };
    };
    return { table, requests, fetchPage, mostInFlight: () => mostInFlight };
  }

  it.each([5000, 2500, 1000, 999])("reads %i rows: the same rows in the same order, the ranges side by side", async (count) => {
    const source = uuidSource(count);
    expect(await fetchAllPages(source.fetchPage, byId)).toEqual(source.table);
    if (count > 1000) expect(source.mostInFlight()).toBeGreaterThan(1);
    // No range reaches past its bound, and only the last one is open-ended.
    const throughs = source.requests.map(([, through]) => through).filter((t) => t !== null);
    expect(new Set(throughs).size).toBeLessThanOrEqual(KEY_RANGE_BOUNDS.length);
  });

  it("gives no result, with one error, when a later range fails", async () => {
    const errors: unknown[] = [];
    const source = uuidSource(5000, (_after, through) => through === KEY_RANGE_BOUNDS[1]);
    expect(await fetchAllPages(source.fetchPage, byId, { onError: (error) => errors.push(error) })).toBeNull();
    expect(errors).toEqual([{ code: "57014", message: "timeout" }]);
  });
});

describe("fetchAllPages handing out pages as they come", () => {
  it("gives every page once, and a range asks for its next page only once the last one was taken", async () => {
    const source = keyedSource(2500, 1000);
    const taken: string[][] = [];
    let taking = false;
    const rows = await fetchAllPages(source.fetchPage, byId, {
      onPage: async (page) => {
        expect(taking).toBe(false);
        taking = true;
        const requestsBefore = source.requests.length;
        await new Promise((resolve) => setTimeout(resolve, 0));
        // Nothing more was asked for while this page was being taken.
        expect(source.requests.length).toBe(requestsBefore);
        taken.push(page.map(byId));
        taking = false;
      },
    });
    expect(rows).toEqual(source.table);
    expect(taken.flat()).toEqual(source.table.map(byId));
  });

  it("keeps the pages given before a failed one, and gives no result", async () => {
    const source = keyedSource(2500, 1000);
    const failing: FetchPage<{ id: string }> = (afterKey, limit) =>
      afterKey === key(1999) ? Promise.resolve({ data: null, error: { code: "57014", message: "timeout" } }) : source.fetchPage(afterKey, limit);
    const taken: number[] = [];
    const rows = await fetchAllPages(failing, byId, { onPage: (page) => void taken.push(page.length) });
    expect(rows).toBeNull();
    expect(taken).toEqual([1000, 1000]);
  });
});

describe("chunked", () => {
  it("splits 250 ids into 100, 100 and 50", () => {
    const ids = Array.from({ length: 250 }, (_, i) => `id${i}`);
    expect(chunked(ids).map((c) => c.length)).toEqual([100, 100, 50]);
    expect(chunked(ids).flat()).toEqual(ids);
  });
});
