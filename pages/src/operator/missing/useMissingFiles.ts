// App calls useMissingFiles(playlist, urgent) and gets `missingIds`, the ids of the cues whose file
// was not there when last asked. One watch runs for the page's life; a change of the cues (an id
// or a path) has it check at once, and the cues at `urgent` indices (selected, playing) are asked
// about at every check. An equal result keeps the same set, so nothing is drawn again.
import { useEffect, useRef, useState } from "react";
import type { Cue } from "../model/cue";
import { sameIds, watchMissingFiles, type MissingWatch } from "./missingWatch";

export function useMissingFiles(playlist: Cue[], urgent: readonly number[] = []): ReadonlySet<string> {
  const [missingIds, setMissingIds] = useState<ReadonlySet<string>>(() => new Set());
  const latest = useRef({ playlist, urgent });
  latest.current = { playlist, urgent };
  const watch = useRef<MissingWatch | null>(null);
  useEffect(() => {
    const w = watchMissingFiles(
      () => latest.current.playlist,
      (found) => setMissingIds((old) => (sameIds(old, found) ? old : found)),
      () => latest.current.urgent.flatMap((i) => latest.current.playlist[i] ?? []),
    );
    watch.current = w;
    return () => {
      w.stop();
      watch.current = null;
    };
  }, []);
  const cueFiles = playlist.map((c) => `${c.id}\n${c.path}`).join("\n");
  const first = useRef(true);
  useEffect(() => {
    // The watch's own first check covers the list it starts with.
    if (first.current) first.current = false;
    else watch.current?.checkNow();
  }, [cueFiles]);
  return missingIds;
}
