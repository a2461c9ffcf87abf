// App calls useMissingFiles(playlist) and gets `missingIds`, the ids of the cues whose file was
// not there at the last check. The watch restarts whenever the sequence of cue ids changes; an
// equal result keeps the same set, so nothing is drawn again.
import { useEffect, useRef, useState } from "react";
import type { Cue } from "../model/cue";
import { sameIds, watchMissingFiles } from "./missingWatch";

export function useMissingFiles(playlist: Cue[]): ReadonlySet<string> {
  const [missingIds, setMissingIds] = useState<ReadonlySet<string>>(() => new Set());
  const latest = useRef(playlist);
  latest.current = playlist;
  const idSequence = playlist.map((c) => c.id).join("\n");
  useEffect(
    () => watchMissingFiles(() => latest.current, (found) => setMissingIds((old) => (sameIds(old, found) ? old : found))),
    [idSequence],
  );
  return missingIds;
}
