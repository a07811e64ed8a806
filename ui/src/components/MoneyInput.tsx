/** The one money field of every form that takes an amount. */
import { Input } from "./Input";
import { labelWithCurrency } from "./currency";

export interface MoneyInputProps {
  label: string;
  currency?: string | null;
  value: string;
  onChange: (text: string) => void;
  error?: string;
  disabled?: boolean;
  readOnly?: boolean;
  placeholder?: string;
}

/** A decimal-keyboard text field that keeps the text as typed; the submit says why an amount is refused. */
export function MoneyInput({ label, currency, value, onChange, error, disabled, readOnly, placeholder }: MoneyInputProps) {
  return (
    <Input
      label={labelWithCurrency(label, currency)}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      value={value}
      error={error}
      disabled={disabled}
      readOnly={readOnly}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
