// How the service dialog's fields become a service, and how Save assigns the ticked practitioners.
import { describe, expect, it, vi } from "vitest";
import { draftFromService, saveServiceWithPractitioners, serviceInputFromDraft } from "./serviceDialogDraft";
import { validateService, type ServiceInput } from "./serviceRules";
import type { ServiceAssignment } from "../servicesModel";
import { emptySnapshot } from "../snapshotFixture";

describe("serviceInputFromDraft", () => {
  const draft = { ...draftFromService(undefined, emptySnapshot()), name: "Massage" };
  const read = (patch: Partial<typeof draft>, storedPrice?: number) =>
    serviceInputFromDraft({ ...draft, ...patch }, undefined, storedPrice);

  it.each([
    ["12,5", 12.5],
    ["0", 0],
    ["0,00", 0],
  ])("reads the price %j as %d", (priceText, price) => {
    expect(read({ priceText }).input.price).toBe(price);
  });

  it.each([
    ["", "empty"],
    ["12,500", "ambiguous"],
    ["-5", "characters"],
    ["1e3", "characters"],
  ])("refuses the price %j with its reason instead of saving another number", (priceText, refusal) => {
    const reading = read({ priceText });
    expect(reading.priceRefusal).toBe(refusal);
    expect(validateService(reading.input).price).toBe("services.validation.priceRange");
  });

  it("keeps an edited service's older sub-cent price while its text is left as pre-filled", () => {
    expect(read({ priceText: "30.1250" }, 30.125)).toEqual(expect.objectContaining({ priceRefusal: null }));
    expect(read({ priceText: "30.1250" }, 30.125).input.price).toBe(30.125);
  });

  it.each(["", "1e3", "-3", "4.5", "6o"])("fails the duration or seat count %j instead of reading another number", (text) => {
    const { input } = read({ kind: "group", durationText: text, capacityText: text });
    expect(validateService(input)).toEqual({
      durationMin: "services.validation.durationRange",
      capacity: "services.validation.capacityRange",
    });
  });

  it("gives an individual service one seat whatever was typed for a group", () => {
    expect(serviceInputFromDraft({ ...draft, kind: "individual", capacityText: "9" }, "svc").input.capacity).toBe(1);
  });
});

describe("saveServiceWithPractitioners", () => {
  const assignment = (id: string, practitionerId: string) =>
    ({ id, serviceId: "svc", practitionerId }) as ServiceAssignment;
  const actions = () => ({
    saveService: vi.fn(async (_input: ServiceInput) => "svc"),
    updateService: vi.fn(async () => {}),
    assignPractitioner: vi.fn(async () => {}),
    unassignPractitioner: vi.fn(async () => {}),
  });
  const stored = serviceInputFromDraft({ ...draftFromService(undefined, emptySnapshot()), name: "Massage" }, undefined).input;

  it.each([
    {
      name: "a new service: every ticked practitioner is assigned",
      saved: null,
      input: stored,
      openedTicks: [],
      ticked: ["a", "b"],
      atSave: [assignment("as-b", "b")],
      expected: { saved: [stored], updated: [], assigned: [["svc", "a"]], unassigned: [] },
    },
    {
      name: "an edit of the price alone, with no tick touched",
      saved: { id: "svc", values: stored },
      input: { ...stored, price: 30 },
      openedTicks: ["keep", "gone"],
      ticked: ["keep", "gone"],
      // Another device unassigned "gone" and assigned "other" while the dialog was open: both stand.
      atSave: [assignment("as-keep", "keep"), assignment("as-other", "other")],
      expected: { saved: [], updated: [["svc", { price: 30 }]], assigned: [], unassigned: [] },
    },
    {
      name: "ticks changed and nothing else",
      saved: { id: "svc", values: stored },
      input: { ...stored, name: " Massage " },
      openedTicks: ["keep", "drop"],
      ticked: ["keep", "new"],
      atSave: [assignment("as-keep", "keep"), assignment("as-drop", "drop")],
      expected: { saved: [], updated: [], assigned: [["svc", "new"]], unassigned: [["as-drop"]] },
    },
  ])("$name", async ({ saved, input, openedTicks, ticked, atSave, expected }) => {
    const calls = actions();
    const onSaved = vi.fn();
    const save = { saved, input, openedTicks: new Set(openedTicks), ticked: new Set(ticked) };
    await saveServiceWithPractitioners(calls, emptySnapshot({ assignments: atSave }), save, onSaved);
    expect({
      saved: calls.saveService.mock.calls.map(([value]) => value),
      updated: calls.updateService.mock.calls,
      assigned: calls.assignPractitioner.mock.calls,
      unassigned: calls.unassignPractitioner.mock.calls,
    }).toEqual(expected);
    expect(onSaved).toHaveBeenCalledWith("svc", input);
  });

  it("remembers the saved id and values even when an assignment then fails", async () => {
    const onSaved = vi.fn();
    const calls = {
      ...actions(),
      saveService: vi.fn(async () => "svc-new"),
      assignPractitioner: vi.fn(async () => Promise.reject(new Error("offline"))),
    };
    const save = { saved: null, input: stored, openedTicks: new Set<string>(), ticked: new Set(["p"]) };
    await expect(saveServiceWithPractitioners(calls, emptySnapshot(), save, onSaved)).rejects.toThrow();
    expect(onSaved).toHaveBeenCalledWith("svc-new", stored);
  });
});
