// Loading a project value (from OPEN or from the recovery state) into the page: the version
// check, the files' presence and media sources (asked together, many entries at once), the
// missing-media question, then one replacement of the playlist and of every marker list.
// Nothing changes unless the whole load gets through.
import { getShell } from "../../shared/shell";
import { allowQuietly } from "../intake/allowOnce";
import { mediaSource } from "../intake/mediaSource";
import { fileExists } from "../missing/missingWatch";
import type { Cue, MarkersMap } from "./cue";
import { cueFromEntry, isCompatibleProject, keptEntries, markersFromEntry } from "./projectFile";

export const INCOMPATIBLE_TEXT = "This project file is not compatible with this version of Vantor.";
export const INCOMPATIBLE_TITLE = "Incompatible format";

/** What the MissingMediaDialog is shown with. */
export interface MissingMediaInfo {
  missingFiles: string[];
  availableCount: number;
  totalCount: number;
}

export interface LoadTarget {
  /** Shows the MissingMediaDialog; true: Continue, false: Cancel. */
  askMissing(info: MissingMediaInfo): Promise<boolean>;
  /** Replaces the playlist and every marker list, and resets selection, playback and the dirty flag. */
  apply(playlist: Cue[], markers: MarkersMap): void;
}

/** Calls on the core for this many entries at once: a long project waits for no one call after the other. */
export const LOAD_CONCURRENCY = 64;

/** `fn` of every item, LOAD_CONCURRENCY at a time, the answers in the items' order; the first failure fails all. */
async function mapInOrder<T, R>(items: readonly T[], fn: (item: T) => Promise<R>): Promise<R[]> {
  const out: R[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      try {
        out[i] = await fn(items[i]);
      } catch (e) {
        next = items.length;
        throw e;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(LOAD_CONCURRENCY, items.length) }, worker));
  return out;
}

/**
 * True when the value was applied, false when it was refused or the operator cancelled. Throws
 * when the value is damaged (a null top level or entry) or a media URL cannot be made.
 */
export async function loadProject(value: unknown, target: LoadTarget): Promise<boolean> {
  const shell = getShell();
  if (!isCompatibleProject(value)) {
    await shell.dialog.message(INCOMPATIBLE_TEXT, { title: INCOMPATIBLE_TITLE, kind: "error" });
    return false;
  }
  const entries = keptEntries(value.playlist);
  // Each entry's three calls go out together; no answer depends on another's.
  const found = await mapInOrder(entries, async (entry) => {
    const [, present, src] = await Promise.all([allowQuietly(entry.path), fileExists(entry.path), mediaSource(entry.path)]);
    return { present, src };
  });
  const missingFiles = entries.filter((_, i) => !found[i].present).map((e) => e.name);
  if (missingFiles.length) {
    const goOn = await target.askMissing({
      missingFiles,
      availableCount: entries.length - missingFiles.length,
      totalCount: entries.length,
    });
    if (!goOn) return false;
  }
  const playlist: Cue[] = [];
  const markers: MarkersMap = {};
  entries.forEach((entry, i) => {
    const cue = cueFromEntry(entry, crypto.randomUUID(), found[i].src);
    playlist.push(cue);
    const list = markersFromEntry(entry);
    if (list) markers[cue.id] = list;
  });
  target.apply(playlist, markers);
  return true;
}
