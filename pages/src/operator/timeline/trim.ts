// Pure arithmetic of the timeline: pointer to time, the shown time, and the In/Out trim rules
// for dragging and for typing. Times are seconds on the media file's time line.

export interface TrimmedCue {
  trimStart: number;
  trimEnd: number | null;
}

/** Smallest gap kept between the In and Out points. */
export const TRIM_GAP = 0.1;

export function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, v));
}

/** The time under a pointer x on a bar; 0 without a bar or a duration. */
export function pointerToTime(clientX: number, bar: { left: number; width: number } | null, duration: number): number {
  if (!bar || !(duration > 0) || !(bar.width > 0)) return 0;
  return clamp((clientX - bar.left) / bar.width, 0, 1) * duration;
}

/** The time shown by the timecode: never before the In point while a duration is known. */
export function shownTime(baseTime: number, cue: TrimmedCue | null, duration: number): number {
  const floor = cue ? cue.trimStart : 0;
  return duration > 0 && baseTime < floor ? floor : baseTime;
}

export function percentOf(time: number, duration: number): number {
  return duration > 0 ? (time / duration) * 100 : 0;
}

/** In % and Out % of the bar; 0 and 100 without a cue or a duration. */
export function trimPercents(cue: TrimmedCue | null, duration: number): { inPct: number; outPct: number } {
  if (!cue || !(duration > 0)) return { inPct: 0, outPct: 100 };
  return {
    inPct: (cue.trimStart / duration) * 100,
    outPct: ((cue.trimEnd ?? duration) / duration) * 100,
  };
}

export function hasTrim(cue: TrimmedCue | null): boolean {
  return !!cue && (cue.trimStart > 0 || cue.trimEnd !== null);
}

/** The time of a timecode drag: at least 0.05 s per pixel, 400 px spanning longer cues. */
export function timecodeDragTime(startTime: number, startX: number, x: number, duration: number): number {
  return clamp(startTime + (x - startX) * Math.max(0.05, duration / 400), 0, duration);
}

/** In point while its handle is dragged to t. */
export function dragTrimStart(t: number, cue: TrimmedCue, duration: number): number {
  return Math.max(0, Math.min((cue.trimEnd ?? duration) - TRIM_GAP, t));
}

/** Out point while its handle is dragged to t. */
export function dragTrimEnd(t: number, cue: TrimmedCue, duration: number): number {
  return Math.max(cue.trimStart + TRIM_GAP, Math.min(duration, t));
}

/** On release an In point below 0.1 s snaps to 0. */
export function releaseTrimStart(trimStart: number): number {
  return trimStart < TRIM_GAP ? 0 : trimStart;
}

/** On release an Out point within 0.1 s of the end means no Out point. */
export function releaseTrimEnd(trimEnd: number | null, duration: number): number | null {
  return trimEnd !== null && trimEnd >= duration - TRIM_GAP ? null : trimEnd;
}

/** A typed In point, or null when the time lies outside 0..duration. */
export function typedTrimStart(t: number | null, cue: TrimmedCue, duration: number): number | null {
  if (t === null || t < 0 || t > duration) return null;
  const upper = cue.trimEnd !== null ? cue.trimEnd - TRIM_GAP : duration;
  return Math.max(0, Math.min(upper, t));
}

/**
 * A typed Out point: undefined when refused, null for "to the end" (within 0.05 s of it), else
 * the new point.
 */
export function typedTrimEnd(t: number | null, cue: TrimmedCue, duration: number): number | null | undefined {
  if (t === null || t < 0 || t > duration) return undefined;
  const v = Math.max(cue.trimStart + TRIM_GAP, Math.min(duration, t));
  return v >= duration - 0.05 ? null : v;
}
