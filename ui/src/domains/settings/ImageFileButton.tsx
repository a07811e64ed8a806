/** A button that opens the system file chooser for images and hands over the chosen file. */
import { useRef, type ReactNode } from "react";
import { Button, type ButtonProps } from "../../components";

export interface ImageFileButtonProps extends Omit<ButtonProps, "onClick" | "onChange"> {
  accept: readonly string[];
  /** The accessible label of the hidden chooser input. */
  inputLabel: string;
  onFile(file: File): void;
  children?: ReactNode;
}

export function ImageFileButton({ accept, inputLabel, onFile, children, ...button }: ImageFileButtonProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        accept={accept.join(",")}
        aria-label={inputLabel}
        className="hidden"
        tabIndex={-1}
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Emptied so that choosing the same file again fires another change.
          event.target.value = "";
          if (file) onFile(file);
        }}
      />
      <Button {...button} onClick={() => input.current?.click()}>
        {children}
      </Button>
    </>
  );
}
