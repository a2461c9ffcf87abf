// The end of a cue: which end signals are let through, what follows (loop and link table), the
// seek limits within the trims, and the end watchdog for outputs whose end report was lost.
import { effectiveEnd, type Cue } from "../model/cue";

export type LoopMode = "none" | "single" | "playlist";

/** Cues shorter than this cannot be heard; in a loop mode they would restart without end. */
export const MIN_PLAYABLE_S = 0.05;

export type EndVerdict = "idle" | "blocked-autostop" | "blocked-debounce" | "accept";

/** Whether an end signal is handled: never while nothing plays, once per end of cue. */
export function endVerdict(s: { playingIndex: number; autoStopFadeHeld: boolean; guardSet: boolean }): EndVerdict {
  if (s.playingIndex < 0) return "idle";
  if (s.autoStopFadeHeld) return "blocked-autostop";
  if (s.guardSet) return "blocked-debounce";
  return "accept";
}

export type AfterEnd = { kind: "play"; index: number } | { kind: "stop" };

export interface EndContext {
  loopMode: LoopMode;
  playingIndex: number;
  count: number;
  linked: boolean;
  /** The ending cue was heard: it reached playing and lasts at least MIN_PLAYABLE_S. */
  played: boolean;
  /** Cues ended in a row in loop "playlist" without one being heard, this one included. */
  unplayedRun: number;
}

/**
 * What follows the end of the playing cue. The loop modes never consult `linked`. A loop stops
 * instead of restarting a cue that was not heard (loop "single"), or after a whole pass of the
 * playlist in which no cue was heard (loop "playlist").
 */
export function afterEnd(c: EndContext): AfterEnd {
  if (c.loopMode === "single") return c.played ? { kind: "play", index: c.playingIndex } : { kind: "stop" };
  if (c.loopMode === "playlist") {
    if (c.unplayedRun >= c.count) return { kind: "stop" };
    return { kind: "play", index: c.playingIndex + 1 < c.count ? c.playingIndex + 1 : 0 };
  }
  if (c.playingIndex >= 0 && c.playingIndex < c.count - 1 && c.linked) return { kind: "play", index: c.playingIndex + 1 };
  return { kind: "stop" };
}

/** The cue's heard span for a media duration; null while neither the element nor a probe knows it. */
export function playableLength(cue: Pick<Cue, "trimStart" | "trimEnd" | "duration">, elementDuration: number): number | null {
  const d = elementDuration > 0 && Number.isFinite(elementDuration) ? elementDuration : cue.duration;
  if (d === null || !(d > 0)) return null;
  return effectiveEnd(cue, d) - cue.trimStart;
}

/** The range a seek may land in: the trims, without an upper limit while the duration is unknown. */
export function seekRange(cue: Pick<Cue, "trimStart" | "trimEnd"> | null, elementDuration: number): [number, number] {
  const low = cue?.trimStart ?? 0;
  const high = cue && elementDuration > 0 ? effectiveEnd(cue, elementDuration) : Infinity;
  return [low, high];
}

export interface TimeReport {
  time: number;
  duration: number;
  /** Wall-clock ms; 0 = none since the playing cue changed. */
  arrival: number;
}

export const WATCHDOG_PERIOD_MS = 2000;
export const WATCHDOG_SILENCE_MS = 5000;

/** The watchdog's verdict: the outputs went silent near the end of the playing cue. */
export function watchdogDue(report: TimeReport, now: number, cue: Pick<Cue, "trimEnd"> | null): boolean {
  if (report.arrival === 0 || !cue || !(report.duration > 0)) return false;
  if (now - report.arrival <= WATCHDOG_SILENCE_MS) return false;
  return report.time >= effectiveEnd(cue, report.duration) - 0.5;
}
