// Start in step: the outputs and the LIVE element play from one moment a little ahead (the `at`
// of play-video and resume-video), each when that moment comes, rather than each when the event
// reaches it. The lead covers the event's way to the output pages.

/** How far ahead (ms) of the operator's action the moment lies. */
export const START_LEAD_MS = 30;

/** The moment (wall clock, ms since 1970) for a start made now. */
export function startMoment(now: number = Date.now()): number {
  return now + START_LEAD_MS;
}

/** Asks for `fn` at the page's next animation frame; the answer withdraws the request. */
export type FrameRequest = (fn: () => void) => () => void;

/** The page's own animation frame. */
export const nextAnimationFrame: FrameRequest = (fn) => {
  const handle = requestAnimationFrame(() => fn());
  return () => cancelAnimationFrame(handle);
};

/** Runs `play` at `at` (at once when it has come); a later call or the cancel drops a waiting one. */
export class MomentTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private frame: (() => void) | null = null;

  /**
   * With `frame`, `play` runs at the next animation frame when that comes before `at`. The page's
   * rendering of a start follows that frame and holds the main thread for tens of ms: a timer due
   * within it fires only after, while the outputs started on time.
   */
  at(at: number, play: () => void, now: number = Date.now(), frame?: FrameRequest): void {
    this.cancel();
    const wait = at - now;
    if (wait <= 0) return play();
    const fire = () => {
      this.cancel();
      play();
    };
    this.timer = setTimeout(fire, wait);
    if (frame) this.frame = frame(fire);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.frame?.();
    this.frame = null;
  }
}
