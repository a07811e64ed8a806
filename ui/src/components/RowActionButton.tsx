/** A button in a table row that gives way on a narrow table: its icon alone, with its label as tooltip and accessible name. */
import type { ReactNode } from "react";
import { Button, type ButtonProps } from "./Button";

export interface RowActionButtonProps extends Omit<ButtonProps, "children" | "icon" | "size"> {
  icon: ReactNode;
  label: string;
}

export function RowActionButton({ icon, label, ...rest }: RowActionButtonProps) {
  return (
    <Button size="sm" icon={icon} title={label} aria-label={label} {...rest}>
      {/* The table's own width decides: the sidebar's state changes the room too. */}
      <span className="hidden whitespace-nowrap @4xl:inline">{label}</span>
    </Button>
  );
}
