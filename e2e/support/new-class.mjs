// A weekly class series made through the timetable's new-class dialog, as the owner makes one.
import { setInputValue, waitFor } from "./page.mjs";
import { inputAfterLabel, selectAfterLabel } from "./selectors.mjs";

/** Fills the open dialog with a series on `day` at `start` and saves it; answers once the dialog has closed. */
export async function saveWeeklyClass(browser, dialog, { name, day, start }) {
  await (await dialog.$(inputAfterLabel("Name"))).setValue(name);
  await (await dialog.$(selectAfterLabel("Day of week"))).selectByVisibleText(day);
  await setInputValue(browser, await dialog.$(inputAfterLabel("Start time")), start);
  await (await dialog.$("button=Save")).click();
  await dialog.waitForExist({ reverse: true, timeout: 10000 });
}

/** Waits until the server holds the gym's one class on `dayKey` (the series' first week reached it). */
export async function classOnServer(backend, gymId, dayKey) {
  await waitFor(
    () => backend.sql(`select count(*) from public.gym_class_instances where gym_id = '${gymId}' and date = '${dayKey}'`) === "1",
    "this week's class on the server",
    60000,
  );
}
