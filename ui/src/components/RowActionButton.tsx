/** A button in a table row that gives way on a narrow table: its icon alone, with its label as tooltip and accessible name. */
import type { ReactNode } from "react";
import { Button, type ButtonProps } from "./Button";
import { joinClassNames } from "./classNames";

export interface RowActionButtonProps extends Omit<ButtonProps, "children" | "icon" | "size"> {
  icon: ReactNode;
  label: string;
}

// The size's own padding is overridden: without its label the button is a square around the icon.
export function RowActionButton({ icon, label, className, ...rest }: RowActionButtonProps) {
  return (
    <Button size="sm" icon={icon} title={label} aria-label={label} className={joinClassNames("px-1.5! @4xl:px-3!", className)} {...rest}>
      {/* The table's own width decides: the sidebar's state changes the room too. */}
      <span className="hidden whitespace-nowrap @4xl:inline">{label}</span>
    </Button>
  );
}
