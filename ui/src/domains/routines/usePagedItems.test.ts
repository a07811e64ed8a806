// A long list drawn a page at a time: what is drawn, what is left, and where drawing starts again.
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { usePagedItems } from "./usePagedItems";

const letters = (count: number) => Array.from({ length: count }, (_, i) => String.fromCharCode(97 + i));

describe("usePagedItems", () => {
  it("draws a page, then one more on each request, until nothing is left", () => {
    const { result } = renderHook(() => usePagedItems(letters(8), 3, "templates"));
    expect(result.current.visible).toEqual(["a", "b", "c"]);
    expect(result.current.left).toBe(5);
    act(() => result.current.showMore());
    expect(result.current.visible).toEqual(letters(6));
    act(() => result.current.showMore());
    expect(result.current.visible).toEqual(letters(8));
    expect(result.current.left).toBe(0);
  });

  it("starts again at the first page when the key changes, and keeps the drawn count when only the items do", () => {
    const { result, rerender } = renderHook(({ items, key }) => usePagedItems(items, 3, key), {
      initialProps: { items: letters(8), key: "templates" },
    });
    act(() => result.current.showMore());
    rerender({ items: letters(10), key: "templates" });
    expect(result.current.visible).toEqual(letters(6));
    expect(result.current.left).toBe(4);
    rerender({ items: letters(5), key: "assigned" });
    expect(result.current.visible).toEqual(letters(3));
    expect(result.current.left).toBe(2);
  });
});
