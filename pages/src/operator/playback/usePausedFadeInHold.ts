// A paused cue inside its fade-in zone is held black (LIVE layer and overlays); paused past the
// zone, the picture shows. A fade-in that runs when the operator pauses is left to finish.
import { useEffect, type RefObject } from "react";
import type { Cue } from "../model/cue";
import { overlayCalls } from "./fade";
import { triggerNativeFade } from "./usePlayer";

export interface PausedHoldInputs {
  isDraggingTimeline: boolean;
  isPaused: boolean;
  currentTime: number;
  playingIndex: number;
  playlist: readonly Cue[];
  setOverlayOpacity: (opacity: number) => void;
  fadeActiveRef: RefObject<boolean>;
}

export function usePausedFadeInHold(p: PausedHoldInputs): void {
  const { isDraggingTimeline, isPaused, currentTime, playingIndex, playlist, setOverlayOpacity, fadeActiveRef } = p;
  useEffect(() => {
    const cue = playingIndex >= 0 ? playlist[playingIndex] : undefined;
    if (isDraggingTimeline || !isPaused || !cue || !(cue.fadeIn > 0)) return;
    const inZone = currentTime < cue.trimStart + cue.fadeIn;
    if (inZone && !fadeActiveRef.current) {
      setOverlayOpacity(1);
      triggerNativeFade(overlayCalls.black());
      fadeActiveRef.current = true;
    } else if (!inZone && fadeActiveRef.current) {
      setOverlayOpacity(0);
      triggerNativeFade(overlayCalls.clear());
      fadeActiveRef.current = false;
    }
  }, [isDraggingTimeline, isPaused, currentTime, playingIndex, playlist, setOverlayOpacity, fadeActiveRef]);
}
