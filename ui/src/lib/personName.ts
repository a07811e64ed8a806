/** How long a person's name may be wherever one is typed (sign-up, profile): longer ones break every list and card. */
export const PERSON_NAME_MAX_LENGTH = 100;

export function isPersonNameTooLong(name: string): boolean {
  return name.trim().length > PERSON_NAME_MAX_LENGTH;
}
