import { useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { Input, type InputProps } from "./Input";

export interface PasswordInputProps extends Omit<InputProps, "type" | "rightElement"> {
  showPasswordLabel: string;
  hidePasswordLabel: string;
}

export function PasswordInput({ showPasswordLabel, hidePasswordLabel, ...rest }: PasswordInputProps) {
  const [visible, setVisible] = useState(false);
  return (
    <Input
      {...rest}
      type={visible ? "text" : "password"}
      rightElement={
        <button
          type="button"
          onClick={() => setVisible((shown) => !shown)}
          aria-label={visible ? hidePasswordLabel : showPasswordLabel}
          className="text-text-muted transition-colors hover:text-text"
        >
          {visible ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
        </button>
      }
    />
  );
}
