// Start in step: the outputs play from one moment a little ahead (the `at` of play-video and
// resume-video), each when that moment comes, rather than each when the event reaches it. So does
// the LIVE element when it plays on after a pause or a seek; a cue start plays it at once (a
// prerolled cue in GO's own task): held back to the moment, its play would wait behind the page's
// work of the start. The lead covers the event's usual way to the output pages, about 3 ms from
// the send (1 to 5 ms, the pages' clocks set beside each other); every ms of it is a ms later on
// screen (3 ms in place of 8 brought an output's first frame 4 ms sooner, over 48 starts each).
// Where the event comes after the moment (a longer way, a session's first start, a loaded
// machine), an output plays as it comes: the outputs are reached within a ms of each other, so
// they still start in step, only later.

/** How far ahead (ms) of the operator's action the moment lies. */
export const START_LEAD_MS = 3;

/** The moment (wall clock, ms since 1970) for a start made now. */
export function startMoment(now: number = Date.now()): number {
  return now + START_LEAD_MS;
}

/** Runs `play` at `at` (at once when it has come); a later call or the cancel drops a waiting one. */
export class MomentTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;

  at(at: number, play: () => void, now: number = Date.now()): void {
    this.cancel();
    const wait = at - now;
    if (wait <= 0) return play();
    this.timer = setTimeout(() => {
      this.timer = null;
      play();
    }, wait);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** A play waits for its moment. */
  get waiting(): boolean {
    return this.timer !== null;
  }
}
