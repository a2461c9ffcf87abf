// Watching the cues' files: one check walks the current playlist, one exists call after the
// other; a failed call counts as missing. Checks run at once and then every 3 s.
import { getShell } from "../../shared/shell";
import type { Cue } from "../model/cue";

export const MISSING_CHECK_INTERVAL_MS = 3_000;

/** Whether a file is there; a failed check counts as missing, for the watch, the load and the probe alike. */
export function fileExists(path: string): Promise<boolean> {
  return getShell().fs.exists(path).catch(() => false);
}

/** The ids of the cues whose own file (never a converted copy) is not there. */
export async function findMissing(current: () => readonly Cue[]): Promise<Set<string>> {
  const missing = new Set<string>();
  const cues = current();
  for (const cue of cues) {
    if (!(await fileExists(cue.path))) missing.add(cue.id);
  }
  return missing;
}

export function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...b].every((id) => a.has(id));
}

/**
 * Starts a watch; `onResult` hears each finished check. Checks may overlap when a walk outlasts
 * the interval. After `stop` no result is reported.
 */
export function watchMissingFiles(current: () => readonly Cue[], onResult: (missing: Set<string>) => void): () => void {
  let stopped = false;
  const check = () =>
    void findMissing(current).then((missing) => {
      if (!stopped) onResult(missing);
    });
  check();
  const timer = setInterval(check, MISSING_CHECK_INTERVAL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
