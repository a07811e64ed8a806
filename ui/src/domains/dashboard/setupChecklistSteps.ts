/** The first-run setup steps and when the checklist is shown. */

export type SetupChecklistStepKey = "timetable" | "member" | "dues" | "staff";

export interface SetupChecklistStep {
  key: SetupChecklistStepKey;
  done: boolean;
  optional: boolean;
}

export interface SetupChecklistCounts {
  templateCount: number;
  memberCount: number;
  membersWithDuesCount: number;
  otherStaffCount: number;
}

export interface SetupChecklistProgress {
  steps: SetupChecklistStep[];
  completedCount: number;
  requiredComplete: boolean;
}

export function setupChecklistSteps(counts: SetupChecklistCounts): SetupChecklistProgress {
  const steps: SetupChecklistStep[] = [
    { key: "timetable", done: counts.templateCount > 0, optional: false },
    { key: "member", done: counts.memberCount > 0, optional: false },
    { key: "dues", done: counts.membersWithDuesCount > 0, optional: false },
    { key: "staff", done: counts.otherStaffCount > 0, optional: true },
  ];
  return {
    steps,
    completedCount: steps.filter((step) => step.done).length,
    requiredComplete: steps.every((step) => step.optional || step.done),
  };
}

export interface SetupChecklistVisibility {
  isGymAdmin: boolean;
  dismissed: boolean;
  requiredComplete: boolean;
  /** The gym's first load has settled and its dismissal has been read. */
  dataReady: boolean;
}

export function shouldShowSetupChecklist({ isGymAdmin, dismissed, requiredComplete, dataReady }: SetupChecklistVisibility): boolean {
  return isGymAdmin && dataReady && !dismissed && !requiredComplete;
}
