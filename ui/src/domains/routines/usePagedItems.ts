/**
 * A long list drawn a page at a time: the first page at once, the next when the end of what is drawn
 * comes near the screen, or on request. The list itself stays whole, so tabs and filters work over all of it.
 */
import { useCallback, useEffect, useRef, useState } from "react";

export interface PagedItems<T> {
  visible: readonly T[];
  /** Items not drawn yet. */
  left: number;
  showMore(): void;
  /** Put on an element after the drawn items: coming into view draws the next page. */
  sentinel: React.RefObject<HTMLDivElement | null>;
}

/** `resetKey`: when it changes (another tab, another gym), drawing starts again at the first page. */
export function usePagedItems<T>(items: readonly T[], pageSize: number, resetKey: string): PagedItems<T> {
  const [page, setPage] = useState({ key: resetKey, count: pageSize });
  // Set while drawing, so the list never shows a moment at the old length.
  if (page.key !== resetKey) setPage({ key: resetKey, count: pageSize });
  const count = page.key === resetKey ? page.count : pageSize;
  const left = Math.max(0, items.length - count);
  const showMore = useCallback(() => setPage({ key: resetKey, count: count + pageSize }), [resetKey, count, pageSize]);
  const sentinel = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const target = sentinel.current;
    if (left === 0 || !target || typeof IntersectionObserver === "undefined") return undefined;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && showMore(), {
      rootMargin: "600px",
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [left, showMore]);
  return { visible: items.slice(0, count), left, showMore, sentinel };
}
