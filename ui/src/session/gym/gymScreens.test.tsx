import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../authStore";
import { GymCreationOfflineError, GymNotLoadedError, INITIAL_GYM_STATE, SlugTakenError, gymStore, type CreateGymInput } from "./gymStore";
import type { Gym, Profile } from "../../backend/mappers";
import AcceptInvite from "./AcceptInvite";
import CreateGym from "./CreateGym";

const profile: Profile = { id: "p-1", email: "ana@gym.test", fullName: "Ana Ruiz", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const createdGym = { id: "g-new" } as Gym;

let createGym: ReturnType<typeof vi.fn<(input: CreateGymInput) => Promise<Gym>>>;
beforeEach(() => {
  authStore.setState({ profile, isAuthenticated: true, signOut: vi.fn(async () => {}) });
  createGym = vi.fn(async () => createdGym);
  gymStore.setState({ ...INITIAL_GYM_STATE, loaded: true, createGym });
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderCreateGym() {
  render(
    <MemoryRouter initialEntries={["/create-gym"]}>
      <Routes>
        <Route path="/create-gym" element={<CreateGym />} />
        <Route path="/" element={<p>home</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const nameField = () => screen.getByLabelText("Gym name") as HTMLInputElement;
const slugField = () => screen.getByLabelText("URL slug") as HTMLInputElement;
const typeInto = (field: HTMLInputElement, value: string) => fireEvent.change(field, { target: { value } });
const submit = async () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Create gym" })));

describe("CreateGym", () => {
  it("suggests the slug from the name until the slug is typed in", () => {
    renderCreateGym();
    expect(screen.getByText("Welcome Ana Ruiz. Let's set up your gym.")).toBeInTheDocument();
    typeInto(nameField(), "Palestra Città Vecchia");
    expect(slugField().value).toBe("palestra-citta-vecchia");
    typeInto(nameField(), "Palestra Città Nuova");
    expect(slugField().value).toBe("palestra-citta-nuova");
    typeInto(slugField(), "mine");
    typeInto(nameField(), "Something Else");
    expect(slugField().value).toBe("mine");
  });

  it.each([
    ["cut on a dash", `${"a".repeat(49)} bcd`],
    ["reserved", "Admin"],
  ])("does not pre-fill a suggestion that would be refused (%s), and creation goes ahead without a slug", async (_label, name) => {
    renderCreateGym();
    typeInto(nameField(), name);
    expect(slugField().value).toBe("");
    await submit();
    expect(createGym).toHaveBeenCalledWith(expect.objectContaining({ name, slug: undefined }));
    expect(await screen.findByText("home")).toBeInTheDocument();
  });

  it.each([
    ["admin", "That slug is reserved. Please choose another."],
    ["ab", "Slug must be 3-60 chars, lowercase letters, numbers and dashes only."],
    ["My-gym", "Slug must be 3-60 chars, lowercase letters, numbers and dashes only."],
  ])("a typed slug %j is refused before anything is sent", async (slug, message) => {
    renderCreateGym();
    typeInto(nameField(), "Iron Temple");
    typeInto(slugField(), slug);
    await submit();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(createGym).not.toHaveBeenCalled();
  });

  it("a name of one letter among blanks is refused", async () => {
    renderCreateGym();
    typeInto(nameField(), "  a  ");
    await submit();
    expect(screen.getByText("Gym name must be at least 2 characters.")).toBeInTheDocument();
    expect(createGym).not.toHaveBeenCalled();
  });

  it("sends trimmed fields, leaves empty ones out, and goes home", async () => {
    renderCreateGym();
    typeInto(nameField(), "  Iron Temple ");
    typeInto(screen.getByLabelText("City") as HTMLInputElement, " Turin ");
    await submit();
    expect(createGym).toHaveBeenCalledWith({
      name: "Iron Temple",
      slug: "iron-temple",
      address: undefined,
      city: "Turin",
      country: undefined,
      currency: expect.stringMatching(/^[A-Z]{3}$/),
    });
    expect(await screen.findByText("home")).toBeInTheDocument();
  });

  it.each([
    ["offline", new GymCreationOfflineError(), "You're offline. Creating a gym needs an internet connection — reconnect and try again."],
    ["a taken slug", new SlugTakenError("iron-temple"), "That URL slug is already in use. Please choose another."],
  ])("stays with the fields intact when %s", async (_label, error, message) => {
    createGym.mockRejectedValueOnce(error);
    renderCreateGym();
    typeInto(nameField(), "Iron Temple");
    await submit();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(nameField().value).toBe("Iron Temple");
    expect(screen.queryByText("home")).toBeNull();
  });
});

describe("AcceptInvite", () => {
  let acceptPendingInvite: ReturnType<typeof vi.fn<(profileId: string) => Promise<void>>>;
  beforeEach(() => {
    acceptPendingInvite = vi.fn(async () => {});
    gymStore.setState({ pendingInvite: { gymId: "g-1", role: "practitioner" }, acceptPendingInvite });
  });

  it("names the role and accepts with the profile id", async () => {
    render(<AcceptInvite />);
    expect(screen.getByText("A gym invited you to join its team as Practitioner.")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Accept invitation" })));
    expect(acceptPendingInvite).toHaveBeenCalledWith("p-1");
  });

  it("cannot accept offline", () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(<AcceptInvite />);
    expect(screen.getByRole("button", { name: "Accept invitation" })).toBeDisabled();
    expect(screen.getByText("You need a connection to accept the invitation.")).toBeInTheDocument();
  });

  it.each([
    ["cancelled on the server", Object.assign(new Error("invite not found"), { code: "P0002" }), "This invitation is no longer available. Ask the gym to send a new one."],
    ["accepted but the gym did not load", new GymNotLoadedError(), "Your invitation was accepted, but we could not load the gym. Check your connection and try again."],
    ["refused otherwise", new Error("boom"), "Something went wrong. Please try again."],
  ])("explains an invitation %s", async (_label, error, message) => {
    acceptPendingInvite.mockRejectedValueOnce(error);
    render(<AcceptInvite />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Accept invitation" })));
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(screen.getByRole("button", { name: "Accept invitation" })).toBeEnabled();
  });
});
