// The LIVE element under the stuck-element rule (stuckElement.ts): one that should be playing and
// whose picture stands still for half a second is freed.
import { useEffect, type RefObject } from "react";
import { shownFrameOf } from "../../shared/shownFrame";
import { watchStuck } from "../../shared/stuckElement";
import { debugLog } from "../debugLog";

export function useLiveStuckWatch(videoRef: RefObject<HTMLVideoElement | null>): void {
  useEffect(
    () =>
      watchStuck(
        () => videoRef.current,
        shownFrameOf,
        (time) => debugLog("Player", `LIVE picture stuck at ${time.toFixed(2)} s → freed`),
      ),
    [videoRef],
  );
}
