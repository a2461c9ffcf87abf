// A page's timer costs it at every wake, whether there is anything to look at or not: on
// WebKitGTK each wake of a page is a pass of its main loop, and the looks of the stuck watch, the
// reports and the level meter, ten to twenty a second, kept an output page at about 1 % of a core
// and the operator page at about 2 % while nothing played (0.1 % each with no timer). The looks
// that matter only while something moves run on this timer: it stops after the first look that
// finds nothing left to do, and starts again at a play of any media element in the page, or
// when its owner wakes it.

/** The element plays: told to, and not at its end. */
export const playing = (el: HTMLMediaElement) => !el.paused && !el.ended;

export interface BusyTimer {
  /** Starts the looks again, if they stopped. */
  wake(): void;
  /** Stops the looks for good. */
  stop(): void;
}

/**
 * Calls `look` every `ms` while `busy()` holds after it; the look that finds it false is the
 * last until the timer wakes. It starts awake.
 */
export function everyWhileBusy(look: () => void, ms: number, busy: () => boolean): BusyTimer {
  let timer: ReturnType<typeof setInterval> | null = null;
  let stopped = false;
  const sleep = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const wake = () => {
    if (stopped) return;
    timer ??= setInterval(() => {
      look();
      if (!busy()) sleep();
    }, ms);
  };
  // Media events do not bubble, but a listener of the capture phase hears them all.
  document.addEventListener("play", wake, true);
  wake();
  return {
    wake,
    stop() {
      stopped = true;
      sleep();
      document.removeEventListener("play", wake, true);
    },
  };
}
