// The pace of the playback loop. Each tick asks the page for a rendering update, and the page's
// rendering loop runs as often as ticks are asked for (about 100 times a second on the machines
// measured): the loop's work, the playhead, needs no more than the picture rate. So the loop
// ticks once per FRAME_PACE_MS, a timer's wait followed by the next frame, and at every frame
// only where a tick acts at a moment: while a fade runs, at a held end, and in the last
// EVERY_FRAME_BEFORE_S of media time before a cue's fade-out starts or its trimmed end comes.
import { PLAYHEAD_MIN_MS } from "../timeline/playhead";

export const FRAME_PACE_MS = PLAYHEAD_MIN_MS;
export const EVERY_FRAME_BEFORE_S = 0.15;

/** What the next tick acts on: `untilMoment` is the media time (s) to the next moment a tick acts at. */
export interface PaceInputs {
  sinceLastTickMs: number;
  untilMoment: number;
  rate: number;
  /** A fade runs, or an end waits on the frame loop. */
  watching: boolean;
}

/** The wait (ms) before the loop asks for the frame of its next tick; 0: the next frame. */
export function tickWait({ sinceLastTickMs, untilMoment, rate, watching }: PaceInputs): number {
  if (watching || untilMoment < EVERY_FRAME_BEFORE_S * Math.max(1, rate)) return 0;
  return Math.max(0, FRAME_PACE_MS - sinceLastTickMs);
}
