// The guard every dialog action runs through: one at a time, and silent once its dialog is gone.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useGuardedSubmit } from "./useGuardedSubmit";

afterEach(cleanup);

function Form({ action, onDone, onError }: { action: () => Promise<void>; onDone: () => void; onError: (failure: unknown) => void }) {
  const { submitting, submit } = useGuardedSubmit(onError);
  return (
    <button type="button" aria-busy={submitting} onClick={() => submit(action, onDone)}>
      Save
    </button>
  );
}

function held() {
  let settle!: { resolve: () => void; reject: (error: Error) => void };
  const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe("useGuardedSubmit", () => {
  it("ignores a second submission while one runs, then reports the end and frees the flag", async () => {
    const run = held();
    const action = vi.fn(() => run.promise);
    const onDone = vi.fn();
    render(<Form action={action} onDone={onDone} onError={() => {}} />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.click(screen.getByRole("button"));
    expect(action).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button")).toHaveAttribute("aria-busy", "true");
    await act(async () => run.resolve());
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button")).toHaveAttribute("aria-busy", "false");
  });

  it.each([
    ["succeeds", (run: ReturnType<typeof held>) => run.resolve()],
    ["fails", (run: ReturnType<typeof held>) => run.reject(new Error("offline"))],
  ])("tells nobody when an action that outlived its dialog %s", async (_label, settle) => {
    const run = held();
    const onDone = vi.fn();
    const onError = vi.fn();
    const { unmount } = render(<Form action={() => run.promise} onDone={onDone} onError={onError} />);
    fireEvent.click(screen.getByRole("button"));
    unmount();
    await act(async () => settle(run));
    expect(onDone).not.toHaveBeenCalled();
    expect(onError).not.toHaveBeenCalled();
  });
});
