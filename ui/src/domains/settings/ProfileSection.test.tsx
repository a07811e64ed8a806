import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { ProfilePatch } from "../../session/authStore";
import type { Profile } from "../../backend/mappers";
import { i18n } from "../../i18n";
import es from "../../i18n/es.json";
import it_ from "../../i18n/it.json";
import { imageFile, recordingStorage } from "./imageFixtures";
import { ProfileSection } from "./ProfileSection";

const profile: Profile = {
  id: "p-1", email: "ana@gym.test", fullName: "Ana Ruiz", phone: "+34 600 000 000", notificationPrefs: {}, createdAt: "", updatedAt: "",
};

let updateProfile: Mock<(patch: ProfilePatch) => Promise<void>>;
beforeEach(() => {
  updateProfile = vi.fn(async () => {});
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await act(() => i18n.changeLanguage("en"));
});

function show(options: { online?: boolean; of?: Profile } = {}) {
  const files = recordingStorage();
  render(<ProfileSection profile={options.of ?? profile} updateProfile={updateProfile} storage={files.storage} online={options.online ?? true} />);
  return files;
}

async function saveWith(fields: { name?: string; email?: string; phone?: string }) {
  fireEvent.click(screen.getByRole("button", { name: "Edit" }));
  if (fields.name !== undefined) fireEvent.change(screen.getByLabelText("Full name"), { target: { value: fields.name } });
  if (fields.email !== undefined) fireEvent.change(screen.getByLabelText("Email"), { target: { value: fields.email } });
  if (fields.phone !== undefined) fireEvent.change(screen.getByLabelText("Phone"), { target: { value: fields.phone } });
  fireEvent.click(screen.getByRole("button", { name: "Save" }));
  await waitFor(() => expect(screen.queryByRole("button", { name: "Saving…" })).not.toBeInTheDocument());
}

describe("editing the profile", () => {
  it.each([
    ["only the name", { name: "Ana María" }, { full_name: "Ana María" }, "Profile updated."],
    ["a phone of blanks, which clears it", { phone: "   " }, { phone: null }, "Profile updated."],
    ["the e-mail", { email: "ana@new.test" }, { email: "ana@new.test" }, "Check your inbox to confirm the new email."],
  ])("saves %s, and only that", async (_label, fields, patch, message) => {
    show();
    await saveWith(fields);
    expect(updateProfile).toHaveBeenCalledExactlyOnceWith(patch);
    expect(screen.getByRole("status")).toHaveTextContent(message);
    expect(screen.getByRole("button", { name: "Edit" })).toBeInTheDocument();
  });

  it("sends only the name typed when the phone changed on another device while the edit was open", async () => {
    const files = recordingStorage();
    const view = (of: Profile) => <ProfileSection profile={of} updateProfile={updateProfile} storage={files.storage} online />;
    const { rerender } = render(view(profile));
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "Ana María" } });
    rerender(view({ ...profile, phone: "+34 611 111 111" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(updateProfile).toHaveBeenCalledExactlyOnceWith({ full_name: "Ana María" }));
  });

  it("sends nothing for a save that changed nothing, and closes as saved", async () => {
    show();
    await saveWith({ name: "Ana Ruiz ", phone: "+34 600 000 000" });
    expect(updateProfile).not.toHaveBeenCalled();
    expect(screen.getByRole("status")).toHaveTextContent("Profile updated.");
    expect(screen.getByRole("button", { name: "Edit" })).toBeInTheDocument();
  });

  it("refuses a name above 100 characters under the field and saves nothing", async () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "A".repeat(101) } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByLabelText("Full name")).toHaveAccessibleDescription("Use at most 100 characters.");
    expect(updateProfile).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "A".repeat(100) } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(updateProfile).toHaveBeenCalledOnce());
  });

  it("shows another account's profile from its own values, out of the edit left open for the first", () => {
    const files = recordingStorage();
    const other: Profile = { ...profile, id: "p-2", fullName: "Bo Li", email: "bo@gym.test", phone: undefined };
    const { rerender } = render(<ProfileSection profile={profile} updateProfile={updateProfile} storage={files.storage} online />);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "Ana María" } });
    rerender(<ProfileSection profile={other} updateProfile={updateProfile} storage={files.storage} online />);
    expect(screen.queryByLabelText("Full name")).toBeNull();
    expect(screen.getByText("Bo Li")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect(screen.getByLabelText("Full name")).toHaveValue("Bo Li");
  });

  it("stays in edit mode with the typed values when saving fails", async () => {
    updateProfile.mockRejectedValueOnce(new Error("offline"));
    show();
    await saveWith({ name: "Ana María" });
    expect(screen.getByRole("status")).toHaveTextContent("Something went wrong. Please try again.");
    expect(screen.getByLabelText("Full name")).toHaveValue("Ana María");
  });

  it("puts the profile's values back on cancel", () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "Someone else" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByText("Ana Ruiz")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect(screen.getByLabelText("Full name")).toHaveValue("Ana Ruiz");
  });
});

