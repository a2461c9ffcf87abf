// The LIVE element under the stuck-element rules (stuckElement.ts): one that should be playing and
// whose picture stands still for half a second, or whose clock stands still just after a seek, is
// freed.
import { useEffect, type RefObject } from "react";
import { shownFrameOf } from "../../shared/shownFrame";
import { mendLine, watchStuck } from "../../shared/stuckElement";
import { debugLog } from "../debugLog";

export function useLiveStuckWatch(videoRef: RefObject<HTMLVideoElement | null>): void {
  useEffect(
    () =>
      watchStuck(
        () => videoRef.current,
        shownFrameOf,
        (time, framed, rule) => debugLog("Player", `LIVE ${mendLine(videoRef.current, time, framed, rule)}`),
      ),
    [videoRef],
  );
}
