// App calls usePrewarm({ playlist, selectedIndex, playingIndex, missingIds, unsupportedIds });
// it returns nothing. When the selection rests for 1 s on a cue that is not playing, has a
// `src`, and is neither missing nor unsupported, that cue's reads ahead run; any change of these
// inputs cancels the wait and aborts the reads.
import { useEffect } from "react";
import type { Cue } from "../model/cue";
import { prewarmMedia } from "./prewarm";

export const PREWARM_DELAY_MS = 1_000;

export interface UsePrewarmArgs {
  playlist: Cue[];
  selectedIndex: number;
  playingIndex: number;
  missingIds: ReadonlySet<string>;
  unsupportedIds: ReadonlySet<string>;
}

export function usePrewarm({ playlist, selectedIndex, playingIndex, missingIds, unsupportedIds }: UsePrewarmArgs): void {
  useEffect(() => {
    const cue = selectedIndex >= 0 && selectedIndex !== playingIndex ? playlist[selectedIndex] : undefined;
    if (!cue || !cue.src || missingIds.has(cue.id) || unsupportedIds.has(cue.id)) return;
    const controller = new AbortController();
    const timer = setTimeout(() => void prewarmMedia(cue, controller.signal), PREWARM_DELAY_MS);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [playlist, selectedIndex, playingIndex, missingIds, unsupportedIds]);
}
