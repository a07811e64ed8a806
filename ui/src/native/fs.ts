import { invoke } from "./invoke";

/**
 * Writes `text` as UTF-8 to a path the save dialog returned, replacing any file there.
 * The path travels URI-encoded in the `path` header, the text as the request body.
 */
export async function writeTextFile(path: string, text: string): Promise<void> {
  // Lone surrogates become U+FFFD, exactly as in the text's UTF-8 bytes; a leading
  // byte-order mark is part of the text and must stay.
  const body = new TextDecoder("utf-8", { ignoreBOM: true }).decode(new TextEncoder().encode(text));
  await invoke<null>("plugin:fs|write_text_file", {
    headers: { path: encodeURIComponent(path) },
    body,
  });
}
