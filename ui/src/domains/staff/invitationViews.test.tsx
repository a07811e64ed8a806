import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../../components/toasts";
import { i18n } from "../../i18n";
import type { GymInvite } from "./gymInvite";
import { GymInviteError } from "./gymInviteErrors";
import { InviteByEmailForm } from "./InviteByEmailForm";
import { INITIAL_INVITE_STATE, inviteStore, type InviteState } from "./inviteStore";
import { PendingInvitesPanel } from "./PendingInvitesPanel";

const writeText = vi.fn<(text: string) => Promise<void>>();

function invite(id: string, role: GymInvite["role"], expiresAt = "2999-01-01T00:00:00Z"): GymInvite {
  return { id, gymId: "g1", email: `${id}@gym.test`, role, token: `tok-${id}`, expiresAt, createdAt: "2026-03-01T00:00:00Z" };
}

function seed(patch: Partial<InviteState> = {}) {
  inviteStore.setState({
    ...INITIAL_INVITE_STATE,
    createInvite: vi.fn(async () => ({ invite: invite("new", "trainer"), delivery: "not-sent" as const, url: "https://site.test/en/invite/tok-new" })),
    cancelInvite: vi.fn(async () => {}),
    ...patch,
  });
}

function setOnline(online: boolean) {
  Object.defineProperty(navigator, "onLine", { configurable: true, get: () => online });
  window.dispatchEvent(new Event(online ? "online" : "offline"));
}

