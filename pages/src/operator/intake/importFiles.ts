// Adding media files to the playlist: from the IMPORT dialog, a drop on the window, or OPEN
// with media files. All three make their cues the same way; they differ in where the paths come
// from and in what a missing media server does (IMPORT and a drop skip the file, OPEN adds nothing).
import { getShell, type Unlisten } from "../../shared/shell";
import { newCue, type Cue } from "../model/cue";
import { appendCues, type AppendTarget } from "../model/playlistOps";
import { allowQuietly } from "./allowOnce";
import { isMediaFile, MEDIA_EXTENSIONS } from "./mediaFiles";
import { mediaSource } from "./mediaSource";

/** "skip": a file without a media URL is left out; "all-or-nothing": the whole operation fails. */
export type SourceFailure = "skip" | "all-or-nothing";

/** New cues for the paths, in their order; a path already in the playlist makes a further cue. */
export async function cuesForPaths(paths: readonly string[], onFailure: SourceFailure): Promise<Cue[]> {
  for (const path of paths) await allowQuietly(path);
  const cues: Cue[] = [];
  for (const path of paths) {
    let src: string;
    try {
      src = await mediaSource(path);
    } catch (e) {
      if (onFailure === "all-or-nothing") throw e;
      console.error("[playlist] Skipping file (media server unavailable):", path, e);
      continue;
    }
    cues.push(newCue(path, src));
  }
  return cues;
}

export async function addMediaPaths(
  paths: readonly string[],
  onFailure: SourceFailure,
  target: AppendTarget,
): Promise<void> {
  if (!paths.length) return;
  appendCues(target, await cuesForPaths(paths, onFailure));
}

export function pathsOf(choice: string | string[] | null): string[] {
  return choice === null ? [] : Array.isArray(choice) ? choice : [choice];
}

/** The IMPORT flow: the chosen files are taken as they are, without an extension test. */
export async function importFiles(target: AppendTarget): Promise<void> {
  const choice = await getShell().dialog.open({
    multiple: true,
    filters: [{ name: "Media", extensions: MEDIA_EXTENSIONS.map((ext) => ext.slice(1)) }],
  });
  await addMediaPaths(pathsOf(choice), "skip", target);
}

/** Files dropped anywhere on the window; what is not a media file is ignored without a word. */
export function listenFileDrop(target: AppendTarget): Promise<Unlisten> {
  return getShell().onFileDrop((paths) => void addMediaPaths(paths.filter(isMediaFile), "skip", target));
}
