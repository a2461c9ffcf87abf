// The master volume (stored, wheel-controlled over the mixer strip), and the two sends that
// follow the volume and the playing cue's gain to the chain and to the outputs.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { OutputBus } from "../output/outputBus";
import { getAudioGraph } from "./audioGraph";
import { effectiveGainDb } from "./cueGain";
import { deliver } from "./delivery";
import { clampVolume, readStoredVolume, storeVolume, wheelVolume } from "./volume";

export function useVolume() {
  const [volume, setVolume] = useState(readStoredVolume);
  const current = useRef(volume);

  const handleVolumeChange = useCallback((v: number) => {
    const next = clampVolume(v);
    current.current = next;
    setVolume(next);
    storeVolume(next);
  }, []);

  useEffect(() => {
    const onWheel = (e: WheelEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(".mixer")) return;
      e.preventDefault();
      handleVolumeChange(wheelVolume(current.current, e.deltaY));
    };
    window.addEventListener("wheel", onWheel, { passive: false });
    return () => window.removeEventListener("wheel", onWheel);
  }, [handleVolumeChange]);

  return { volume, handleVolumeChange };
}

/** At start and on every change: the chain's master stage over 50 ms, and every output's. */
export function useMasterVolume(volume: number, outputWindowRef: RefObject<OutputBus | null>): void {
  useEffect(() => {
    getAudioGraph().setMasterVolume(volume, 50);
    deliver(outputWindowRef, "set-master-gain", { value: volume });
  }, [volume, outputWindowRef]);
}

/** While a cue plays, its gain (clamped as it takes effect) reaches the chain and the outputs at once. */
export function useCueGain(gainDb: number, playingIndex: number, outputWindowRef: RefObject<OutputBus | null>): void {
  useEffect(() => {
    if (playingIndex < 0) return;
    const db = effectiveGainDb(gainDb);
    getAudioGraph().setCueGainDb(db);
    deliver(outputWindowRef, "set-cue-gain", { gainDb: db });
  }, [gainDb, playingIndex, outputWindowRef]);
}
