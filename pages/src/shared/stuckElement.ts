// An element that should be playing and whose picture does not move is stuck: WebKitGTK at times
// leaves an element "playing" (not paused, data enough, not seeking) on one frame for good, most
// often after a start at a position other than 0. In 1–3 % of the starts at a position seen here
// its media clock stands still at the position, in ready state 3, with the picture two or three
// frames on, whether the seek was made playing or paused. A seek to where it stands followed by
// a pause and play frees it; neither alone does. Such a start is seen by its clock within a
// quarter of a second (the start rule); any other picture that stands still for half a second is
// freed the same way, or, when the element's clock ran on meanwhile, by a pause and play alone.
// The same rules serve the outputs, the LIVE element and the operator's judgement of the audio
// owner, which it does not follow while it is stuck.
import { everyWhileBusy, playing } from "./busyTimer";
import type { ShownFrame } from "./shownFrame";

/** How long (ms) the time of an element that should be playing may stand still. */
export const STUCK_MS = 500;
/** How long (ms) the element's own clock may stand still once it plays after a seek. */
export const START_STUCK_MS = 250;
/** How long (ms) after a seek the start rule watches the clock. */
export const START_WINDOW_MS = 1000;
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

/** What the element has to play on with, for the log of a stuck picture. */
function mediaState(el: HTMLMediaElement): string {
  const t = el.currentTime;
  let ahead = 0;
  for (let i = 0; i < el.buffered.length; i++) {
    if (el.buffered.start(i) <= t && t <= el.buffered.end(i)) ahead = el.buffered.end(i) - t;
  }
  return `element at ${t.toFixed(2)} s, ready state ${el.readyState}, ${ahead.toFixed(1)} s buffered ahead`;
}

/** The log line of a mend: what the rule found, where, and what the element had to play on with. */
export function mendLine(el: HTMLMediaElement | null, time: number, framed: boolean, rule: "picture" | "start"): string {
  const what = rule === "picture" ? "picture stuck" : "start stood still";
  const state = `${framed ? "" : "no frame shown, "}${el ? mediaState(el) : "no element"}`;
  return `${what} at ${time.toFixed(2)} s (${state}) → freed`;
}

/**
 * Frees an element: seeks it to `time` (where it stands) and, once there, pauses and plays it, if
 * it is still meant to play. Neither alone frees WebKitGTK's media clock when it stands still
 * after a start at a position; the two in turn do.
 */
function free(el: HTMLMediaElement, time: number): void {
  el.addEventListener(
    "seeked",
    () => {
      if (el.paused) return;
      el.pause();
      el.play()?.catch(() => {});
    },
    { once: true },
  );
  el.currentTime = time;
}

/** How far (s) the element's own time must have run while its picture stood for the clock to count as running. */
const CLOCK_RAN_S = 0.1;
/** The most start mends of an element before its clock is seen moving again (then the picture rule is left). */
const START_MENDS = 2;

/**
 * Looks at the element every STUCK_CHECK_MS and frees it (`free`) when it is stuck: when its
 * picture has stood still for STUCK_MS, or, when it plays after a seek (the seek done while it
 * plays, or a play after it), when its own clock has not moved for START_STUCK_MS (the start
 * rule, at most START_MENDS times until the clock moves). `onMend` hears of each: the time where
 * it stood, whether a picture was shown, and which rule found it. The element is asked for at each
 * look (a page may replace it, by one already standing at its position). The looks rest while the
 * element does not play (busyTimer.ts). Returns the stop.
 */
export function watchStuck(
  element: () => HTMLVideoElement | null,
  shownOf: (el: HTMLVideoElement) => ShownFrame,
  onMend: (time: number, framed: boolean, rule: "picture" | "start") => void = () => {},
  now: () => number = () => performance.now(),
): () => void {
  const picture = createStuckWatch();
  const clock = createStuckWatch(START_STUCK_MS);
  let watched: HTMLVideoElement | null = null;
  /** A seek was made since the clock was last seen moving. */
  let sought = false;
  /** When the start rule began to watch the clock (a play after a seek); null: it does not. */
  let armedAt: number | null = null;
  let startMends = 0;
  let lastClock: number | null = null;
  /** The element's own time when its picture last moved (the picture rule tells a still clock from a running one). */
  let clockAtPicture: number | null = null;
  let lastPicture: number | null = null;
  const forget = () => {
    picture.reset();
    clock.reset();
    sought = false;
    armedAt = null;
    startMends = 0;
    lastClock = null;
    clockAtPicture = null;
    lastPicture = null;
  };
  const onSeeking = () => {
    sought = true;
  };
  // The clock is counted from the moment the element plays at its new position, not from the next look.
  const arm = () => {
    if (!sought || !watched) return;
    armedAt = now();
    clock.reset();
    clock.observe({ moving: true, time: watched.currentTime, now: armedAt });
  };
  const onPlay = () => {
    looks.wake();
    arm();
  };
  const events = [
    ["seeking", onSeeking],
    ["seeked", arm],
    ["play", onPlay],
  ] as const;
  /** Frees `el`, whose picture stands at `measured` (null: none shown yet). */
  const mend = (el: HTMLVideoElement, measured: number | null, rule: "picture" | "start") => {
    picture.reset();
    clock.reset();
    armedAt = null;
    const time = measured ?? el.currentTime;
    onMend(time, measured !== null, rule);
    // A picture that stands while the clock runs on is freed by a pause and play, which does not
    // move it; a seek would take the element back to the picture (on a page that paints late, by
    // a second or more).
    const clockRan = clockAtPicture !== null && Math.abs(el.currentTime - clockAtPicture) >= CLOCK_RAN_S;
    if (rule === "picture" && clockRan) {
      el.pause();
      el.play()?.catch(() => {});
    } else free(el, time);
  };
  const looks = everyWhileBusy(() => {
    const el = element();
    if (el !== watched) {
      for (const [type, fn] of events) watched?.removeEventListener(type, fn);
      for (const [type, fn] of events) el?.addEventListener(type, fn);
      forget();
      watched = el;
      // An element first seen at a position was sought there unseen (one that held a cue ready
      // beside the one watched before): its play there is a start, whether it comes next or came
      // just before this look.
      if (el && el.currentTime > 0) {
        sought = true;
        if (!el.paused) arm();
      }
    }
    if (!el) return;
    const moving = shouldMove(el);
    const at = now();
    if (moving && !el.seeking && lastClock !== null && el.currentTime !== lastClock && armedAt === null) {
      sought = false;
      startMends = 0;
    }
    lastClock = el.currentTime;
    const pictureTime = measuredTime(el, shownOf(el));
    if (pictureTime !== lastPicture || clockAtPicture === null) clockAtPicture = el.currentTime;
    lastPicture = pictureTime;
    if (armedAt !== null && at - armedAt > START_WINDOW_MS) armedAt = null;
    const startStill = armedAt !== null && clock.observe({ moving, time: el.currentTime, now: at });
    if (startStill && startMends < START_MENDS) {
      startMends++;
      return mend(el, pictureTime, "start");
    }
    if (picture.observe({ moving, time: pictureTime, now: at })) mend(el, pictureTime, "picture");
  }, STUCK_CHECK_MS, () => watched !== null && playing(watched));
  return () => {
    looks.stop();
    for (const [type, fn] of events) watched?.removeEventListener(type, fn);
  };
}
