// The pace of the playback loop. Each tick asks the page for a rendering update, and the page's
// rendering loop runs as often as ticks are asked for (about 100 times a second on the machines
// measured): the loop's work, the playhead, needs no more than the picture rate. So after a tick
// the loop waits FRAME_PACE_MS, then asks for the next frame (a start, a resume or a fade asks for
// it at once), and ticks at every frame only where a tick acts at a moment: while a fade runs, at
// a held end, and in the last EVERY_FRAME_BEFORE_S of media time before a cue's fade-out starts or
// its trimmed end comes.
//
// The time displays are written in a frame where LIVE's picture stays. The page hands each
// frame's repaint over as one region, the bounds of all it repainted: LIVE's new picture and the
// timecode at the other side of the page, in one frame, are a region three times LIVE's own,
// painted, copied and drawn again. Written at the tick's pace, they met in a third of LIVE's
// frames. So a tick writes them once LIVE's count of shown frames is the one of the frame before;
// where the picture changes at every frame, at the WRITE_WITHIN_FRAMES'th frame. The first tick
// after the operator's action (a start, a resume, a seek, a fade) shows its time at once: the
// displays follow an action without waiting for the picture.
import { PLAYHEAD_MIN_MS } from "../timeline/playhead";

export const FRAME_PACE_MS = PLAYHEAD_MIN_MS;
export const EVERY_FRAME_BEFORE_S = 0.15;
export const WRITE_WITHIN_FRAMES = 3;

/** What a tick found: `untilMoment` is the media time (s) to the next moment a tick acts at. */
export interface PaceInputs {
  untilMoment: number;
  rate: number;
  /** A fade runs, an end waits on the frame loop, or the time displays wait for a still frame. */
  watching: boolean;
}

/** The wait (ms) after a tick before the loop asks for the frame of the next; 0: the next frame. */
export function tickWait({ untilMoment, rate, watching }: PaceInputs): number {
  return watching || untilMoment < EVERY_FRAME_BEFORE_S * Math.max(1, rate) ? 0 : FRAME_PACE_MS;
}

/**
 * How the frame of a tick was asked for: after the operator's action (a start, a resume, a seek, a
 * fade), by the tick of the frame before, or after the loop's pace.
 */
export type FrameAsk = "action" | "next" | "paced";

export interface StillFrames {
  /**
   * At a tick: whether the time displays are written in this frame. `frames`: LIVE's count of
   * shown frames (null: the element keeps none); `asked`: how the tick's frame was asked for.
   */
  still(frames: number | null, asked: FrameAsk): boolean;
}

export function stillFrames(): StillFrames {
  let last: number | null = null;
  let waited = 0;
  return {
    still(frames, asked) {
      const same = asked === "action" || frames === null || (asked === "next" && frames === last);
      last = frames;
      if (same || ++waited >= WRITE_WITHIN_FRAMES) {
        waited = 0;
        return true;
      }
      return false;
    },
  };
}
