/** A sign-in provider's refusal, carried by its OAuth error code so the user sees a translated reason. */
export class ProviderSignInError extends Error {
  readonly providerError: string;

  constructor(providerError: string, description?: string) {
    super(description || providerError || "OAuth sign-in failed");
    this.name = "ProviderSignInError";
    this.providerError = providerError;
  }
}
