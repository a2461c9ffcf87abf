// An audio context that runs while nothing plays is not free on WebKitGTK: its source threads
// pull the graph's silence all the while, about a tenth of a core per page here, and a page that
// holds a cue ready (wrapped for the chain before its source is set) has a context from then on.
// The context is suspended once none of its elements has played for SLEEP_AFTER_MS, and resumed
// as soon as one plays: a pause and a resume within that time keep it running.

import { playing } from "./busyTimer";

/** How long (ms) a context runs on with none of its elements playing. */
export const SLEEP_AFTER_MS = 2000;

/** What is used of the context. */
export type SleepingContext = Pick<AudioContext, "state" | "suspend" | "resume">;

export interface ContextSleep {
  /**
   * Watches `el` (an element wrapped for the context) from now on, and looks again whether the
   * context should run: at once when an element plays, otherwise it is left to sleep.
   */
  watch(el: HTMLMediaElement): void;
}

export function sleepWhenSilent(ctx: SleepingContext, log: (text: string) => void = () => {}): ContextSleep {
  const elements = new Set<HTMLMediaElement>();
  const anyPlaying = () => [...elements].some(playing);
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const onPlay = () => {
    cancel();
    if (ctx.state === "suspended") ctx.resume().catch((error) => log(`audio context did not resume: ${error}`));
  };
  const onStop = () => {
    cancel();
    if (anyPlaying()) return;
    timer = setTimeout(() => {
      timer = null;
      if (ctx.state === "running" && !anyPlaying()) ctx.suspend().catch(() => {});
    }, SLEEP_AFTER_MS);
  };
  return {
    watch(el) {
      if (!elements.has(el)) {
        elements.add(el);
        el.addEventListener("play", onPlay);
        for (const type of ["pause", "ended", "emptied"]) el.addEventListener(type, onStop);
      }
      if (anyPlaying()) onPlay();
      else onStop();
    },
  };
}
