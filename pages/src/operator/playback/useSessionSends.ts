// Two follow-ups of the playing state: keep the machine awake while a cue is on or outputs are
// open, and carry the speed to the LIVE element (pitch kept) and to every output.
import { useEffect, type RefObject } from "react";
import { findShell } from "../../shared/shell";
import type { OutputBus } from "../output/outputBus";
import { deliver } from "./delivery";

/** Once at start and on every change of either input, also when the value stays the same. */
export function useKeepAwake(playingIndex: number, outputOpen: boolean): void {
  useEffect(() => {
    findShell()
      ?.invoke("set_keep_awake", { active: playingIndex >= 0 || outputOpen })
      .catch(() => {});
  }, [playingIndex, outputOpen]);
}

export function usePlaybackRate(
  playbackRate: number,
  playingIndex: number,
  videoRef: RefObject<HTMLMediaElement | null>,
  outputWindowRef: RefObject<OutputBus | null>,
): void {
  useEffect(() => {
    const video = videoRef.current;
    if (video) {
      video.playbackRate = playbackRate;
      video.preservesPitch = true;
    }
    deliver(outputWindowRef, "set-playback-rate", { rate: playbackRate });
  }, [playbackRate, playingIndex, videoRef, outputWindowRef]);
}
