import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { gate } from "../../test/scriptedBackend";
import { i18n } from "../i18n";
import { ToastProvider } from "../components/toasts";
import { OAuthExchangeError, type OAuthSignInOptions, type OAuthSignInResult, type runOAuthSignIn } from "./oauthSignIn";
import { ProviderSignIn } from "./ProviderSignIn";

function renderWith(run: typeof runOAuthSignIn) {
  return render(
    <ToastProvider>
      <ProviderSignIn runSignIn={run} />
    </ToastProvider>,
  );
}

beforeEach(async () => {
  await i18n.changeLanguage("en");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ProviderSignIn", () => {
  it("disables the buttons while one sign-in waits, and cancels it from the waiting line", async () => {
    let options: OAuthSignInOptions | undefined;
    const run = vi.fn((_provider: string, given?: OAuthSignInOptions) => {
      options = given;
      return new Promise<OAuthSignInResult>((resolve) => given?.signal?.addEventListener("abort", () => resolve("dismissed")));
    });
    renderWith(run);
    await userEvent.click(screen.getByRole("button", { name: "Continue with Google" }));
    expect(run).toHaveBeenCalledWith("google", expect.anything());
    expect(screen.getByRole("button", { name: "Continue with Apple" })).toBeDisabled();
    expect(screen.getByRole("button", { name: /Continue with Google/ })).toHaveAttribute("aria-busy", "true");
    expect(screen.getByText("Finish signing in in your browser.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(options?.signal?.aborted).toBe(true);
    await waitFor(() => expect(screen.getByRole("button", { name: "Continue with Apple" })).toBeEnabled());
    expect(screen.queryByText("Finish signing in in your browser.")).toBeNull();
  });

  it.each([
    ["a run that timed out", async () => "timed-out" as const, "Sign-in wasn't completed. Please try again."],
    ["an exchange that took too long", async () => Promise.reject(new OAuthExchangeError("timeout")), "Sign-in took too long to finish. Please try again."],
    ["a rejected code at the end", async () => Promise.reject(new OAuthExchangeError("rejected")), "That sign-in link is no longer valid. Please try again."],
    ["another failure", async () => Promise.reject(new Error("Failed to fetch")), "Couldn't reach the server. Check your connection and try again."],
  ])("shows a toast for %s", async (_label, run, text) => {
    renderWith(run);
    await userEvent.click(screen.getByRole("button", { name: "Continue with Apple" }));
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("shows each notice of a running sign-in as a toast", async () => {
    const finish = gate<OAuthSignInResult>();
    renderWith(async (_provider, options) => {
      options?.onNotice?.({ kind: "code-rejected" });
      options?.onNotice?.({ kind: "provider-error", error: "access_denied", description: "" });
      return finish.promise;
    });
    await userEvent.click(screen.getByRole("button", { name: "Continue with Google" }));
    expect(await screen.findByText("That sign-in link is no longer valid. Please try again.")).toBeInTheDocument();
    expect(screen.getByText(i18n.t("errors.providerDenied"))).toBeInTheDocument();
    finish.open("signed-in");
  });

  it("cancels a waiting sign-in when the screen goes away", async () => {
    let signal: AbortSignal | undefined;
    const { unmount } = renderWith((_provider, options) => {
      signal = options?.signal;
      return new Promise(() => undefined);
    });
    await userEvent.click(screen.getByRole("button", { name: "Continue with Google" }));
    unmount();
    expect(signal?.aborted).toBe(true);
  });
});
