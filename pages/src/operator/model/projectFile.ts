// The project file: its writer, and the reading of one file's value into cue fields and
// marks. The same text is the recovery state. What the page holds beyond the file (ids, media
// URLs, selection, playback) is never written.
import type { Cue, Marker, MarkersMap } from "./cue";

export const PROJECT_VERSION = 1;

/** The project file text: version 1 and the playlist, pretty-printed with two spaces. */
export function serializeProject(playlist: readonly Cue[], markers: MarkersMap): string {
  const record = {
    version: PROJECT_VERSION,
    playlist: playlist.map((cue) => ({
      name: cue.name,
      path: cue.path,
      linked: cue.linked,
      duration: cue.duration,
      fadeIn: cue.fadeIn,
      fadeOut: cue.fadeOut,
      trimStart: cue.trimStart,
      trimEnd: cue.trimEnd,
      notes: cue.notes,
      gainDb: cue.gainDb ?? 0,
      markers: markers[cue.id] ?? [],
    })),
  };
  // JSON.stringify writes the shortest round-trip form of each number and null for a non-finite one.
  return JSON.stringify(record, null, 2);
}

/** Drops a leading byte-order mark, which some editors write. */
export function stripBom(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

export type ProjectRecord = { version: 1; playlist: unknown[] };

/**
 * Whether the value is a project this version reads: the number 1 as `version` and an array as
 * `playlist`. A top level of null is no project at all and throws, so that OPEN reports a
 * damaged file rather than a foreign format.
 */
export function isCompatibleProject(value: unknown): value is ProjectRecord {
  if (value === null || value === undefined) throw new Error("The project file holds no value");
  const v = value as { version?: unknown; playlist?: unknown };
  return v.version === PROJECT_VERSION && Array.isArray(v.playlist);
}

export interface ProjectEntry {
  name: string;
  path: string;
  [key: string]: unknown;
}

function isText(v: unknown): v is string {
  return typeof v === "string" && v.length > 0;
}

/** A half of a UTF-16 pair without its other half: no file system can hold such a name. */
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/**
 * The entries that name a file; a null entry makes the whole file unreadable and throws. A path
 * that is no well-formed text (a lone surrogate) names no file: that entry alone is left out.
 */
export function keptEntries(playlist: readonly unknown[]): ProjectEntry[] {
  return playlist.filter((entry, i): entry is ProjectEntry => {
    if (entry === null || entry === undefined) throw new Error(`Playlist entry ${i} is null`);
    const e = entry as Record<string, unknown>;
    return isText(e.name) && isText(e.path) && !LONE_SURROGATE.test(e.path);
  });
}

const num = (v: unknown, fallback: number) => (typeof v === "number" ? v : fallback);
const numOrNull = (v: unknown) => (typeof v === "number" ? v : null);

/** A cue from a kept entry; values of the wrong kind take their defaults, numbers are taken without limits. */
export function cueFromEntry(entry: ProjectEntry, id: string, src: string): Cue {
  return {
    id,
    name: entry.name,
    path: entry.path,
    src,
    linked: typeof entry.linked === "boolean" ? entry.linked : false,
    duration: numOrNull(entry.duration),
    fadeIn: num(entry.fadeIn, 0),
    fadeOut: num(entry.fadeOut, 0),
    trimStart: num(entry.trimStart, 0),
    trimEnd: numOrNull(entry.trimEnd),
    notes: typeof entry.notes === "string" ? entry.notes : "",
    gainDb: num(entry.gainDb, 0),
  };
}

function isMarker(m: unknown): m is Marker {
  if (typeof m !== "object" || m === null) return false;
  const r = m as Record<string, unknown>;
  return (
    typeof r.time === "number" &&
    typeof r.label === "string" &&
    (!("type" in r) || r.type === "marker" || r.type === "fade")
  );
}

/** The entry's valid marks, as read (further keys kept); null when none is left. */
export function markersFromEntry(entry: ProjectEntry): Marker[] | null {
  if (!Array.isArray(entry.markers)) return null;
  const list = entry.markers.filter(isMarker);
  return list.length ? list : null;
}

