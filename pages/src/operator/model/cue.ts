// The show's records: one playlist entry (`Cue`), one mark on it (`Marker`) and the map of each
// cue's marks, with the timing rules that follow from a cue's trims. Times are seconds on the
// media file's time line.
import type { MarkerLike } from "../markers/markerOps";

export interface Cue {
  /** Identity inside the page only; a load gives every cue a new one. */
  id: string;
  name: string;
  /** The media file as the dialog or the drop gave it; a conversion leaves it as it was. */
  path: string;
  /** The media URL every element and read loads: of `path`, or of its converted copy. */
  src: string;
  linked: boolean;
  /** Length of the whole file, trims not applied; null until a probe finds it. */
  duration: number | null;
  fadeIn: number;
  fadeOut: number;
  trimStart: number;
  /** null: the file's end. */
  trimEnd: number | null;
  notes: string;
  gainDb: number;
}

/** A mark read from a project file keeps every further key it carries, in its order. */
export type Marker = MarkerLike & { [key: string]: unknown };

/** Cue id to that cue's marks in order of creation; a cue without marks has no entry. */
export type MarkersMap = Record<string, Marker[]>;

/** The last component of a path: the text after its last backslash or slash. */
export function nameOfPath(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) + 1);
}

/** A fresh cue for a media file, every setting at its default. */
export function newCue(path: string, src: string): Cue {
  return {
    id: crypto.randomUUID(),
    name: nameOfPath(path),
    path,
    src,
    linked: false,
    duration: null,
    fadeIn: 0,
    fadeOut: 0,
    trimStart: 0,
    trimEnd: null,
    notes: "",
    gainDb: 0,
  };
}

/** Where the cue ends on a file of `mediaDuration` seconds. */
export function effectiveEnd(cue: Pick<Cue, "trimEnd">, mediaDuration: number): number {
  return cue.trimEnd !== null && cue.trimEnd !== undefined ? Math.min(cue.trimEnd, mediaDuration) : mediaDuration;
}

/** The span between the trim points, never negative; null while the duration is unknown. */
export function effectiveDuration(cue: Pick<Cue, "duration" | "trimStart" | "trimEnd">): number | null {
  if (cue.duration === null) return null;
  const end = effectiveEnd(cue, cue.duration);
  const start = Math.min(cue.trimStart, end);
  return Math.max(0, end - start);
}
