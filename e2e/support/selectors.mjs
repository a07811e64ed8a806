// XPaths of what the screens are made of, relative to a scope where they start with ".".

export const inputAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::input[1]`;
/** For a label that goes on after its text (a hint, a currency). */
export const inputAfterLabelStarting = (text) => `.//label[starts-with(normalize-space(.), "${text}")]/following::input[1]`;
export const selectAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::select[1]`;
export const textareaAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::textarea[1]`;
export const dialogTitled = (title) => `//*[@role="dialog"][.//*[normalize-space(.)="${title}"]]`;
/** The table row with a cell that reads exactly `text`. */
export const rowWith = (text) => `//tr[.//*[normalize-space(.)="${text}"]]`;
export const dayColumn = (day) => `//section[@aria-label="${day}"]`;
export const cardIn = (day, name) => `${dayColumn(day)}//*[@data-testid="class-card"][.//*[normalize-space(.)="${name}"]]`;
