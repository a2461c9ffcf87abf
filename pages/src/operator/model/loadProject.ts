// Loading a project value (from OPEN or from the recovery state) into the page: the version
// check, the files' presence and media sources (asked together, many entries at once), the
// missing-media question, then one replacement of the playlist and of every marker list.
// Nothing changes unless the whole load gets through.
import { getShell } from "../../shared/shell";
import { allowQuietly } from "../intake/allowOnce";
import { mediaSource } from "../intake/mediaSource";
import { fileExists, filesExistNow } from "../missing/missingWatch";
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
async function mapInOrder<T, R>(items: readonly T[], fn: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const out: R[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      try {
        out[i] = await fn(items[i], i);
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
  // The files' presence in one call, beside each entry's permission and media source; no answer
  // depends on another's. A file that the call could not tell about in time is asked about alone.
  const [known, sources] = await Promise.all([
    filesExistNow(entries.map((entry) => entry.path)),
    mapInOrder(entries, async (entry) => (await Promise.all([allowQuietly(entry.path), mediaSource(entry.path)]))[1]),
  ]);
  const present = await mapInOrder(entries, async (entry, i) => known[i] ?? fileExists(entry.path));
  const missingFiles = entries.filter((_, i) => !present[i]).map((e) => e.name);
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
    const cue = cueFromEntry(entry, crypto.randomUUID(), sources[i]);
    playlist.push(cue);
    const list = markersFromEntry(entry);
    if (list) markers[cue.id] = list;
  });
  target.apply(playlist, markers);
  return true;
}
