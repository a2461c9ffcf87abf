// Where the sound of an element fed into the audio chain really is. Measured on WebKitGTK with
// the analyser: once an element feeds a chain, its currentTime runs about 1.07 s (wall time)
// ahead of the samples that reach the chain, and "ended" fires that much before the last sample
// is heard. The samples come out at the audio clock's pace from where playback began: from the
// start position after a load, from the target after a seek (also a seek while paused followed
// by play), and after a plain pause and resume from about 0.13 s behind currentTime (the pause
// drops what was buffered). The engine's time, end and fades follow this heard position.

/** How far behind currentTime the sound resumes after a plain pause (wall seconds). */
export const RESUME_LEAD_S = 0.13;

interface Anchor {
  /** Media time heard at `clock`. */
  position: number;
  clock: number;
  rate: number;
}

export class SoundClock {
  private anchor: Anchor | null = null;
  /** A position that playback will begin from (load or seek), not yet heard. */
  private fresh: number | null = null;
  private frozen: number | null = null;

  /** Forgets everything: the element's own time is taken as heard. */
  reset(): void {
    this.anchor = null;
    this.fresh = null;
    this.frozen = null;
  }

  /** Playback will begin at `position` (a load or a seek). */
  beginAt(position: number): void {
    this.fresh = position;
    this.frozen = null;
  }

  /** The element started playing (its "play"), with its currentTime, the clock and its rate. */
  started(elementTime: number, clock: number, rate: number): void {
    const position = this.fresh ?? Math.max(0, elementTime - RESUME_LEAD_S * rate);
    this.anchor = { position, clock, rate };
    this.fresh = null;
    this.frozen = null;
  }

  /** A seek completed while the element plays on. */
  seekedWhilePlaying(target: number, clock: number, rate: number): void {
    this.anchor = { position: target, clock, rate };
    this.fresh = null;
  }

  /** The rate changed: what is heard from now on moves at the new rate. */
  rateChanged(elementTime: number, clock: number, rate: number): void {
    if (!this.anchor) return;
    this.anchor = { position: this.heard(elementTime, clock), clock, rate };
  }

  /** The element paused: the heard position stays where it was. */
  paused(elementTime: number, clock: number): void {
    if (this.anchor) this.frozen = this.heard(elementTime, clock);
    this.anchor = null;
  }

  /** The heard media time, never ahead of the element's own time. */
  heard(elementTime: number, clock: number): number {
    if (this.fresh !== null) return this.fresh;
    if (this.frozen !== null) return Math.min(this.frozen, elementTime);
    if (!this.anchor) return elementTime;
    const { position, clock: at, rate } = this.anchor;
    return Math.min(elementTime, position + Math.max(0, clock - at) * rate);
  }

  /** Wall seconds between the element's time and the sound (0 without an anchor). */
  leadSeconds(elementTime: number, clock: number): number {
    const rate = this.anchor?.rate ?? 1;
    return Math.max(0, elementTime - this.heard(elementTime, clock)) / (rate || 1);
  }
}
