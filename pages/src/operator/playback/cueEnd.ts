// What the engine knows about the end of the playing cue: whether its one end transition has
// happened, an end held while the LIVE element has ended before its sound, an end waiting on a
// timer (a fade marker in a loop mode, the outputs' end heard later), whether the cue was heard,
// and the run of unheard cues that stops loop "playlist".
import { MIN_PLAYABLE_S } from "./endRules";

export class CueEnd {
  /** The end transition of this cue has happened: later end signals are dropped. */
  done = false;
  /** The element has ended, its last sound not yet heard: the frame loop ends the cue then. */
  held = false;
  /** The element reached "playing" for this cue. */
  reachedPlaying = false;
  /** Cues ended in a row in loop "playlist" without one being heard. */
  unplayedRun = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** A cue starts (or playback stops): nothing of the previous end goes on. */
  begin(): void {
    this.cancel();
    this.done = false;
    this.reachedPlaying = false;
  }

  /** Drops a waiting and a held end. */
  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.held = false;
  }

  /** Runs `end` after `ms`, in place of an end already waiting. */
  schedule(ms: number, end: () => void): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      end();
    }, ms);
  }

  /** The end transition: marks it done and answers whether the cue was heard (its length, null when unknown). */
  settle(length: number | null): boolean {
    this.done = true;
    this.cancel();
    const played = this.reachedPlaying && (length === null || length >= MIN_PLAYABLE_S);
    this.unplayedRun = played ? 0 : this.unplayedRun + 1;
    return played;
  }
}
