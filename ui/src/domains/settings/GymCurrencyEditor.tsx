/** The gym currency: a button that opens the picker, then a confirmation step that spells out the consequences. */
import { useState } from "react";
import { Button, CurrencyPicker, Modal, currencyChangeDecision, currencyDisplayName } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface GymCurrencyEditorProps {
  currency: string;
  setGymCurrency(code: string): Promise<void>;
}

export function GymCurrencyEditor({ currency, setGymCurrency }: GymCurrencyEditorProps) {
  const { t, i18n } = useAppTranslation();
  const [open, setOpen] = useState(false);
  const [target, setTarget] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const name = currencyDisplayName(currency, i18n.language);
  const close = () => {
    setOpen(false);
    setTarget(null);
    setError(null);
  };

  function pick(code: string) {
    if (currencyChangeDecision(currency, code).kind === "unchanged") {
      close();
      return;
    }
    setError(null);
    setTarget(code);
  }

  async function save() {
    if (!target) return;
    setSaving(true);
    setError(null);
    try {
      await setGymCurrency(target);
      close();
    } catch (failure) {
      setError(toUserMessage(failure));
    } finally {
      setSaving(false);
    }
  }

  return (
    <div>
      <p className="text-sm font-medium text-text">{t("gymSettings.currency.label")}</p>
      <p className="mb-2 text-sm text-text-secondary">{t("gymSettings.currency.hint")}</p>
      <Button variant="outline" aria-label={t("gymSettings.currency.change", { currency })} onClick={() => setOpen(true)}>
        {name !== currency ? `${currency} · ${name}` : currency}
      </Button>
      <Modal
        isOpen={open}
        onClose={close}
        size="md"
        title={target ? t("gymSettings.currency.warning.title", { currency: target }) : t("gymSettings.currency.modalTitle")}
        footer={
          target ? (
            <div className="flex justify-end gap-2">
              <Button variant="outline" disabled={saving} onClick={() => setTarget(null)}>
                {t("common.back")}
              </Button>
              <Button loading={saving} onClick={() => void save()}>
                {t("gymSettings.currency.confirm")}
              </Button>
            </div>
          ) : (
            <div className="flex justify-end">
              <Button variant="outline" onClick={close}>
                {t("common.cancel")}
              </Button>
            </div>
          )
        }
      >
        {target ? (
          <div className="space-y-3">
            {error && (
              <p role="alert" className="rounded-md bg-danger/10 p-3 text-sm text-danger-fg">
                {error}
              </p>
            )}
            <ul className="list-disc space-y-1 pl-5 text-sm text-text">
              <li>{t("gymSettings.currency.warning.totals", { currency: target })}</li>
              <li>{t("gymSettings.currency.warning.past", { previous: currency })}</li>
              <li>{t("gymSettings.currency.warning.noConversion")}</li>
            </ul>
          </div>
        ) : (
          <CurrencyPicker value={currency} onChange={pick} />
        )}
      </Modal>
    </div>
  );
}
