// Plain error messages of the application's own that are written for the user. Any other raw
// message is treated as technical: server, driver and runtime texts are too varied to deny-list.
const knownUserMessages = new Set<string>([
  "Category not found",
  "Instance not found",
  "Invite accepted but the gym did not load",
  "Membership not found",
  "No profile / gym",
  "Routine is not a template",
  "Routine not found",
  "Template not found",
  "Transaction not found",
  "no active gym",
  "the setting could not be changed",
]);

/** Lets a module declare the plain messages it throws for the user to read. */
export function registerUserMessages(messages: Iterable<string>): void {
  for (const message of messages) knownUserMessages.add(message);
}

export function isKnownUserMessage(message: string): boolean {
  return knownUserMessages.has(message);
}
