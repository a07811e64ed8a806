/** Running one assignment per member, summing up partial success, and keeping a selection in option order. */

export type BulkTargetResult =
  | { targetId: string; ok: true; warning?: string }
  | { targetId: string; ok: false; error: unknown };

export interface BulkAssignOutcome {
  kind: "all" | "none" | "partial";
  succeeded: string[];
  failed: string[];
  failedNames: string;
  warned: string[];
  warnedNames: string;
  closeDialog: boolean;
  retryIds: string[];
}

function distinct(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

export async function runPerTarget(
  targetIds: readonly string[],
  fn: (id: string, isFirst: boolean) => Promise<unknown>,
): Promise<BulkTargetResult[]> {
  const results: BulkTargetResult[] = [];
  for (const [index, targetId] of distinct(targetIds).entries()) {
    try {
      const value = await fn(targetId, index === 0);
      const warning = (value as { warning?: unknown } | null | undefined)?.warning;
      results.push(typeof warning === "string" ? { targetId, ok: true, warning } : { targetId, ok: true });
    } catch (error) {
      results.push({ targetId, ok: false, error });
    }
  }
  return results;
}

export function bulkAssignOutcome(results: readonly BulkTargetResult[], nameOf: (id: string) => string): BulkAssignOutcome {
  const succeeded = results.filter((r) => r.ok).map((r) => r.targetId);
  const failed = results.filter((r) => !r.ok).map((r) => r.targetId);
  const warned = results.filter((r) => r.ok && r.warning !== undefined).map((r) => r.targetId);
  const kind = succeeded.length === 0 ? "none" : failed.length === 0 ? "all" : "partial";
  return {
    kind,
    succeeded,
    failed,
    failedNames: failed.map(nameOf).join(", "),
    warned,
    warnedNames: warned.map(nameOf).join(", "),
    closeDialog: succeeded.length > 0,
    retryIds: failed,
  };
}

export function toggleInOrder(optionIds: readonly string[], selectedIds: readonly string[], id: string): string[] {
  const selected = new Set(selectedIds);
  if (optionIds.includes(id)) {
    if (selected.has(id)) selected.delete(id);
    else selected.add(id);
  }
  return optionIds.filter((option) => selected.has(option));
}
