/** Field errors of the services forms: a map from field to a `services.validation` message key. */

export type ValidationErrors<F extends string> = Partial<Record<F, string>>;

/** Throws the first key in field order, as a plain error the user-message mapper translates. */
export function throwFirstValidationError<F extends string>(errors: ValidationErrors<F>, order: readonly F[]): void {
  for (const field of order) {
    const key = errors[field];
    if (key) throw new Error(key);
  }
}