describe("the profile's values", () => {
  // Layout is not computed here, so this reads how each value is told to behave when its column is narrower than it.
  it("cuts a long e-mail and name to their column, with the whole in the title", () => {
    const email = "olga.owner.frontdesk.manager1797551052051@harbourhealthandfitness.example.test";
    const fullName = "Maximiliana Bartholomew-Featherstonehaugh de la Cruz";
    show({ of: { ...profile, email, fullName } });
    for (const text of [email, fullName]) {
      const value = screen.getByText(text);
      expect(value).toHaveClass("truncate");
      expect(value).toHaveAttribute("title", text);
      // A grid column grows to its longest line unless its item may be narrower.
      expect(value.parentElement).toHaveClass("min-w-0");
    }
  });
});

describe("the picture", () => {
  async function choose(file: File) {
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Upload", { selector: "input" }), { target: { files: [file] } });
    });
  }

  it.each([
    ["a GIF", imageFile(100, "image/gif"), "Use PNG, JPG, or WebP."],
    ["a text file named .png", imageFile(100, "text/plain", "me.png", "image/png"), "Use PNG, JPG, or WebP."],
    ["a PNG one byte over 2 MB", imageFile(2 * 1024 * 1024 + 1, "image/png"), "Image is too large (max 2 MB)."],
  ])("refuses %s before uploading", async (_label, file, message) => {
    const files = show();
    await choose(file);
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(files.calls).toEqual([]);
    expect(updateProfile).not.toHaveBeenCalled();
  });

  it("uploads a real image and stores its address", async () => {
    const files = show();
    await choose(imageFile(2 * 1024 * 1024, "image/png"));
    await waitFor(() => expect(updateProfile).toHaveBeenCalledOnce());
    expect(files.calls[0]).toMatchObject({ bucket: "avatars", paths: ["p-1/avatar.png"], contentType: "image/png" });
    expect(updateProfile.mock.calls[0][0].avatar_url).toMatch(/^https:\/\/files\.test\/avatars\/p-1\/avatar\.png\?v=\d+$/);
  });

  it("is out of reach offline, with the note", () => {
    show({ online: false, of: { ...profile, avatarUrl: "https://files.test/a.png" } });
    expect(screen.getByRole("button", { name: "Upload" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Remove" })).toBeDisabled();
    expect(screen.getByText("You're offline. This needs an internet connection — reconnect and try again.")).toBeInTheDocument();
  });
});

describe("a message shown before the language is switched", () => {
  it.each([
    ["es", es.settings, { name: "Ana María" }, "profileUpdated"],
    ["it", it_.settings, { email: "ana@new.test" }, "emailConfirmation"],
  ] as const)("reads in %s afterwards", async (language, texts, fields, key) => {
    show();
    await saveWith(fields);
    await act(() => i18n.changeLanguage(language));
    expect(screen.getByRole("status")).toHaveTextContent(texts[key]);
  });
});
