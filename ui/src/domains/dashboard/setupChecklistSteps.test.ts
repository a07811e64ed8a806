import { describe, expect, it } from "vitest";
import { setupChecklistSteps, shouldShowSetupChecklist } from "./setupChecklistSteps";

const none = { templateCount: 0, memberCount: 0, membersWithDuesCount: 0, otherStaffCount: 0 };

describe("setupChecklistSteps", () => {
  it("lists timetable, member, dues and the optional staff step in that order", () => {
    expect(setupChecklistSteps(none).steps).toEqual([
      { key: "timetable", done: false, optional: false },
      { key: "member", done: false, optional: false },
      { key: "dues", done: false, optional: false },
      { key: "staff", done: false, optional: true },
    ]);
  });

  it.each([
    { case: "a new gym", counts: none, completedCount: 0, requiredComplete: false },
    { case: "only staff", counts: { ...none, otherStaffCount: 2 }, completedCount: 1, requiredComplete: false },
    { case: "a timetable and a member without dues", counts: { ...none, templateCount: 3, memberCount: 1 }, completedCount: 2, requiredComplete: false },
    {
      case: "everything but staff",
      counts: { templateCount: 1, memberCount: 1, membersWithDuesCount: 1, otherStaffCount: 0 },
      completedCount: 3,
      requiredComplete: true,
    },
    {
      case: "everything",
      counts: { templateCount: 1, memberCount: 4, membersWithDuesCount: 2, otherStaffCount: 1 },
      completedCount: 4,
      requiredComplete: true,
    },
  ])("for $case: $completedCount done, required complete $requiredComplete", ({ counts, completedCount, requiredComplete }) => {
    const progress = setupChecklistSteps(counts);
    expect(progress.completedCount).toBe(completedCount);
    expect(progress.requiredComplete).toBe(requiredComplete);
  });
});

describe("shouldShowSetupChecklist", () => {
  const shown = { isGymAdmin: true, dismissed: false, requiredComplete: false, dataReady: true };
  it.each([
    { case: "an owner or admin of an unfinished gym", patch: {}, show: true },
    { case: "a trainer", patch: { isGymAdmin: false }, show: false },
    { case: "a dismissed checklist", patch: { dismissed: true }, show: false },
    { case: "required steps all done, staff still open", patch: { requiredComplete: true }, show: false },
    { case: "data still loading", patch: { dataReady: false }, show: false },
  ])("for $case: $show", ({ patch, show }) => {
    expect(shouldShowSetupChecklist({ ...shown, ...patch })).toBe(show);
  });
});
