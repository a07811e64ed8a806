/** How a refused push counts towards giving a row up, by the error's SQLSTATE. */
import { sqlStateOf } from "../../lib/sqlState";

export type PushErrorKind = "data" | "permission" | "uncounted";

const SQLSTATE = /^[0-9A-Z]{5}$/;

export { sqlStateOf };

export function classifyPushError(error: unknown): PushErrorKind {
  const code = sqlStateOf(error);
  if (code === null) return "uncounted";
  if (SQLSTATE.test(code) && (code.startsWith("22") || code === "23502")) return "data";
  if (code === "42501") return "permission";
  return "uncounted";
}
