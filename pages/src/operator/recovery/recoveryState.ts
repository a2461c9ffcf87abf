// Rules of the recovery state: what a stored text offers at start, and what autosave should do
// after each change. The stored text is a project file; the core keeps it without reading it.
import type { Cue, MarkersMap } from "../model/cue";
import { serializeProject } from "../model/projectFile";

export const AUTOSAVE_DELAY_MS = 2_000;

export interface RecoveryOffer {
  /** The parsed stored value, handed to the project load on Restore. */
  project: unknown;
  /** Elements of its playlist, entries that a load would skip included. */
  cueCount: number;
}

/** The offer a stored text makes: none unless it is JSON with a non-empty `playlist` array. */
export function recoveryOfferOf(text: unknown): RecoveryOffer | null {
  if (typeof text !== "string" || !text) return null;
  let project: unknown;
  try {
    project = JSON.parse(text);
  } catch {
    return null;
  }
  const playlist = (project as { playlist?: unknown } | null)?.playlist;
  return Array.isArray(playlist) && playlist.length ? { project, cueCount: playlist.length } : null;
}

/**
 * What the operator would see changed: the project text apart from durations, which the page
 * fills in by itself. A stored state that a Restore could not load is held until this changes.
 */
export function operatorContent(playlist: readonly Cue[], markers: MarkersMap): string {
  return serializeProject(
    playlist.map((cue) => ({ ...cue, duration: null })),
    markers,
  );
}

export type AutosaveStep = "wait" | "clear" | "save";

/** Nothing before the start-up question is settled; an empty playlist removes the state at once. */
export function autosaveStep(settled: boolean, playlist: readonly Cue[]): AutosaveStep {
  if (!settled) return "wait";
  return playlist.length ? "save" : "clear";
}
