// While a cue plays, the preload element holds the next cue at its trim start, so GO on it
// finds the first frame there in the cache.
import { useEffect, type RefObject } from "react";
import type { Cue } from "../model/cue";

export function usePreloadNext(preloadRef: RefObject<HTMLVideoElement | null>, playingIndex: number, playlist: readonly Cue[]): void {
  useEffect(() => {
    const next = playingIndex >= 0 ? playlist[playingIndex + 1] : undefined;
    const pre = preloadRef.current;
    if (!pre || !next || !(next.trimStart > 0)) return;
    const at = next.trimStart;
    const onLoaded = () => {
      pre.removeEventListener("loadeddata", onLoaded);
      pre.currentTime = at;
    };
    pre.addEventListener("loadeddata", onLoaded);
    return () => pre.removeEventListener("loadeddata", onLoaded);
  }, [preloadRef, playingIndex, playlist]);
}
