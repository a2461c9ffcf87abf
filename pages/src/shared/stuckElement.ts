// An element that should be playing and whose picture does not move is stuck: WebKitGTK at times
// leaves an element "playing" (not paused, data enough, not seeking) on one frame for good, most
// often after a start at a position other than 0. Pausing and playing it frees it, or else
// seeking it again to where it stands and playing it; the two are tried in turn. The same rule
// serves the outputs, the LIVE element and the operator's judgement of the audio owner, which it
// does not follow while it is stuck.
import type { ShownFrame } from "./shownFrame";

/** How long (ms) the time of an element that should be playing may stand still. */
export const STUCK_MS = 500;
/** How often (ms) an element is looked at. */
export const STUCK_CHECK_MS = 100;

/** One look at an element: whether it should be moving, and its time (null: no picture yet). */
export interface Sample {
  moving: boolean;
  time: number | null;
  /** Wall time, ms. */
  now: number;
}

export interface StuckWatch {
  /** True while the element should be moving and its time has stood still for STUCK_MS or more. */
  observe(sample: Sample): boolean;
  /** Forgets the time seen (after a mend, a seek, a new source). */
  reset(): void;
}

export function createStuckWatch(stuckMs = STUCK_MS): StuckWatch {
  let still: { time: number | null; since: number } | null = null;
  return {
    observe({ moving, time, now }) {
      if (!moving) {
        still = null;
        return false;
      }
      if (!still || still.time !== time) {
        still = { time, since: now };
        return false;
      }
      return now - still.since >= stuckMs;
    },
    reset() {
      still = null;
    },
  };
}

/**
 * The element should be moving: it was told to play (not paused), has not ended, is not seeking
 * and has the data for its current position.
 */
export function shouldMove(el: HTMLMediaElement): boolean {
  return !el.paused && !el.ended && !el.seeking && el.readyState >= 2 && !!(el.currentSrc || el.getAttribute("src"));
}

/** The time an element is measured by: its shown picture's, its own while it shows none (audio). */
export function measuredTime(el: HTMLVideoElement, shown: ShownFrame): number | null {
  const t = shown.time();
  if (t !== null) return t;
  return el.videoWidth > 0 ? null : el.currentTime;
}

/**
 * Looks at the element every STUCK_CHECK_MS and, when it is stuck, seeks it to where it stands
 * and plays it; `onMend` hears of each mend. The element is asked for at each look (a page may
 * replace it). Returns the stop.
 */
export function watchStuck(
  element: () => HTMLVideoElement | null,
  shownOf: (el: HTMLVideoElement) => ShownFrame,
  onMend: (time: number) => void = () => {},
  now: () => number = () => performance.now(),
): () => void {
  const watch = createStuckWatch();
  let watched: HTMLVideoElement | null = null;
  /** Mends since it last stood still on purpose: the first pauses and plays, the next seeks, in turn. */
  let mends = 0;
  const timer = setInterval(() => {
    const el = element();
    if (el !== watched) watch.reset();
    watched = el;
    if (!el) return;
    const shown = shownOf(el);
    const moving = shouldMove(el);
    if (!moving) mends = 0;
    if (!watch.observe({ moving, time: measuredTime(el, shown), now: now() })) return;
    watch.reset();
    const time = measuredTime(el, shown) ?? el.currentTime;
    onMend(time);
    if (mends++ % 2 === 0) el.pause();
    else el.currentTime = time;
    el.play()?.catch(() => {});
  }, STUCK_CHECK_MS);
  return () => clearInterval(timer);
}
