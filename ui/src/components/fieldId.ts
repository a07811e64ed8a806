import { useEffect, useId } from "react";

export function labelToId(label: string): string {
  return label.toLowerCase().replace(/\s+/g, "-");
}

// Ids derived from labels, per field instance. Two fields with the same label (a screen and a
// dialog above it) would otherwise share an id, and each label would name the wrong field.
const claimsByOwner = new Map<string, { base: string; id: string }>();
const claimedIds = new Set<string>();

function claim(owner: string, base: string, rendered?: string): string {
  const existing = claimsByOwner.get(owner);
  if (existing && existing.base === base) return existing.id;
  if (existing) release(owner);
  // Re-claiming after a remount keeps the id already on screen (that element in the document is this field).
  if (rendered !== undefined && !claimedIds.has(rendered)) {
    claimsByOwner.set(owner, { base, id: rendered });
    claimedIds.add(rendered);
    return rendered;
  }
  let candidate = base;
  for (let n = 2; claimedIds.has(candidate) || document.getElementById(candidate) !== null; n += 1) {
    candidate = `${base}-${n}`;
  }
  claimsByOwner.set(owner, { base, id: candidate });
  claimedIds.add(candidate);
  return candidate;
}

function release(owner: string): void {
  const existing = claimsByOwner.get(owner);
  if (!existing) return;
  claimsByOwner.delete(owner);
  claimedIds.delete(existing.id);
}

/** The given id, else one derived from the label that no other field on the page holds, else a generated one. */
export function useFieldId(id: string | undefined, label: string | undefined): string {
  const owner = useId();
  const base = id === undefined && label ? labelToId(label) : undefined;
  const derived = base !== undefined ? claim(owner, base) : undefined;
  useEffect(() => {
    if (base === undefined) return;
    claim(owner, base, derived);
    return () => release(owner);
  }, [owner, base, derived]);
  return id ?? derived ?? `field${owner.replace(/[^a-zA-Z0-9_-]/g, "")}`;
}
