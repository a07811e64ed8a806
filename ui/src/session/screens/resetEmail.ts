// Something, an at sign, something, a full stop, something: anywhere in the text.
const EMAIL_PATTERN = /\S+@\S+\.\S+/;

/** The address a password reset is asked for, or null when the field holds none. */
export function resetEmailAddress(field: string): string | null {
  const address = field.trim().toLowerCase();
  return address !== "" && EMAIL_PATTERN.test(address) ? address : null;
}
