// Fade markers of the current cue start a fade to black when the playhead passes them. In the
// loop modes the cue does not end by the fade itself: the picture stays black until an end timer
// of the fade's length restarts the cue or starts the next one (the engine's scheduled end,
// which every cue start, stop, seek and cancelled fade cancels).
import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { MarkerLike } from "../markers/markerOps";
import type { LoopMode } from "./endRules";
import { fadeMarkerToFire, pruneFired } from "./fade";

export interface FadeMarkerInputs {
  currentFileId: string | null;
  currentTime: number;
  currentMarkers: readonly MarkerLike[];
  playingIndex: number;
  isPaused: boolean;
  loopMode: LoopMode;
  fadeToBlackDuration: number;
  playbackRate: number;
  isDraggingMarker: number | null;
  fadeVolume: (startVol: number, endVol: number, startOpacity: number, endOpacity: number, seconds: number, autoStop: boolean) => void;
  scheduleVideoEnd: (ms: number) => void;
  getOverlayOpacity: () => number;
  fadeActiveRef: RefObject<boolean>;
}

export function useFadeMarkers(p: FadeMarkerInputs) {
  const fired = useRef(new Set<number>());
  const lastTime = useRef(p.currentTime);
  const latest = useRef(p);
  latest.current = p;

  useEffect(() => {
    fired.current.clear();
  }, [p.currentFileId]);

  useEffect(() => {
    pruneFired(fired.current, lastTime.current, p.currentTime);
    lastTime.current = p.currentTime;
  }, [p.currentTime]);

  useEffect(() => {
    const i = latest.current;
    const time = fadeMarkerToFire({
      playing: i.playingIndex >= 0,
      isPaused: i.isPaused,
      overlayOpacity: i.getOverlayOpacity(),
      fadeActive: i.fadeActiveRef.current,
      draggingMarker: i.isDraggingMarker !== null,
      currentTime: i.currentTime,
      speed: i.playbackRate,
      markers: i.currentMarkers,
      fired: fired.current,
    });
    if (time === null) return;
    fired.current.add(time);
    if (i.loopMode === "none") {
      i.fadeVolume(1, 0, 0, 1, i.fadeToBlackDuration, true);
    } else {
      i.fadeVolume(1, 0, 0, 1, i.fadeToBlackDuration, false);
      i.scheduleVideoEnd(i.fadeToBlackDuration * 1000);
    }
  }, [p.currentTime, p.currentMarkers, p.playingIndex, p.isPaused, p.fadeToBlackDuration, p.loopMode, p.isDraggingMarker, p.playbackRate]);

  /** A fade marker added under the playhead must not fire at once. */
  const markFired = useCallback((time: number) => {
    fired.current.add(time);
  }, []);

  return { markFired };
}
