import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { i18n } from "../../i18n";
import { INITIAL_INVITE_STATE, inviteStore } from "../staff/inviteStore";
import { InviteClientModal } from "./InviteClientModal";
import { clientStore, type ClientState, type InviteCode } from "./memberStore";

const renewals = vi.hoisted(() => new Set<(renewal: { id: string; code: string }) => void>());
vi.mock("./joinCodeCollisions", () => ({
  subscribeJoinCodeRenewals: (listener: (renewal: { id: string; code: string }) => void) => {
    renewals.add(listener);
    return () => renewals.delete(listener);
  },
}));

const writeText = vi.fn<(text: string) => Promise<void>>();
let generate: Mock<ClientState["generateInviteCode"]>;

const made: InviteCode = {
  id: "code-1",
  gymId: "g-1",
  code: "QRS7KP",
  createdBy: "u1",
  expiresAt: "2026-04-01T18:30:00.000Z",
  maxUses: 1,
  currentUses: 0,
  createdAt: "2026-03-25T18:30:00.000Z",
};

function Harness() {
  return <InviteClientModal gymId="g-1" open={open} onClose={onClose} />;
}
let open = true;
const onClose = vi.fn(() => {
  open = false;
});

beforeEach(async () => {
  await i18n.changeLanguage("en");
  open = true;
  onClose.mockClear();
  writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  generate = vi.fn(async () => made);
  clientStore.setState({ generateInviteCode: generate });
  inviteStore.setState({ ...INITIAL_INVITE_STATE });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const dialog = () => screen.getByRole("dialog");
const codeTab = () => fireEvent.click(within(dialog()).getByRole("tab", { name: "Shared code" }));
const field = (label: string) => within(dialog()).getByLabelText(label);

describe("InviteClientModal", () => {
  it("opens on the e-mail form for clients, and keeps what was typed across tabs", () => {
    render(<Harness />);
    expect(within(dialog()).getByRole("tab", { name: "By email" })).toHaveAttribute("aria-selected", "true");
    expect(within(dialog()).queryByLabelText("Role")).not.toBeInTheDocument();
    fireEvent.change(field("Email"), { target: { value: "ann@gym.test" } });
    codeTab();
    fireEvent.change(field("Days valid"), { target: { value: "3" } });
    fireEvent.click(within(dialog()).getByRole("tab", { name: "By email" }));
    expect(field("Email")).toHaveValue("ann@gym.test");
    codeTab();
    expect(field("Days valid")).toHaveValue("3");
  });

  it.each([
    ["0.5", "1", "Days valid must be a whole number of at least 1."],
    ["1.5", "1", "Days valid must be a whole number of at least 1."],
    ["1e3", "1", "Days valid must be a whole number of at least 1."],
    ["", "1", "Days valid must be a whole number of at least 1."],
    ["7", "1.5", "Max uses must be a whole number of at least 1, or empty."],
    ["7", "0", "Max uses must be a whole number of at least 1, or empty."],
  ])("refuses days %j with max uses %j before making anything", async (days, max, message) => {
    render(<Harness />);
    codeTab();
    fireEvent.change(field("Days valid"), { target: { value: days } });
    fireEvent.change(field("Max uses"), { target: { value: max } });
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    expect(within(dialog()).getByText(message)).toBeInTheDocument();
    expect(generate).not.toHaveBeenCalled();
  });

  it("makes an unlimited code valid the whole days asked, shows it and copies it", async () => {
    const before = new Date();
    render(<Harness />);
    codeTab();
    fireEvent.change(field("Days valid"), { target: { value: "1" } });
    fireEvent.change(field("Max uses"), { target: { value: " " } });
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    const [gymId, options] = generate.mock.calls[0];
    expect(gymId).toBe("g-1");
    expect(options.maxUses).toBeNull();
    const expiry = new Date(before);
    expiry.setDate(expiry.getDate() + 1);
    expect(Math.abs((options.expiresAt as Date).getTime() - expiry.getTime())).toBeLessThan(60_000);

    expect(within(dialog()).getByTestId("join-code")).toHaveTextContent("QRS7KP");
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Copy code" })));
    expect(writeText).toHaveBeenCalledWith("QRS7KP");
    expect(within(dialog()).getByRole("button", { name: "Copied!" })).toBeInTheDocument();
  });

  it("follows the code when a collision on the server gave it a new one", async () => {
    render(<Harness />);
    codeTab();
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    act(() => {
      for (const listener of renewals) listener({ id: "other", code: "AAAAAA" });
    });
    expect(within(dialog()).getByTestId("join-code")).toHaveTextContent("QRS7KP");
    act(() => {
      for (const listener of renewals) listener({ id: "code-1", code: "NEW234" });
    });
    expect(within(dialog()).getByTestId("join-code")).toHaveTextContent("NEW234");
  });

  it("keeps the code on screen when the clipboard refuses it", async () => {
    writeText.mockRejectedValue(new Error("denied"));
    render(<Harness />);
    codeTab();
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Copy code" })));
    expect(within(dialog()).getByText("Clipboard copy failed. Copy the code manually.")).toBeInTheDocument();
    expect(within(dialog()).getByTestId("join-code")).toHaveTextContent("QRS7KP");
  });

  it("shows a failed generation as its message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    generate.mockRejectedValue(new Error("not authenticated"));
    render(<Harness />);
    codeTab();
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    expect(within(dialog()).getByRole("alert")).not.toBeEmptyDOMElement();
    expect(within(dialog()).queryByTestId("join-code")).not.toBeInTheDocument();
  });

  it("starts over on the e-mail tab with the defaults after being closed", async () => {
    const { rerender } = render(<Harness />);
    codeTab();
    fireEvent.change(field("Days valid"), { target: { value: "30" } });
    await act(async () => fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" })));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalled();
    rerender(<Harness />);
    open = true;
    rerender(<Harness />);
    expect(within(dialog()).getByRole("tab", { name: "By email" })).toHaveAttribute("aria-selected", "true");
    codeTab();
    expect(field("Days valid")).toHaveValue("7");
    expect(field("Max uses")).toHaveValue("1");
    expect(within(dialog()).queryByTestId("join-code")).not.toBeInTheDocument();
  });

  it("shows no code generated after it was closed, nor that generation's busy state", async () => {
    let answer: (code: InviteCode) => void = () => {};
    generate.mockImplementation(() => new Promise<InviteCode>((resolve) => (answer = resolve)));
    const { rerender } = render(<Harness />);
    codeTab();
    fireEvent.change(field("Days valid"), { target: { value: "30" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Generate code" }));
    expect(within(dialog()).getByRole("button", { name: "Generate code" })).toHaveAttribute("aria-busy", "true");
    // The dialog's own close button (the cross) stays usable while the code is being made.
    fireEvent.click(within(dialog()).getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalled();
    rerender(<Harness />);
    open = true;
    rerender(<Harness />);
    await act(async () => answer(made));
    codeTab();
    expect(within(dialog()).queryByTestId("join-code")).not.toBeInTheDocument();
    expect(field("Days valid")).toHaveValue("7");
    expect(within(dialog()).getByRole("button", { name: "Generate code" })).not.toHaveAttribute("aria-busy");
  });
});
