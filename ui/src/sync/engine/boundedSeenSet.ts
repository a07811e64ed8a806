/** Remembers the last `limit` ids; `check` is true only the first time an id is seen. */
export function boundedSeenSet(limit: number): { check(id: string): boolean } {
  const seen = new Set<string>();
  return {
    check(id) {
      if (seen.has(id)) return false;
      seen.add(id);
      if (seen.size > limit) {
        const oldest = seen.values().next().value as string;
        seen.delete(oldest);
      }
      return true;
    },
  };
}
