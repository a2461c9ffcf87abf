// Watching the cues' files. Every 3 s a check asks, one exists call after the other, about the
// cues it has not asked about yet (new cues, or a cue pointed at another file), the cues about to
// air, and the next MISSING_CHECK_SLICE cues of the list in turn; so a check costs what changed
// plus a bounded round, whatever the list's length, and a long list is walked over several checks.
// A failed call counts as missing.
import { getShell } from "../../shared/shell";
import type { Cue } from "../model/cue";

export const MISSING_CHECK_INTERVAL_MS = 3_000;
export const MISSING_CHECK_SLICE = 100;

/** Whether a file is there; a failed check counts as missing, for the watch, the load and the probe alike. */
export function fileExists(path: string): Promise<boolean> {
  return getShell().fs.exists(path).catch(() => false);
}

export function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...b].every((id) => a.has(id));
}

const keyOf = (cue: Cue) => `${cue.id}\n${cue.path}`;

/**
 * The cues one check asks about: those never asked about, the `urgent` ones, and `slice` cues
 * from `from` on (wrapping round the list), each once. Answers them with where the next round goes on.
 */
export function cuesToCheck(
  cues: readonly Cue[],
  known: ReadonlyMap<string, boolean>,
  urgent: readonly Cue[],
  from: number,
  slice = MISSING_CHECK_SLICE,
): { due: Cue[]; next: number } {
  const due = new Map<string, Cue>();
  for (const cue of cues) if (!known.has(keyOf(cue))) due.set(keyOf(cue), cue);
  for (const cue of urgent) due.set(keyOf(cue), cue);
  const count = Math.min(slice, cues.length);
  const start = cues.length ? from % cues.length : 0;
  for (let i = 0; i < count; i++) {
    const cue = cues[(start + i) % cues.length];
    due.set(keyOf(cue), cue);
  }
  return { due: [...due.values()], next: cues.length ? (start + count) % cues.length : 0 };
}

export interface MissingWatch {
  /** Checks at once (when the list has changed) rather than at the next tick. */
  checkNow(): void;
  stop(): void;
}

/**
 * Starts a watch over `current()`; `onResult` hears, after each check, the ids of the cues whose
 * own file (never a converted copy) was not there when last asked. `urgent()` names the cues
 * asked about at every check. One check runs at a time; after `stop` no result is reported.
 */
export function watchMissingFiles(
  current: () => readonly Cue[],
  onResult: (missing: Set<string>) => void,
  urgent: () => readonly Cue[] = () => [],
): MissingWatch {
  let stopped = false;
  let running = false;
  let again = false;
  let cursor = 0;
  const known = new Map<string, boolean>();
  const check = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      const { due, next } = cuesToCheck(current(), known, urgent(), cursor);
      cursor = next;
      for (const cue of due) {
        known.set(keyOf(cue), await fileExists(cue.path));
        if (stopped) return;
      }
      const listed = new Set(current().map(keyOf));
      for (const key of known.keys()) if (!listed.has(key)) known.delete(key);
      const missing = new Set<string>();
      for (const cue of current()) if (known.get(keyOf(cue)) === false) missing.add(cue.id);
      onResult(missing);
    } while (again && !stopped);
    running = false;
  };
  void check();
  const timer = setInterval(() => void check(), MISSING_CHECK_INTERVAL_MS);
  return {
    checkNow: () => void check(),
    stop: () => {
      stopped = true;
      clearInterval(timer);
    },
  };
}