beforeEach(async () => {
  await i18n.changeLanguage("en");
  writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  setOnline(true);
  seed();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("InviteByEmailForm", () => {
  const send = () => fireEvent.click(screen.getByRole("button", { name: "Send invitation" }));
  const typeEmail = (value: string) => fireEvent.change(screen.getByLabelText("Email"), { target: { value } });

  it("refuses a blank address on the field without asking the backend", async () => {
    render(<InviteByEmailForm gymId="g1" roles={["admin", "trainer"]} />);
    typeEmail("   ");
    await act(async () => send());
    expect(screen.getByText("Enter a valid email address.")).toBeInTheDocument();
    expect(inviteStore.getState().createInvite).not.toHaveBeenCalled();
  });

  it("sends with the chosen role and shows the link to copy when the e-mail was not sent", async () => {
    render(<InviteByEmailForm gymId="g1" roles={["admin", "trainer"]} />);
    expect(screen.getByText("They will join through Korvane Gym")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Role"), { target: { value: "trainer" } });
    expect(screen.getByText("They will join through Korvane Coach")).toBeInTheDocument();
    typeEmail("Ann@Gym.test");
    await act(async () => send());
    expect(inviteStore.getState().createInvite).toHaveBeenCalledWith("g1", "Ann@Gym.test", "trainer");
    expect(screen.getByText(/The invitation for new@gym.test is ready/)).toBeInTheDocument();
    expect(screen.getByTestId("invite-link")).toHaveTextContent("https://site.test/en/invite/tok-new");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy link" })));
    expect(writeText).toHaveBeenCalledWith("https://site.test/en/invite/tok-new");
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Invite someone else" }));
    expect(screen.getByLabelText("Email")).toHaveValue("");
    expect(screen.getByLabelText("Role")).toHaveValue("trainer");
  });

  it.each([
    ["INVALID_EMAIL", "Enter a valid email address.", true],
    ["INVITE_SEND_COOLDOWN", "An invitation was just emailed to that address. It's still valid — wait a few minutes before sending another.", false],
  ] as const)("shows the refusal %s where it belongs", async (code, text, onField) => {
    seed({ createInvite: vi.fn(async () => Promise.reject(new GymInviteError(code))) });
    render(<InviteByEmailForm gymId="g1" roles={["client"]} />);
    expect(screen.queryByLabelText("Role")).not.toBeInTheDocument();
    typeEmail("x@gym.test");
    await act(async () => send());
    expect(inviteStore.getState().createInvite).toHaveBeenCalledWith("g1", "x@gym.test", "client");
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByLabelText("Email").getAttribute("aria-invalid") === "true").toBe(onField);
  });

  it("offers no sending while offline", () => {
    setOnline(false);
    render(<InviteByEmailForm gymId="g1" roles={["client"]} />);
    expect(screen.getByText("You're offline. Reconnect to send or cancel invitations.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send invitation" })).toBeDisabled();
  });
});

describe("PendingInvitesPanel", () => {
  const renderPanel = (roles: GymInvite["role"][]) =>
    render(
      <ToastProvider>
        <div data-testid="slot">
          <PendingInvitesPanel gymId="g1" roles={roles} />
        </div>
      </ToastProvider>,
    );

  it("lists only the invitations of its roles", () => {
    seed({ invites: [invite("c1", "client"), invite("t1", "trainer"), invite("a1", "admin")] });
    renderPanel(["admin", "trainer", "practitioner"]);
    expect(screen.getAllByTestId("pending-invite").map((line) => line.textContent)).toEqual([
      expect.stringContaining("t1@gym.test"),
      expect.stringContaining("a1@gym.test"),
    ]);
  });

  it("takes no room without matching invitations, and shows the store's error instead of the list", () => {
    seed({ invites: [invite("c1", "client")] });
    renderPanel(["trainer"]);
    expect(screen.getByTestId("slot")).toBeEmptyDOMElement();
    cleanup();
    seed({ invites: [invite("t1", "trainer")], error: "We couldn't load your pending invitations." });
    renderPanel(["trainer"]);
    expect(screen.getByRole("alert")).toHaveTextContent("We couldn't load your pending invitations.");
    expect(screen.queryByTestId("pending-invite")).not.toBeInTheDocument();
  });

  it("marks an expired invitation, disables its copy but still cancels it after confirmation", async () => {
    seed({ invites: [invite("t1", "trainer", "2020-01-01T00:00:00Z")] });
    renderPanel(["trainer"]);
    const line = screen.getByTestId("pending-invite");
    expect(within(line).getByText("Expired")).toBeInTheDocument();
    expect(within(line).getByRole("button", { name: "Copy link" })).toBeDisabled();
    fireEvent.click(within(line).getByRole("button", { name: "Cancel invite" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("The link sent to t1@gym.test will stop working.");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Cancel invite" })));
    expect(inviteStore.getState().cancelInvite).toHaveBeenCalledWith("g1", "t1");
    expect(screen.getByText("Invitation to t1@gym.test canceled.")).toBeInTheDocument();
  });

  it("keeps the dialog open and shows the refusal when cancelling fails", async () => {
    seed({ invites: [invite("t1", "trainer")], cancelInvite: vi.fn(async () => Promise.reject(new GymInviteError("NOT_GYM_ADMIN"))) });
    renderPanel(["trainer"]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel invite" }));
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel invite" })));
    expect(screen.getByText("Only an owner or admin of this gym can manage invitations.")).toBeInTheDocument();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("copies the invitation's link in the UI language and reports a failed copy", async () => {
    await i18n.changeLanguage("es");
    seed({ invites: [invite("t1", "trainer")] });
    renderPanel(["trainer"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copiar enlace" })));
    expect(writeText).toHaveBeenCalledWith(expect.stringMatching(/[^/]\/invite\/tok-t1$/));
    expect(writeText.mock.calls[0][0]).not.toMatch(/\/(en|es|it)\/invite/);
    writeText.mockRejectedValueOnce(new Error("denied"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copiado" })));
    expect(screen.getByText("No se pudo copiar el enlace. Selecciónalo y cópialo a mano.")).toBeInTheDocument();
  });

  it("disables cancelling while offline", () => {
    setOnline(false);
    seed({ invites: [invite("t1", "trainer")] });
    renderPanel(["trainer"]);
    expect(screen.getByRole("button", { name: "Cancel invite" })).toBeDisabled();
  });
});
