import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { i18n } from "../../i18n";
import type { UndoHandle } from "../../sync/push/undoWindow";
import { ActionToast } from "./ActionToast";
import { actionToastStore } from "./actionToastStore";
import { showUndoToast } from "./showUndoToast";
import { ToastProvider, useToast } from "./ToastProvider";
import type { ToastApi } from "./toastTypes";

let api: ToastApi;
function Capture() {
  api = useToast();
  return null;
}

function renderProvider() {
  return render(
    <ToastProvider>
      <Capture />
    </ToastProvider>,
  );
}

function messages(): string[] {
  return screen.queryAllByRole("status").map((toast) => toast.textContent ?? "");
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  actionToastStore.setState({ toast: null });
});

describe("toast stack", () => {
  it("keeps five: a sixth toast drops the oldest at once", () => {
    renderProvider();
    act(() => {
      for (let i = 1; i <= 6; i += 1) api.info(`message ${i}`);
    });
    expect(messages()).toEqual(["message 2", "message 3", "message 4", "message 5", "message 6"]);
  });

  it("hides a toast after its duration and removes it after the exit animation", () => {
    renderProvider();
    act(() => api.success("Saved"));
    act(() => vi.advanceTimersByTime(3999));
    expect(messages()).toEqual(["Saved"]);
    act(() => vi.advanceTimersByTime(1));
    expect(messages()).toEqual(["Saved"]);
    act(() => vi.advanceTimersByTime(200));
    expect(messages()).toEqual([]);
  });

  it("closes by its translated close button, and gives ids that keep counting", () => {
    renderProvider();
    act(() => {
      api.error("Failed");
      api.warning("Careful");
    });
    const ids = screen.getAllByRole("status").map((toast) => toast.getAttribute("data-toast-id"));
    const [a, b] = ids.map((id) => Number(id!.replace("toast-", "")));
    expect(b).toBe(a + 1);
    fireEvent.click(screen.getAllByRole("button", { name: "Close" })[0]);
    act(() => vi.advanceTimersByTime(200));
    expect(messages()).toEqual(["Careful"]);
  });

  it("labels the close button in the current language", async () => {
    await act(() => i18n.changeLanguage("it"));
    try {
      renderProvider();
      act(() => api.info("Salvato"));
      expect(screen.getByRole("button", { name: "Chiudi" })).toBeInTheDocument();
    } finally {
      await act(() => i18n.changeLanguage("en"));
    }
  });

  it("runs an action once even when clicked twice, then closes", () => {
    renderProvider();
    const onClick = vi.fn();
    act(() => api.action("Member deleted", { label: "Undo", onClick, durationMs: 10_000 }));
    const button = screen.getByRole("button", { name: "Undo" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(200));
    expect(messages()).toEqual([]);
  });

  it("fails outside a provider with a clear message", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Capture />)).toThrow("useToast must be used within a ToastProvider");
  });
});

describe("showUndoToast", () => {
  const NOW = 1_700_000_000_000;

  function handle(deletedAtMs: number, undo: UndoHandle["undo"] = vi.fn(async () => true)): UndoHandle {
    return { deletedAtMs, undo };
  }

  function show(h: UndoHandle) {
    showUndoToast({
      toast: api,
      message: "Transaction deleted",
      undoLabel: "Undo",
      expiredMessage: "Too late to undo",
      handle: h,
      now: () => NOW,
    });
  }

  it("lasts only what is left of the undo window", () => {
    renderProvider();
    act(() => show(handle(NOW - 5000)));
    expect(screen.getByRole("button", { name: "Undo" })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(999));
    expect(messages()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(201));
    expect(messages()).toEqual([]);
  });

  it.each([6000, 9000])("shows a plain info toast when the delete is %d ms old", (age) => {
    renderProvider();
    act(() => show(handle(NOW - age)));
    expect(messages()).toEqual(["Transaction deleted"]);
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  });

  it("calls undo once on a double click and reports a late refusal as an error", async () => {
    renderProvider();
    let settle: (restored: boolean) => void = () => {};
    const undo = vi.fn(() => new Promise<boolean>((resolve) => (settle = resolve)));
    act(() => show(handle(NOW - 1000, undo)));
    const button = screen.getByRole("button", { name: "Undo" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(undo).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(200));
    await act(async () => settle(false));
    const error = screen.getByRole("status");
    expect(error).toHaveTextContent("Too late to undo");
    expect(error).toHaveAttribute("data-variant", "error");
  });

  it("shows the expired message when undo fails, and nothing when it restores", async () => {
    renderProvider();
    act(() => show(handle(NOW - 1000, async () => Promise.reject(new Error("offline")))));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Undo" })));
    expect(messages()).toContain("Too late to undo");

    cleanup();
    renderProvider();
    act(() => show(handle(NOW - 1000, async () => true)));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Undo" })));
    act(() => vi.advanceTimersByTime(200));
    expect(messages()).toEqual([]);
  });
});

describe("ActionToast", () => {
  it("shows the store's toast, dismisses it after 8000 ms, and runs its action once", () => {
    const onAction = vi.fn();
    render(<ActionToast />);
    act(() => actionToastStore.getState().show({ message: "Payment registered", actionLabel: "View", onAction }));
    expect(screen.getByRole("status")).toHaveTextContent("Payment registered");
    fireEvent.click(screen.getByRole("button", { name: "View" }));
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("status")).toBeNull();

    act(() => actionToastStore.getState().show({ message: "Again", actionLabel: "View", onAction }));
    act(() => vi.advanceTimersByTime(7999));
    expect(screen.getByRole("status")).toHaveTextContent("Again");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("does not let an older id or an older timer clear a newer toast", () => {
    render(<ActionToast />);
    const { show, dismiss } = actionToastStore.getState();
    act(() => show({ message: "First", actionLabel: "Go", onAction: () => {} }));
    const firstId = actionToastStore.getState().toast!.id;
    act(() => vi.advanceTimersByTime(5000));
    act(() => show({ message: "Second", actionLabel: "Go", onAction: () => {} }));
    act(() => dismiss(firstId));
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.getByRole("status")).toHaveTextContent("Second");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("counts its ids on their own", () => {
    const { show } = actionToastStore.getState();
    show({ message: "a", actionLabel: "b", onAction: () => {} });
    const first = Number(actionToastStore.getState().toast!.id.replace("action-toast-", ""));
    show({ message: "a", actionLabel: "b", onAction: () => {} });
    expect(actionToastStore.getState().toast!.id).toBe(`action-toast-${first + 1}`);
  });
});
