import { Input } from "../../components";
import { labelWithCurrency } from "../../components/currency";
import { keepAmountCharacters } from "../../lib/money/parseAmount";

export interface MoneyInputProps {
  label: string;
  currency?: string | null;
  value: string;
  onChange: (text: string) => void;
  error?: string;
  disabled?: boolean;
}

/** A decimal-keyboard text field that never holds anything but digits, "." and ",". */
export function MoneyInput({ label, currency, value, onChange, error, disabled }: MoneyInputProps) {
  return (
    <Input
      label={labelWithCurrency(label, currency)}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      value={value}
      error={error}
      disabled={disabled}
      onChange={(event) => onChange(keepAmountCharacters(event.target.value))}
    />
  );
}
