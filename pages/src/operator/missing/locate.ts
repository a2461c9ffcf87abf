// Locate: the operator points a missing cue at its file again. Only `path`, `src` and `name`
// change; the cue keeps its id and with it its marks and settings.
import { getShell } from "../../shared/shell";
import { nameOfPath, type Cue } from "../model/cue";
import { allowQuietly } from "../intake/allowOnce";
import { mediaUrl } from "../intake/mediaUrl";

/** The text after the name's last dot; null without a dot or with a dot at the end. */
export function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf(".");
  return dot < 0 || dot === name.length - 1 ? null : name.slice(dot + 1);
}

/**
 * Asks for the cue's file, offering files of its own extension only. Null when the operator
 * chose nothing; fails when no media URL can be made.
 */
export async function locateFile(cue: Pick<Cue, "name">): Promise<Pick<Cue, "path" | "src" | "name"> | null> {
  const ext = extensionOf(cue.name);
  const choice = await getShell().dialog.open({
    multiple: false,
    filters: [{ name: "Media", extensions: ext === null ? [] : [ext] }],
  });
  const path = Array.isArray(choice) ? choice[0] : choice;
  if (!path) return null;
  await allowQuietly(path);
  return { path, src: await mediaUrl(path), name: nameOfPath(path) };
}
