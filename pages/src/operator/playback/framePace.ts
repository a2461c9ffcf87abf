// The pace of the playback loop. Each tick asks the page for a rendering update, and the page's
// rendering loop runs as often as ticks are asked for (about 100 times a second on the machines
// measured): the loop's work, the playhead, needs no more than the picture rate. So after a tick
// the loop waits FRAME_PACE_MS, then asks for the next frame (a start, a resume or a fade asks for
// it at once), and ticks at every frame only where a tick acts at a moment: while a fade runs, at
// a held end, and in the last EVERY_FRAME_BEFORE_S of media time before a cue's fade-out starts or
// its trimmed end comes.
import { PLAYHEAD_MIN_MS } from "../timeline/playhead";

export const FRAME_PACE_MS = PLAYHEAD_MIN_MS;
export const EVERY_FRAME_BEFORE_S = 0.15;

/** What a tick found: `untilMoment` is the media time (s) to the next moment a tick acts at. */
export interface PaceInputs {
  untilMoment: number;
  rate: number;
  /** A fade runs, or an end waits on the frame loop. */
  watching: boolean;
}

/** The wait (ms) after a tick before the loop asks for the frame of the next; 0: the next frame. */
export function tickWait({ untilMoment, rate, watching }: PaceInputs): number {
  return watching || untilMoment < EVERY_FRAME_BEFORE_S * Math.max(1, rate) ? 0 : FRAME_PACE_MS;
}
