// The seek barrier: after a seek with outputs open, playback goes on once every output has
// answered that it reached the target (at most SEEK_BARRIER_MS). At most one barrier waits; a new
// seek, a stop and every cue start cancel it, so a stale barrier never plays anything.

export const SEEK_BARRIER_MS = 2000;

export class SeekBarrier {
  private waiting: { labels: Set<string>; count: number; timer: ReturnType<typeof setTimeout>; done: (allAnswered: boolean) => void } | null = null;

  /** Waits for `count` distinct outputs; `done` runs once, with true when all answered in time. */
  start(count: number, done: (allAnswered: boolean) => void): void {
    this.cancel();
    const timer = setTimeout(() => this.finish(false), SEEK_BARRIER_MS);
    this.waiting = { labels: new Set(), count, timer, done };
  }

  /** An output reached the seek target. */
  answer(label: string): void {
    const w = this.waiting;
    if (!w) return;
    w.labels.add(label);
    if (w.labels.size >= w.count) this.finish(true);
  }

  /** Forgets the waiting barrier without running its `done`. */
  cancel(): void {
    if (this.waiting) clearTimeout(this.waiting.timer);
    this.waiting = null;
  }

  get pending(): boolean {
    return this.waiting !== null;
  }

  private finish(allAnswered: boolean): void {
    const w = this.waiting;
    if (!w) return;
    this.cancel();
    w.done(allAnswered);
  }
}
