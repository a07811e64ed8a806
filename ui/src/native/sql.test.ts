import { afterEach, describe, expect, it } from "vitest";
import { resetInvokeTransport, setInvokeTransport } from "./invoke";
import { sqlExecute, sqlLoad, sqlSelect, sqlSelectValues } from "./sql";

function answering(result: unknown) {
  const calls: [string, Record<string, unknown>][] = [];
  setInvokeTransport({
    invoke: async (command, args) => {
      calls.push([command, args]);
      return result;
    },
  });
  return calls;
}

afterEach(() => resetInvokeTransport());

describe("SQL plugin bindings", () => {
  it("loads by connection string and answers the database key", async () => {
    const calls = answering("sqlite:trelnock-gym.db");
    await expect(sqlLoad("sqlite:trelnock-gym.db")).resolves.toBe("sqlite:trelnock-gym.db");
    expect(calls).toEqual([["plugin:sql|load", { db: "sqlite:trelnock-gym.db" }]]);
  });

  it("turns the execute pair into rowsAffected and lastInsertId", async () => {
    const calls = answering([3, 42]);
    await expect(sqlExecute("db", "UPDATE t SET a = ?", [1])).resolves.toEqual({
      rowsAffected: 3,
      lastInsertId: 42,
    });
    expect(calls).toEqual([["plugin:sql|execute", { db: "db", query: "UPDATE t SET a = ?", values: [1] }]]);
  });

  it("refuses an execute answer of the wrong shape", async () => {
    answering({ rowsAffected: 1 });
    await expect(sqlExecute("db", "DELETE FROM t")).rejects.toThrow(/unexpected result/);
  });

  it.each([
    ["null", null],
    ["absent", undefined],
  ])("reads a %s select result as no rows", async (_kind, result) => {
    answering(result);
    await expect(sqlSelect("db", "SELECT 1")).resolves.toEqual([]);
  });

  it("rebuilds row objects in column order and sends an empty value list by default", async () => {
    const calls = answering({ columns: ["b", "a"], rows: [[1, 2], [3, null]] });
    const rows = await sqlSelect("db", "SELECT b, a FROM t");
    expect(rows).toEqual([{ b: 1, a: 2 }, { b: 3, a: null }]);
    expect(Object.keys(rows[0])).toEqual(["b", "a"]);
    expect(calls[0]).toEqual(["plugin:sql|select", { db: "db", query: "SELECT b, a FROM t", values: [] }]);
  });

  it("keeps every column of the value lists, even two of one name", async () => {
    answering({ columns: ["id", "id"], rows: [["g1", "m1"]] });
    await expect(sqlSelectValues("db", "SELECT g.id, m.id FROM g JOIN m")).resolves.toEqual({
      columns: ["id", "id"],
      rows: [["g1", "m1"]],
    });
  });

  it.each([
    ["a list of row objects", [{ a: 1 }]],
    ["a row shorter than the columns", { columns: ["a", "b"], rows: [[1]] }],
    ["a row that is not a list", { columns: ["a"], rows: [{ a: 1 }] }],
    ["a column name that is not text", { columns: [1], rows: [] }],
    ["text", "rows"],
  ])("refuses a select answer that is %s", async (_kind, result) => {
    answering(result);
    await expect(sqlSelect("db", "SELECT a FROM t")).rejects.toThrow(/plugin:sql\|select answered an unexpected result/);
  });
});
