// App calls useMissingFiles(playlist, urgent) and gets `missingIds`, the ids of the cues whose file
// was not there when last asked, and `onRowsInView` (start, end), which the list calls with the
// rows on screen. One watch runs for the page's life; a change of the cues (an id or a path), or
// rows coming into view, has it check at once. A check asks about the cues at the `urgent`
// indices (selected, playing, next) and those in view: the whole list until the list has told its
// view. A cue off screen keeps the mark it had when last asked. An equal result keeps the same
// set, so nothing is drawn again.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Cue } from "../model/cue";
import { sameIds, watchMissingFiles, type MissingWatch } from "./missingWatch";

export function useMissingFiles(playlist: Cue[], urgent: readonly number[] = []) {
  const [missingIds, setMissingIds] = useState<ReadonlySet<string>>(() => new Set());
  const latest = useRef({ playlist, urgent });
  latest.current = { playlist, urgent };
  const inView = useRef<{ start: number; end: number } | null>(null);
  const watch = useRef<MissingWatch | null>(null);
  useEffect(() => {
    const w = watchMissingFiles(
      () => latest.current.playlist,
      (found) => setMissingIds((old) => (sameIds(old, found) ? old : found)),
      () => {
        const { playlist: list, urgent: at } = latest.current;
        const view = inView.current;
        const shown = view ? list.slice(view.start, view.end) : list;
        return [...at.flatMap((i) => list[i] ?? []), ...shown];
      },
    );
    watch.current = w;
    return () => {
      w.stop();
      watch.current = null;
    };
  }, []);
  const cueFiles = useMemo(() => playlist.map((c) => `${c.id}\n${c.path}`).join("\n"), [playlist]);
  const first = useRef(true);
  useEffect(() => {
    // The watch's own first check covers the list it starts with.
    if (first.current) first.current = false;
    else watch.current?.checkNow();
  }, [cueFiles]);
  const onRowsInView = useCallback((start: number, end: number) => {
    const old = inView.current;
    if (old && old.start === start && old.end === end) return;
    const appears = !old || start < old.start || end > old.end;
    inView.current = { start, end };
    if (appears) watch.current?.checkNow();
  }, []);
  return { missingIds, onRowsInView };
}
