/**
 * The option a select showed when one of its input or change events began. A listener that runs during the event
 * (a store update flushed by React, another capture listener) may render the old value back into the element
 * before the select's own handler reads it; what the user picked is taken here first.
 */
const picked = new WeakMap<Event, string>();

function remember(event: Event): void {
  if (event.target instanceof HTMLSelectElement) picked.set(event, event.target.value);
}

// Capture listeners on window run before any listener lower in the tree, React's root among them.
if (typeof window !== "undefined") {
  window.addEventListener("input", remember, true);
  window.addEventListener("change", remember, true);
}

/** What the user picked in the event's select, whatever rendered since the event began. */
export function pickedValue(event: Event, select: HTMLSelectElement): string {
  return picked.get(event) ?? select.value;
}
