// The identity of the start that the outputs are meant to play: a new one at every start of a
// cue, restart, seek and stop that goes through the output bus. Every barrier and wait is for one
// start and ends as soon as another one begins; the outputs name the start in their answers and
// time reports, so that those of an earlier start are told apart; and the manager knows which
// output already has the current start, so that it is never sent it a second time.
import { createLiveFine, type SyncState } from "./syncContext";

export type StartKind = "play" | "seek" | "stop";

export interface StartIdentity {
  id: number;
  kind: StartKind;
}

export interface StartTracking {
  current: StartIdentity;
  /** Each output's last start it was given while it listened (after its `output-ready`). */
  given: Map<string, number>;
  /** The outputs that listen: they reported `output-ready` since their window was made. */
  listening: Set<string>;
  watchers: Set<() => void>;
}

export function createStartTracking(): StartTracking {
  return { current: { id: 0, kind: "stop" }, given: new Map(), listening: new Set(), watchers: new Set() };
}

/**
 * A new start: what the outputs reported of the one before counts no more, and every wait for
 * it ends. `labels` are the outputs it is sent to now; those that listen have it.
 */
export function beginStart(state: SyncState, kind: StartKind, labels: readonly string[]): number {
  const t = state.starts;
  t.current = { id: t.current.id + 1, kind };
  state.timeReports.clear();
  state.lastDrift.clear();
  state.settledAt.clear();
  state.liveSeekStreak = 0;
  state.liveFine = createLiveFine();
  for (const label of labels) if (t.listening.has(label)) t.given.set(label, t.current.id);
  for (const watcher of [...t.watchers]) watcher();
  return t.current.id;
}

/** Calls `fn` once at the next start; returns the cancel. */
export function onNextStart(state: SyncState, fn: () => void): () => void {
  const watchers = state.starts.watchers;
  const watcher = () => {
    watchers.delete(watcher);
    fn();
  };
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

export function isCurrentStart(state: SyncState, id: number): boolean {
  return state.starts.current.id === id;
}

/** `label` was given the current start (by the bus, a barrier or the ready handler). */
export function hasCurrentStart(state: SyncState, label: string): boolean {
  return state.starts.given.get(label) === state.starts.current.id;
}

export function markGiven(state: SyncState, label: string): void {
  state.starts.given.set(label, state.starts.current.id);
}

/** A report or answer for another start than `id` (one without an identity counts for any). */
export function isForOtherStart(payload: unknown, id: number): boolean {
  const start = (payload as { start?: unknown } | null)?.start;
  return typeof start === "number" && start !== id;
}

/** An output that (re)loaded its page: it listens now and has no start at all. */
export function outputListening(state: SyncState, label: string): void {
  state.starts.listening.add(label);
  state.starts.given.delete(label);
}

export function forgetOutput(state: SyncState, label: string): void {
  state.starts.listening.delete(label);
  state.starts.given.delete(label);
}
