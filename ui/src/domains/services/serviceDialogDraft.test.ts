import { describe, expect, it, vi } from "vitest";
import { draftFromService, saveServiceWithPractitioners, serviceInputFromDraft } from "./serviceDialogDraft";
import { validateService } from "./serviceRules";
import type { ServiceAssignment } from "./servicesModel";
import { emptySnapshot } from "./snapshotFixture";

describe("serviceInputFromDraft", () => {
  const draft = { ...draftFromService(undefined, emptySnapshot()), name: "Massage" };

  it.each([
    ["12,5", 12.5],
    ["0", 0],
  ])("reads the price %j as %d", (priceText, price) => {
    expect(serviceInputFromDraft({ ...draft, priceText }, undefined).price).toBe(price);
  });

  it.each(["", "1,234.5", "."])("makes the unreadable price %j fail validation instead of saving zero", (priceText) => {
    expect(validateService(serviceInputFromDraft({ ...draft, priceText }, undefined)).price).toBe(
      "services.validation.priceRange",
    );
  });

  it("fails an emptied duration or seat count instead of reading it as zero", () => {
    const input = serviceInputFromDraft({ ...draft, kind: "group", durationText: "", capacityText: "" }, undefined);
    expect(validateService(input)).toEqual({
      durationMin: "services.validation.durationRange",
      capacity: "services.validation.capacityRange",
    });
  });

  it("gives an individual service one seat whatever was typed for a group", () => {
    expect(serviceInputFromDraft({ ...draft, kind: "individual", capacityText: "9" }, "svc").capacity).toBe(1);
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
    const input = serviceInputFromDraft(draftFromService(undefined, snapshot), "svc");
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
    const input = serviceInputFromDraft(draftFromService(undefined, snapshot), undefined);
    await expect(saveServiceWithPractitioners(actions, snapshot, input, new Set(["p"]), onSaved)).rejects.toThrow();
    expect(onSaved).toHaveBeenCalledWith("svc-new");
  });
});
