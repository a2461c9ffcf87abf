// The output's one video element and the start of each cue on it. A start plays at once, and its
// position is set only once the element can seek (its data has loaded): a currentTime set while
// the media is still loading, or a play that comes only after the seek, leaves WebKitGTK's element
// "playing" on one frame. Until the element stands at its position its picture is hidden and its
// sound held silent, so nothing of the media's beginning is seen or heard. Whatever asks for a
// position before then (a seek while the cue loads) moves the pending start instead. An element
// that should be playing and whose picture stands still is freed (stuckElement.ts).
import { pauseReading, type ShownFrame } from "../shared/shownFrame";
import { measuredTime, mendLine, watchStuck } from "../shared/stuckElement";
import { setStreamedSource } from "../shared/streamedSource";
import { clamp, isNumber } from "./audioChain";

/** The longest hold of the picture that the page accepts. */
export const MAX_HOLD_MS = 1500;

export interface StartOptions {
  /** End paused on the frame at the position (after presenting it once) instead of playing. */
  paused: boolean;
  /** Called once the position is set (and, paused, once the element holds it again). */
  settled?: () => void;
  /**
   * Held off screen (paused): loads and stands at the position without ever playing. Nothing of
   * it is seen, so no frame needs presenting, and a play meant to present one ran on, hidden, at
   * times for good (the page redrawing a whole screen of video nobody saw).
   */
  unseen?: boolean;
}

export interface OutputElement {
  /** Pauses and empties the element; whatever was pending for the cue before is dropped. */
  reset(): void;
  /** Loads `src`, sets `at` once the element can seek, then plays (or holds the frame). */
  start(src: string, at: number, options: StartOptions): void;
  /** A start still waits to set its position: what the element plays meanwhile is not the cue's time. */
  starting(): boolean;
  /** Seeks to `time` (or moves a start still pending to it); `answer` once the position is set. */
  seek(time: number, answer: (time: number) => void): void;
  pause(): void;
  /**
   * Plays on; with `atMs` (wall clock, ms since 1970) still to come, at that moment. `waited` runs
   * once the wait is over: with the play, or when a pause, seek, reset or other start cuts it short.
   */
  resume(atMs?: number, waited?: () => void): void;
  /** Holds the picture for `ms` (at most MAX_HOLD_MS), then plays on; only while playing. */
  hold(ms: unknown): void;
  /** The operator's speed; a change while playing keeps the picture where it is. */
  setBaseRate(rate: number): void;
  /** The synchronisation trim, limited to 0.97 .. 1.03 (1 when not a number). */
  setTrim(factor: unknown): void;
  dropTrim(): void;
  stop(): void;
}

