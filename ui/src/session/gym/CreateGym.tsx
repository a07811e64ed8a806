import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { useAuthStore } from "../authStore";
import { useCheckedSignOut } from "../signOut/useCheckedSignOut";
import { GymCreationOfflineError, SlugTakenError, gymStore } from "./gymStore";
import { Button, CurrencyPicker, Input } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors/toUserMessage";
import { browserLocales, currencyForLocales } from "./defaultCurrency";
import { GYM_NAME_MAX_LENGTH, GYM_SLUG_MAX_LENGTH, isReservedGymSlug, isValidGymName, isValidGymSlug, suggestedGymSlug } from "./gymRules";

function optionalText(value: string): string | undefined {
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}

export default function CreateGym() {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const profile = useAuthStore((s) => s.profile);
  const signOut = useAuthStore((s) => s.signOut);
  // Changes made before this screen may still wait on this device, and sign-out wipes it.
  const checkedSignOut = useCheckedSignOut(() => {
    signOut().catch((error: unknown) => console.error("[gym-desktop] sign-out failed:", error));
  });
  const [name, setName] = useState("");
  const [typedSlug, setTypedSlug] = useState("");
  const [slugEdited, setSlugEdited] = useState(false);
  const [address, setAddress] = useState("");
  const [city, setCity] = useState("");
  const [country, setCountry] = useState("");
  const [currency, setCurrency] = useState(() => currencyForLocales(browserLocales()));
  const [formError, setFormError] = useState<string | null>(null);
  const [nameError, setNameError] = useState<string | null>(null);
  const [slugError, setSlugError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const slug = slugEdited ? typedSlug : suggestedGymSlug(name);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!event.currentTarget.checkValidity()) return;
    setFormError(null);
    setNameError(null);
    setSlugError(null);
    const nameProblem = isValidGymName(name) ? null : t("gym.invalidName");
    let slugProblem: string | null = null;
    if (slug !== "") {
      if (isReservedGymSlug(slug)) slugProblem = t("gym.reservedSlug");
      else if (!isValidGymSlug(slug)) slugProblem = t("gym.invalidSlug");
    }
    if (nameProblem || slugProblem) {
      setNameError(nameProblem);
      setSlugError(slugProblem);
      return;
    }
    setSubmitting(true);
    try {
      await gymStore.getState().createGym({
        name: name.trim(),
        slug: slug === "" ? undefined : slug,
        address: optionalText(address),
        city: optionalText(city),
        country: optionalText(country),
        currency,
      });
      navigate("/", { replace: true });
    } catch (error) {
      setSubmitting(false);
      if (error instanceof GymCreationOfflineError) setFormError(t("gym.createNeedsConnection"));
      else if (error instanceof SlugTakenError) setSlugError(t("gym.slugTaken"));
      else setFormError(toUserMessage(error));
    }
  }

  return (
    <main className="flex min-h-screen items-center justify-center bg-background px-4 py-10">
      <div className="w-full max-w-lg rounded-2xl border border-border bg-surface p-8 shadow-sm">
        <div className="mb-6 flex flex-col items-center gap-2 text-center">
          <img src="/icon.svg" alt="" width={64} height={64} />
          <h1 className="text-2xl font-semibold text-text">{t("gym.createTitle")}</h1>
          <p className="text-sm text-text-secondary">{t("gym.createSubtitle", { name: profile?.fullName || profile?.email || "" })}</p>
        </div>
        <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
          {formError && (
            <div role="alert" className="rounded-md border border-danger/40 bg-danger/10 px-3 py-2 text-sm text-danger-fg">
              {formError}
            </div>
          )}
          <Input
            label={t("gym.name")}
            placeholder={t("gym.namePlaceholder")}
            required
            minLength={2}
            maxLength={GYM_NAME_MAX_LENGTH}
            value={name}
            error={nameError ?? undefined}
            onChange={(event) => {
              setName(event.target.value);
              setNameError(null);
              if (!slugEdited) setSlugError(null);
            }}
          />
          <Input
            label={t("gym.slug")}
            placeholder="my-gym"
            maxLength={GYM_SLUG_MAX_LENGTH}
            value={slug}
            error={slugError ?? undefined}
            onChange={(event) => {
              setTypedSlug(event.target.value);
              setSlugEdited(true);
              setSlugError(null);
            }}
          />
          <Input label={t("gym.address")} placeholder={t("gym.addressPlaceholder")} value={address} onChange={(e) => setAddress(e.target.value)} />
          <div className="grid grid-cols-2 gap-3">
            <Input label={t("gym.city")} value={city} onChange={(e) => setCity(e.target.value)} />
            <Input label={t("gym.country")} value={country} onChange={(e) => setCountry(e.target.value)} />
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-sm font-medium text-text">{t("gym.currency")}</span>
            <span className="text-xs text-text-secondary">{t("gym.currencyHint")}</span>
            <CurrencyPicker value={currency} onChange={setCurrency} disabled={submitting} />
          </div>
          <Button type="submit" className="w-full" loading={submitting}>
            {t("gym.createCta")}
          </Button>
        </form>
        <div className="mt-6 rounded-md border border-border bg-surface-hover px-3 py-2 text-sm text-text-secondary">{t("gym.notAnOwnerHint")}</div>
        <div className="mt-4 flex justify-center">
          <button type="button" className="text-sm text-text-secondary hover:text-text" onClick={() => void checkedSignOut.request()}>
            {t("auth.logout")}
          </button>
        </div>
      </div>
      {checkedSignOut.confirmation}
    </main>
  );
}
