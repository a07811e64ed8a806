// How the service dialog's fields become a service, and how Save assigns the ticked practitioners.
import { describe, expect, it, vi } from "vitest";
import { draftFromService, saveServiceWithPractitioners, serviceInputFromDraft } from "./serviceDialogDraft";
import { validateService } from "./serviceRules";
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

  it("assigns the newly ticked and unassigns the unticked, judged against the snapshot at Save", async () => {
    const actions = {
      saveService: vi.fn(async () => "svc"),
      assignPractitioner: vi.fn(async () => {}),
      unassignPractitioner: vi.fn(async () => {}),
    };
    const snapshot = emptySnapshot({ assignments: [assignment("as-keep", "keep"), assignment("as-drop", "drop")] });
    const onSaved = vi.fn();
    const { input } = serviceInputFromDraft(draftFromService(undefined, snapshot), "svc");
    await saveServiceWithPractitioners(actions, snapshot, input, new Set(["keep", "new"]), onSaved);
    expect(onSaved).toHaveBeenCalledWith("svc");
    expect(actions.assignPractitioner.mock.calls).toEqual([["svc", "new"]]);
    expect(actions.unassignPractitioner.mock.calls).toEqual([["as-drop"]]);
  });

  it("remembers the saved id even when an assignment then fails", async () => {
    const onSaved = vi.fn();
    const actions = {
      saveService: vi.fn(async () => "svc-new"),
      assignPractitioner: vi.fn(async () => Promise.reject(new Error("offline"))),
      unassignPractitioner: vi.fn(async () => {}),
    };
    const snapshot = emptySnapshot();
    const { input } = serviceInputFromDraft(draftFromService(undefined, snapshot), undefined);
    await expect(saveServiceWithPractitioners(actions, snapshot, input, new Set(["p"]), onSaved)).rejects.toThrow();
    expect(onSaved).toHaveBeenCalledWith("svc-new");
  });
});
