// Watching the cues' files. Every 3 s, and at once when asked, a check asks, in one call for all of
// them, about the cues it is given: those about to air and those whose rows are in view. So a
// check costs what is on screen, whatever the list's length; a cue is asked about again, and its
// mark brought up to date, as soon as its row comes into view. A failed call counts as missing; a
// file that the shell could not tell about in time (a slow disk) keeps the mark it had.
import { getShell } from "../../shared/shell";
import type { Cue } from "../model/cue";

export const MISSING_CHECK_INTERVAL_MS = 3_000;

/** Whether a file is there; a failed check counts as missing, for the watch, the load and the probe alike. */
export function fileExists(path: string): Promise<boolean> {
  return getShell().fs.exists(path).catch(() => false);
}

/** As fileExists, for many paths in one call; null: not known in time (a slow disk). */
export function filesExistNow(paths: readonly string[]): Promise<(boolean | null)[]> {
  if (!paths.length) return Promise.resolve([]);
  return getShell()
    .fs.existsMany(paths)
    .catch(() => paths.map(() => false));
}

export function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...b].every((id) => a.has(id));
}

const keyOf = (cue: Cue) => `${cue.id}\n${cue.path}`;

export interface MissingWatch {
  /** Checks at once (when the list has changed) rather than at the next tick. */
  checkNow(): void;
  stop(): void;
}

/**
 * Starts a watch over `current()`; `onResult` hears, after each check, the ids of the cues whose
 * own file (never a converted copy) was not there when last asked. `watched()` names the cues
 * asked about at each check. One check runs at a time; after `stop` no result is reported.
 */
export function watchMissingFiles(
  current: () => readonly Cue[],
  onResult: (missing: Set<string>) => void,
  watched: () => readonly Cue[],
): MissingWatch {
  let stopped = false;
  let running = false;
  let again = false;
  // By cue and path, whether the file was there when last asked; only cues still listed.
  const known = new Map<string, { id: string; present: boolean }>();
  // The keys of the list as last seen, made again only when the list is another.
  let listed: { list: readonly Cue[]; keys: ReadonlySet<string> } | null = null;
  const check = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      const due = [...new Map(watched().map((cue) => [keyOf(cue), cue])).values()];
      const found = await filesExistNow(due.map((cue) => cue.path));
      if (stopped) return;
      due.forEach((cue, i) => {
        const present = found[i];
        if (present !== null) known.set(keyOf(cue), { id: cue.id, present });
      });
      const list = current();
      if (listed?.list !== list) listed = { list, keys: new Set(list.map(keyOf)) };
      const missing = new Set<string>();
      for (const [key, { id, present }] of known) {
        if (!listed.keys.has(key)) known.delete(key);
        else if (!present) missing.add(id);
      }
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
