/** Which item was just copied; the mark clears itself after a moment. */
import { useCallback, useEffect, useRef, useState } from "react";

export const COPIED_MS = 1500;

export function useCopiedFlag<K>(): { copied: K | null; markCopied(key: K): void; clearCopied(): void } {
  const [copied, setCopied] = useState<K | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  const markCopied = useCallback((key: K) => {
    stop();
    setCopied(() => key);
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(null);
    }, COPIED_MS);
  }, []);
  const clearCopied = useCallback(() => {
    stop();
    setCopied(null);
  }, []);
  return { copied, markCopied, clearCopied };
}
