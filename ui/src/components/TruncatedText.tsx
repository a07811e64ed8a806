/**
 * Text cut to one line (or two) of a table cell with the full text on hover, so a long name never pushes the row's
 * actions off screen. Two lines suit a column squeezed to a word or so: a name then still reads whole.
 */
export function TruncatedText({ text, className = "", lines = 1 }: { text: string; className?: string; lines?: 1 | 2 }) {
  const cut = lines === 1 ? "block truncate" : "line-clamp-2 whitespace-normal wrap-break-word";
  return (
    <span className={`${cut} max-w-[16rem] ${className}`.trimEnd()} title={text}>
      {text}
    </span>
  );
}