export function createOutputElement(
  video: HTMLVideoElement,
  shown: ShownFrame,
  log: (text: string) => void,
  holdSilent: (silent: boolean) => void = () => {},
): OutputElement {
  let baseRate = 1;
  let trimFactor = 1;
  let holdTimer: ReturnType<typeof setTimeout> | null = null;
  /** What runs once the wait of a resume at a moment is over. */
  let afterWait: (() => void) | null = null;
  /**
   * The start still waiting to set its position: where, whether it then plays, and the seeks
   * answered once it is set. A pause or resume meanwhile only changes whether it plays: a play
   * now would run the element from 0.
   */
  let pending: { at: number; paused: boolean; answers: ((time: number) => void)[] } | null = null;
  // Bumped by every reset, so that a handler of a replaced start is never acted on.
  let generation = 0;
  /** A paused start is presenting its frame before it holds it; a resume meanwhile keeps it playing. */
  let presenting = false;
  video.preload = "auto";

  const play = () => video.play().catch((error) => console.error("Playback error:", error));

  function applyRate(): void {
    video.preservesPitch = true;
    video.playbackRate = baseRate * trimFactor;
  }

  function endWait(): void {
    const then = afterWait;
    afterWait = null;
    then?.();
  }

  /** Drops a pending end of a hold (a wait for a moment is then over); true when one was pending. */
  function cancelHold(): boolean {
    if (holdTimer === null) return false;
    clearTimeout(holdTimer);
    holdTimer = null;
    endWait();
    return true;
  }

  /** Runs `fn` at the element's next `type` event, unless a reset came first. */
  function once(type: string, fn: () => void): void {
    const g = generation;
    video.addEventListener(type, () => g === generation && fn(), { once: true });
  }

  const stopWatch = watchStuck(
    () => video,
    () => shown,
    (time, framed, rule) => log(`[Output] ${mendLine(video, time, framed, rule)}`),
  );

  return {
    reset() {
      cancelHold();
      generation++;
      presenting = false;
      pending = null;
      video.style.visibility = "";
      holdSilent(false);
      video.pause();
      video.removeAttribute("src");
      video.srcObject = null;
      video.load();
      trimFactor = 1;
      applyRate();
    },
    start(src, at, { paused, settled, unseen = false }) {
      // Streamed where it can be (streamedSource.ts): the cue held off screen is; one that plays
      // as it loads (a join, a start of a cue that was not held) is still downloaded whole.
      setStreamedSource(video, src);
      // Loads now, as a play would: without either the element waits with its data.
      video.load();
      const p = { at, paused, answers: [] as ((time: number) => void)[] };
      pending = p;
      const conceal = (hidden: boolean) => {
        video.style.visibility = hidden ? "hidden" : "";
        holdSilent(hidden);
      };
      const done = () => {
        pending = null;
        conceal(false);
        p.answers.forEach((answer) => answer(video.currentTime));
        if (!p.paused) play();
        if (p.paused && !unseen && video.readyState >= 2) {
          // Playing once makes the element present the frame before it holds it.
          const g = generation;
          presenting = true;
          const hold = () => {
            if (g !== generation) return;
            if (presenting) video.pause();
            presenting = false;
            settled?.();
          };
          video.play().then(hold, hold);
        } else settled?.();
      };
      const onData = () => {
        if (p.at > 0) {
          once("seeked", done);
          video.currentTime = p.at;
        } else done();
      };
      if (at > 0) conceal(true);
      // Playing while it loads, unseen and unheard until the position is set.
      if (!unseen) video.play().catch(() => {});
      once("loadeddata", onData);
    },
    starting: () => pending !== null,
    seek(time, answer) {
      // A held element was playing: it plays on from the new position.
      if (cancelHold()) video.play().catch(() => {});
      trimFactor = 1;
      applyRate();
      if (pending) {
        pending.at = time;
        pending.answers.push(answer);
        return;
      }
      once("seeked", () => answer(video.currentTime));
      video.currentTime = time;
    },
    pause() {
      cancelHold();
      if (pending) pending.paused = true;
      pauseReading(video, shown);
    },
    resume(atMs, waited) {
      cancelHold();
      if (pending) pending.paused = false;
      const wait = isNumber(atMs) ? Math.min(atMs - Date.now(), MAX_HOLD_MS) : 0;
      const playOn = () => video.play().catch(() => {});
      if (pending || wait <= 0) {
        presenting = false;
        playOn();
        waited?.();
        return;
      }
      if (presenting) video.pause();
      presenting = false;
      afterWait = waited ?? null;
      holdTimer = setTimeout(() => {
        holdTimer = null;
        playOn();
        endWait();
      }, wait);
    },
    hold(ms) {
      if (video.paused || holdTimer !== null || !isNumber(ms) || ms <= 0) return;
      // A pause and play move neither the picture nor currentTime, unlike a rate change or a seek.
      pauseReading(video, shown);
      holdTimer = setTimeout(() => {
        holdTimer = null;
        video.play().catch(() => {});
      }, Math.min(ms, MAX_HOLD_MS));
    },
    setBaseRate(rate) {
      const changed = rate !== baseRate;
      baseRate = rate;
      // A rate change throws the picture of an element that feeds an audio chain about a second
      // ahead; a seek to the shown time puts it back where it was.
      const here = changed && !video.paused && !video.seeking && !pending ? measuredTime(video, shown) : null;
      applyRate();
      if (here !== null) video.currentTime = here;
    },
    setTrim(factor) {
      trimFactor = isNumber(factor) ? clamp(factor, 0.97, 1.03) : 1;
      applyRate();
    },
    dropTrim() {
      if (trimFactor === 1) return;
      trimFactor = 1;
      applyRate();
    },
    stop() {
      stopWatch();
      cancelHold();
    },
  };
}
