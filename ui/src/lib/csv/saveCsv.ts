import { NativeBridgeUnavailableError } from "../../native/invoke";

export type SaveCsvResult = "saved" | "cancelled";

const CSV_MEDIA_TYPE = "text/csv;charset=utf-8;";

function offerDownload(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: CSV_MEDIA_TYPE }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.style.display = "none";
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Saves the text where the user chooses. The host writes only to the path its own save dialog
 * returned, so the dialog and the write always go together. Without the host (a plain browser)
 * the text is offered as a download instead.
 */
export async function saveCsv(text: string, fileName: string): Promise<SaveCsvResult> {
  const { saveDialog } = await import("../../native/dialog");
  let path: string | null;
  try {
    path = await saveDialog({ defaultPath: fileName, filters: [{ name: "CSV", extensions: ["csv"] }] });
  } catch (error) {
    if (!(error instanceof NativeBridgeUnavailableError)) throw error;
    offerDownload(text, fileName);
    return "saved";
  }
  if (path === null) return "cancelled";
  const { writeTextFile } = await import("../../native/fs");
  await writeTextFile(path, text);
  return "saved";
}
