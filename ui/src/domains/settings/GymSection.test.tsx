import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym, Membership } from "../../backend/mappers";
import { gymStore, INITIAL_GYM_STATE, type GymState } from "../../session/gym/gymStore";
import { GymSection } from "./GymSection";
import { imageFile, recordingStorage } from "./imageFixtures";

const gym: Gym = {
  id: "g-1", name: "Forja Madrid", city: "Madrid", country: "Spain", currency: "EUR", timezone: "Europe/Madrid",
  practitionersCanCollectPayments: false, isPublic: false, createdAt: "", updatedAt: "",
};

function membership(role: string): Membership {
  return { id: `m-${role}`, gymId: gym.id, profileId: "me", role, status: "active", joinedAt: "", createdAt: "", updatedAt: "" } as Membership;
}

let setters: {
  setGymLogo: Mock<GymState["setGymLogo"]>;
  setGymCurrency: Mock<GymState["setGymCurrency"]>;
  setGymTimezone: Mock<GymState["setGymTimezone"]>;
  setPractitionersCanCollectPayments: Mock<GymState["setPractitionersCanCollectPayments"]>;
};

function showFor(role: string, overrides: Partial<Gym> = {}) {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym: { ...gym, ...overrides }, membership: membership(role), ...setters });
  const files = recordingStorage();
  render(<GymSection storage={files.storage} />);
  return files;
}

beforeEach(() => {
  setters = {
    setGymLogo: vi.fn(async () => {}),
    setGymCurrency: vi.fn(async () => {}),
    setGymTimezone: vi.fn(async () => {}),
    setPractitionersCanCollectPayments: vi.fn(async () => {}),
  };
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  gymStore.setState({ ...INITIAL_GYM_STATE });
});

const section = () => document.querySelector('[data-settings-section="product"]') as HTMLElement;

/** Narrows the picker to the code first: the full list is long and slow to render. */
function pick(code: string) {
  const dialog = screen.getByRole("dialog");
  fireEvent.change(within(dialog).getByRole("searchbox"), { target: { value: code } });
  fireEvent.click(within(dialog).getByRole("option", { name: new RegExp(`^${code}`) }));
}

