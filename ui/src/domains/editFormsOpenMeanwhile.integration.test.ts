// Each edit form against the real SQL plugin: a field changed in the mirror after the form opened keeps that change when the form saves another field.
import { eq } from "drizzle-orm";
import { beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../test/localDatabase";
import { getDatabase, gymMemberBilling, initializeDatabase, localDb } from "../lib/db";
import { changedFields } from "../lib/forms/formChanges";
import { classDialogValues } from "./classes/ClassInstanceModal";
import { seriesFormValues, seriesInput, templateInput } from "./classes/ClassSeriesModal";
import type { ClassTemplate } from "./classes/classModel";
import { dateKeyToLocalDate } from "./classes/classDates";
import { createClassStore } from "./classes/classStore";
import { createFinanceStore } from "./finances/financeStore";
import { builderStateFromRoutine, draftFromBuilder, routineEditOf, type BuilderState } from "./routines/builderDraft";
import { createRoutineStore } from "./routines/routineStore";
import { transactionInput } from "./finances/transactionRules";
import { mapMirrorDuesPlan } from "./members/clientRow";
import { createClientStore, type DuesPlanInput } from "./members/memberStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);
const noSync = { syncAfterWrite: async () => {}, refreshRpcQueueStatus: async () => {} };

interface OpenFormCase {
  name: string;
  /** Writes the record into the mirror as synced; answers its id. */
  seed(): Promise<string>;
  /** Opens the form on the record: the values it starts from. */
  open(id: string): Promise<unknown>;
  /** Another device's change to other fields, pulled into the mirror while the form is open: statements and their values. */
  elsewhere(id: string): [string, unknown[]][];
  /** The user changes one field in the form and saves: the form's change, through the store. */
  save(id: string, opened: unknown): Promise<void>;
  /** The rows afterwards, which hold both changes. */
  check(id: string): Promise<unknown>;
  expected: unknown;
}

// A Wednesday; the series' classes from next Monday on are still to come.
const TODAY = "2026-12-16";
const NEXT_MONDAY = "2026-12-21";

const finances = createFinanceStore({ sync: noSync });
const queued: { fn: string; args: Record<string, unknown> }[] = [];
const routines = createRoutineStore({
  sync: noSync,
  enqueueRpc: async (fn, args) => {
    queued.push({ fn, args });
    return `call-${queued.length}`;
  },
});
const classes = createClassStore({
  now: () => Date.parse(`${TODAY}T10:00:00Z`),
  today: () => TODAY,
  role: () => "owner",
  syncAfterWrite: async () => {},
  scheduleAfterUndoWindow: () => undefined,
});
const members = createClientStore({ backend: {} as never, sync: noSync });

const CASES: OpenFormCase[] = [
  {
    name: "a finance entry: its description typed, its amount changed elsewhere",
    async seed() {
      await sql(
        "INSERT INTO gym_finances (id, gym_id, category_id, amount, currency, recorded_by, transaction_date, source, created_at, pending_sync) VALUES ('t-1', ?, 'c-1', 50, 'EUR', 'me', '2026-03-02', 'manual', 0, 0)",
        [GYM],
      );
      return "t-1";
    },
    async open(id) {
      await finances.getState().loadTransactions(GYM, new Date(Date.UTC(2026, 2, 1)));
      const entry = finances.getState().transactions.find((row) => row.id === id);
      if (!entry) throw new Error("entry not shown");
      return transactionInput(entry);
    },
    elsewhere: (id) => [["UPDATE gym_finances SET amount = 57 WHERE id = ?", [id]]],
    async save(id, opened) {
      const before = opened as ReturnType<typeof transactionInput>;
      await finances.getState().updateTransaction(id, changedFields(before, { ...before, description: "Day pass, cash" }));
    },
    check: (id) => rows("SELECT amount, description, pending_sync FROM gym_finances WHERE id = ?", [id]),
    expected: [{ amount: 57, description: "Day pass, cash", pending_sync: 1 }],
  },
  {
    name: "a dues plan: its amount typed, its period changed elsewhere",
    async seed() {
      await sql(
        "INSERT INTO gym_member_billing (id, gym_id, profile_id, amount, currency, period, cycle_start, status, created_at, updated_at, pending_sync) VALUES ('p-1', ?, 'm-1', 70, 'EUR', 'monthly', '2026-03-01', 'active', 0, 0, 0)",
        [GYM],
      );
      return "p-1";
    },
    async open(id) {
      const row = await localDb.select().from(gymMemberBilling).where(eq(gymMemberBilling.id, id)).get();
      if (!row) throw new Error("plan not found");
      const plan = mapMirrorDuesPlan(row);
      return { amount: plan.amount, currency: plan.currency, period: plan.period, cycleStart: plan.cycleStart };
    },
    elsewhere: (id) => [["UPDATE gym_member_billing SET period = 'weekly' WHERE id = ?", [id]]],
    async save(id, opened) {
      const before = opened as DuesPlanInput;
      await members.getState().updateDuesPlan(GYM, id, changedFields(before, { ...before, amount: 77 }));
    },
    check: (id) => rows("SELECT amount, period, cycle_start, pending_sync FROM gym_member_billing WHERE id = ?", [id]),
    expected: [{ amount: 77, period: "weekly", cycle_start: "2026-03-01", pending_sync: 1 }],
  },
  {
    name: "a weekly series: its time moved, its room (and its class's) changed elsewhere",
    async seed() {
      await sql(
        "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, location, is_active, class_type, created_at, updated_at, pending_sync) VALUES ('s-1', ?, 'Yoga', 0, '10:00', 60, 'Room A', 1, 'group', 0, 0, 0)",
        [GYM],
      );
      await sql(
        "INSERT INTO gym_class_instances (id, template_id, gym_id, name, date, start_time, duration_min, location, status, created_at, updated_at, pending_sync) VALUES ('s-1-class', 's-1', ?, 'Yoga', ?, '10:00', 60, 'Room A', 'scheduled', 0, 0, 0)",
        [GYM, NEXT_MONDAY],
      );
      return "s-1";
    },
    async open(id) {
      await classes.getState().loadTemplates(GYM);
      const template = classes.getState().templates.find((row) => row.id === id);
      if (!template) throw new Error("series not shown");
      return template;
    },
    elsewhere: (id) => [
      ["UPDATE gym_class_templates SET location = 'Room B' WHERE id = ?", [id]],
      ["UPDATE gym_class_instances SET location = 'Room B' WHERE template_id = ?", [id]],
    ],
    async save(id, opened) {
      const template = opened as ClassTemplate;
      const edited = seriesInput({ ...seriesFormValues(template), startTime: "18:00" });
      await classes.getState().updateTemplate(id, changedFields(templateInput(template), edited));
    },
    check: (id) =>
      rows(
        "SELECT 'series' AS row, start_time, location, pending_sync FROM gym_class_templates WHERE id = ? UNION ALL SELECT 'class', start_time, location, pending_sync FROM gym_class_instances WHERE template_id = ?",
        [id, id],
      ),
    expected: [
      { row: "series", start_time: "18:00", location: "Room B", pending_sync: 1 },
      { row: "class", start_time: "18:00", location: "Room B", pending_sync: 1 },
    ],
  },
  {
    name: "a one-off class: its room typed, its notes changed elsewhere",
    async seed() {
      await sql(
        "INSERT INTO gym_class_instances (id, gym_id, name, date, start_time, duration_min, location, notes, status, created_at, updated_at, pending_sync) VALUES ('c-1', ?, 'Open mat', ?, '10:00', 60, 'Room A', null, 'scheduled', 0, 0, 0)",
        [GYM, NEXT_MONDAY],
      );
      return "c-1";
    },
    async open(id) {
      await classes.getState().loadInstancesForWeek(GYM, dateKeyToLocalDate(NEXT_MONDAY));
      const instance = classes.getState().instancesByWeek[NEXT_MONDAY]?.find((row) => row.id === id);
      if (!instance) throw new Error("class not shown");
      return classDialogValues(instance);
    },
    elsewhere: (id) => [["UPDATE gym_class_instances SET notes = 'Bring a mat' WHERE id = ?", [id]]],
    async save(id, opened) {
      const before = opened as ReturnType<typeof classDialogValues>;
      await classes.getState().updateInstance(id, changedFields(before, { ...before, location: "Studio" }));
    },
    check: (id) => rows("SELECT location, notes, pending_sync FROM gym_class_instances WHERE id = ?", [id]),
    expected: [{ location: "Studio", notes: "Bring a mat", pending_sync: 1 }],
  },
  {
    name: "a routine in the builder: one set's reps and its name typed, another exercise's notes and another set's weight changed elsewhere",
    async seed() {
      await sql("INSERT INTO routines (id, trainer_id, gym_id, name, is_template, created_at, updated_at, pending_sync) VALUES ('r-1', 'me', ?, 'Strength', 1, 0, 0, 0)", [GYM]);
      await sql("INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", created_at, updated_at, pending_sync) VALUES ('d-1', 'r-1', 'Legs', 0, 0, 0, 0, 0)");
      for (const [id, name, order] of [["e-1", "Squat", 0], ["e-2", "Lunge", 1]] as const) {
        await sql(
          "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, rest_seconds, \"order\", created_at, updated_at, pending_sync) VALUES (?, 'd-1', ?, 2, '8', '40', 90, ?, 0, 0, 0)",
          [id, name, order],
        );
        for (const number of [1, 2]) {
          await sql(
            "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_weight, rest_seconds, set_type, pending_sync) VALUES (?, ?, ?, '8', '40', 90, 'working', 0)",
            [`${id}-s${number}`, id, number],
          );
        }
      }
      return "r-1";
    },
    async open(id) {
      return builderStateFromRoutine(await routines.getState().loadRoutineDetail(id));
    },
    elsewhere: () => [
      ["UPDATE exercises SET notes = 'Knees out' WHERE id = 'e-2'", []],
      ["UPDATE exercise_sets SET target_weight = '42.5' WHERE id = 'e-1-s2'", []],
    ],
    async save(id, opened) {
      const before = opened as BuilderState;
      const [squat, lunge] = before.forms[0];
      const edited: BuilderState = {
        ...before,
        name: "Strength v2",
        forms: [[{ ...squat, sets: squat.sets.map((set, index) => (index === 0 ? { ...set, reps: "10" } : set)) }, lunge]],
      };
      const edit = routineEditOf(draftFromBuilder(before), draftFromBuilder(edited));
      if (edit) await routines.getState().saveRoutineEdit(id, edit);
    },
    check: async (id) => ({
      routine: await rows("SELECT name FROM routines WHERE id = ?", [id]),
      exercises: await rows("SELECT id, name, notes FROM exercises ORDER BY \"order\""),
      sets: await rows("SELECT id, exercise_id, reps, target_weight AS weight FROM exercise_sets ORDER BY exercise_id, set_number"),
      sent: queued.map((call) => [call.args.p_patch, call.args.p_days]),
    }),
    expected: {
      routine: [{ name: "Strength v2" }],
      exercises: [
        { id: "e-1", name: "Squat", notes: null },
        { id: "e-2", name: "Lunge", notes: "Knees out" },
      ],
      sets: [
        { id: "e-1-s1", exercise_id: "e-1", reps: "10", weight: "40" },
        { id: "e-1-s2", exercise_id: "e-1", reps: "8", weight: "42.5" },
        { id: "e-2-s1", exercise_id: "e-2", reps: "8", weight: "40" },
        { id: "e-2-s2", exercise_id: "e-2", reps: "8", weight: "40" },
      ],
      // The server is sent each row by its id and place, with only what this edit changed.
      sent: [
        [
          { name: "Strength v2" },
          [
            {
              id: "d-1",
              order: 0,
              exercises: [
                {
                  id: "e-1",
                  order: 0,
                  sets: 2,
                  reps: "10",
                  weight: "40",
                  restSeconds: 90,
                  targetRpe: null,
                  exerciseSets: [{ id: "e-1-s1", reps: "10" }, { id: "e-1-s2" }],
                },
                { id: "e-2", order: 1 },
              ],
            },
          ],
        ],
      ],
    },
  },
];

describe("an edit form left open while its record changes in the mirror", () => {
  it.each(CASES)("$name", async (form) => {
    const id = await form.seed();
    const opened = await form.open(id);
    for (const [statement, values] of form.elsewhere(id)) await sql(statement, values);
    await form.save(id, opened);
    expect(await form.check(id)).toEqual(form.expected);
  });
});
