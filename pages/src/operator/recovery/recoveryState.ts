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

/**
 * What a stored text holds: nothing (none, an empty text, an empty playlist), a project to offer,
 * or a state that cannot be read (not JSON, or no `playlist` array), which is kept aside.
 */
export type StoredState = { kind: "none" } | { kind: "offer"; offer: RecoveryOffer } | { kind: "unreadable" };

export function storedStateOf(text: unknown): StoredState {
  if (text === null || text === undefined || text === "") return { kind: "none" };
  if (typeof text !== "string") return { kind: "unreadable" };
  let project: unknown;
  try {
    project = JSON.parse(text);
  } catch {
    return { kind: "unreadable" };
  }
  const playlist = (project as { playlist?: unknown } | null)?.playlist;
  if (!Array.isArray(playlist)) return { kind: "unreadable" };
  return playlist.length ? { kind: "offer", offer: { project, cueCount: playlist.length } } : { kind: "none" };
}

/** The offer a stored text makes, if any. */
export function recoveryOfferOf(text: unknown): RecoveryOffer | null {
  const state = storedStateOf(text);
  return state.kind === "offer" ? state.offer : null;
}

export const UNREADABLE_TITLE = "Session recovery";

/** The one message about a stored state that could not be read. */
export function unreadableMessage(keptAs: string | null, error: string | null): string {
  return keptAs !== null
    ? `The last session could not be read. It was kept as ${keptAs}.`
    : `The last session could not be read, nor kept aside (${error ?? "unknown error"}). It stays stored until the playlist changes.`;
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