describe("who sees which gym controls", () => {
  it.each([
    ["owner", true],
    ["admin", true],
    ["practitioner", false],
  ])("a %s", (role, writes) => {
    showFor(role);
    const card = within(section());
    expect(card.getByRole("heading", { name: "Gym" })).toBeInTheDocument();
    expect(card.getByText("Forja Madrid")).toBeInTheDocument();
    expect(card.getByText("Madrid")).toBeInTheDocument();
    expect(card.getByText("Spain")).toBeInTheDocument();
    const writeControls = [
      card.queryByRole("button", { name: "Upload logo" }),
      card.queryByRole("button", { name: "Change currency, currently EUR" }),
      card.queryByRole("combobox", { name: "Gym timezone" }),
      card.queryByRole("switch", { name: "Practitioners can collect payments" }),
    ];
    for (const control of writeControls) expect(control !== null).toBe(writes);
  });

  it("shows nothing without an active gym", () => {
    gymStore.setState({ ...INITIAL_GYM_STATE });
    const { container } = render(<GymSection storage={recordingStorage().storage} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("the currency dialog", () => {
  it("closes without a confirmation step or a write when the current currency is picked", async () => {
    showFor("owner");
    fireEvent.click(screen.getByRole("button", { name: "Change currency, currently EUR" }));
    expect(screen.getByRole("dialog", { name: "Gym currency" })).toBeInTheDocument();
    pick("EUR");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(setters.setGymCurrency).not.toHaveBeenCalled();
  });

  it("explains the change, goes back, and saves only on confirmation", async () => {
    showFor("owner");
    fireEvent.click(screen.getByRole("button", { name: "Change currency, currently EUR" }));
    pick("USD");
    const confirming = screen.getByRole("dialog", { name: "Change the currency to USD?" });
    expect(confirming).toHaveTextContent("Totals and new records (payments, dues, service prices and packs) will use USD.");
    expect(confirming).toHaveTextContent("Past records stay in the currency they were recorded in (EUR).");
    fireEvent.click(within(confirming).getByRole("button", { name: "Back" }));
    expect(screen.getByRole("dialog", { name: "Gym currency" })).toBeInTheDocument();
    pick("USD");
    fireEvent.click(screen.getByRole("button", { name: "Change currency" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(setters.setGymCurrency).toHaveBeenCalledExactlyOnceWith("USD");
  });

  it("keeps the dialog open with the error when saving fails, and reopens at the picking step", async () => {
    setters.setGymCurrency.mockRejectedValueOnce(new Error("disk full"));
    showFor("admin");
    fireEvent.click(screen.getByRole("button", { name: "Change currency, currently EUR" }));
    pick("USD");
    fireEvent.click(screen.getByRole("button", { name: "Change currency" }));
    expect(await within(screen.getByRole("dialog")).findByRole("alert")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Change currency, currently EUR" }));
    expect(screen.getByRole("dialog", { name: "Gym currency" })).toBeInTheDocument();
  });
});

describe("the zone and the payment switch", () => {
  it("offers the gym's zone and changes it to a valid one", async () => {
    showFor("owner");
    const select = screen.getByRole("combobox", { name: "Gym timezone" }) as HTMLSelectElement;
    expect(select.value).toBe("Europe/Madrid");
    fireEvent.change(select, { target: { value: "Europe/Rome" } });
    expect(setters.setGymTimezone).toHaveBeenCalledWith("Europe/Rome");
  });

  it("shows the default zone for a gym without one", () => {
    showFor("owner", { timezone: undefined });
    expect((screen.getByRole("combobox", { name: "Gym timezone" }) as HTMLSelectElement).value).toBe("America/Argentina/Buenos_Aires");
  });

  it("shows the failure of the server write and keeps the stored value", async () => {
    setters.setPractitionersCanCollectPayments.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    showFor("owner");
    const toggle = screen.getByRole("switch", { name: "Practitioners can collect payments" });
    fireEvent.click(toggle);
    expect(setters.setPractitionersCanCollectPayments).toHaveBeenCalledWith(true);
    expect(await within(section()).findByRole("alert")).toBeInTheDocument();
    expect(toggle).toHaveAttribute("aria-checked", "false");
  });
});

describe("another gym chosen while the section is on screen", () => {
  it("shows none of the first gym's refusals", async () => {
    setters.setPractitionersCanCollectPayments.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    setters.setGymTimezone.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    showFor("owner");
    fireEvent.click(screen.getByRole("switch", { name: "Practitioners can collect payments" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Gym timezone" }), { target: { value: "Europe/Rome" } });
    await waitFor(() => expect(within(section()).getAllByRole("alert")).toHaveLength(2));
    act(() => gymStore.setState({ gym: { ...gym, id: "g-2", name: "Forja Roma", timezone: "Europe/Rome" } }));
    expect(within(section()).getByText("Forja Roma")).toBeInTheDocument();
    expect(within(section()).queryByRole("alert")).toBeNull();
  });
});

describe("the logo editor", () => {
  it("refuses a file that is not really an image before uploading anything", async () => {
    const files = showFor("owner");
    const chooser = screen.getByLabelText("Upload logo", { selector: "input" });
    await act(async () => {
      fireEvent.change(chooser, { target: { files: [imageFile(500, "text/plain", "logo.png", "image/png")] } });
    });
    expect(await screen.findByText("That file is not a PNG, JPG or WebP image.")).toBeInTheDocument();
    expect(files.calls).toEqual([]);
    expect(setters.setGymLogo).not.toHaveBeenCalled();
  });

  it("removes the logo of a gym that has one", async () => {
    const files = showFor("admin", { logoUrl: "https://files.test/gym-logos/g-1/logo.png?v=1" });
    expect(screen.getByRole("button", { name: "Replace logo" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(setters.setGymLogo).toHaveBeenCalledWith(null));
    expect(files.calls).toEqual([{ op: "remove", bucket: "gym-logos", paths: ["g-1/logo.png"] }]);
  });
});
