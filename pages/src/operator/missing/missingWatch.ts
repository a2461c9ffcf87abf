// Watching the cues' files. Every 3 s a check asks, one exists call after the other, about the
// cues it has not asked about yet (new cues, or a cue pointed at another file) and the `urgent`
// ones (those about to air and those whose rows are in view); so a check costs what changed and
// what is on screen, whatever the list's length. A failed call counts as missing.
import { getShell } from "../../shared/shell";
import type { Cue } from "../model/cue";

export const MISSING_CHECK_INTERVAL_MS = 3_000;

/** Whether a file is there; a failed check counts as missing, for the watch, the load and the probe alike. */
export function fileExists(path: string): Promise<boolean> {
  return getShell().fs.exists(path).catch(() => false);
}

export function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...b].every((id) => a.has(id));
}

const keyOf = (cue: Cue) => `${cue.id}\n${cue.path}`;

/** The cues one check asks about: those never asked about and the `urgent` ones, each once. */
export function cuesToCheck(cues: readonly Cue[], known: ReadonlyMap<string, boolean>, urgent: readonly Cue[]): Cue[] {
  const due = new Map<string, Cue>();
  for (const cue of cues) if (!known.has(keyOf(cue))) due.set(keyOf(cue), cue);
  for (const cue of urgent) due.set(keyOf(cue), cue);
  return [...due.values()];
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
  const known = new Map<string, boolean>();
  const check = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      const due = cuesToCheck(current(), known, urgent());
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
