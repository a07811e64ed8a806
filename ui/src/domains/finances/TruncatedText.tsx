/** Text cut to one line of a table cell with the full text on hover, so a long name never pushes the row's actions off screen. */
export function TruncatedText({ text, className = "" }: { text: string; className?: string }) {
  return (
    <span className={`block max-w-[16rem] truncate ${className}`.trimEnd()} title={text}>
      {text}
    </span>
  );
}
