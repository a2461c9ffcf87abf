// The verdict on one output's drift against the audio owner's clock. A trim starts at 60 ms
// of drift and runs until the drift is 30 ms or less (hysteresis); from 1.5 s on only a seek
// helps. Trims stay within ±2 % so that a correction is never heard as a pitch or speed jump.
// An element whose every rate change throws it ahead (one that feeds an audio chain on
// WebKitGTK, see shownFrame.ts) is not trimmable: a trim would be a jump, so it is only seeked,
// and a trim still running from before it became so is ended.

export type SyncAction = { action: "seek" } | { action: "trim"; factor: number } | { action: "none" };

export const SEEK_DRIFT_S = 1.5;
export const TRIM_START_DRIFT_S = 0.06;
export const TRIM_END_DRIFT_S = 0.03;
export const MAX_TRIM = 0.02;

/** The trim factor that takes back half of drift `d` (positive: ahead) per second. */
export function trimFactorFor(d: number): number {
  return 1 + Math.max(-MAX_TRIM, Math.min(MAX_TRIM, -d / 2));
}

/**
 * `d`: seconds ahead of the owner (negative: behind); `trimmed`: a trim other than 1 runs;
 * `trimmable`: a rate change keeps the element where it is.
 */
export function driftVerdict(d: number, trimmed: boolean, trimmable: boolean): SyncAction {
  const drift = Math.abs(d);
  if (drift >= SEEK_DRIFT_S) return { action: "seek" };
  if (!trimmable) return trimmed ? { action: "trim", factor: 1 } : { action: "none" };
  if (drift >= TRIM_START_DRIFT_S) return { action: "trim", factor: trimFactorFor(d) };
  if (trimmed && drift <= TRIM_END_DRIFT_S) return { action: "trim", factor: 1 };
  if (trimmed) return { action: "trim", factor: trimFactorFor(d) };
  return { action: "none" };
}

/** A correction of an untrimmable output below the seek threshold. */
export type FineAction = { action: "hold"; ms: number } | { action: "lead-seek" } | { action: "none" };

/** How far ahead of the owner a lead seek aims: seeks land 0.05–0.4 s late, so it lands ahead. */
export const SEEK_LEAD_S = 0.4;

/** The least drift beyond the frame band (s) that a hold takes back: a hold costs a pause of that length. */
export const HOLD_DRIFT_S = 0.02;

/** The least drift beyond the frame band (s) that a hold takes back and a lead seek takes forward. */
export interface FineLimits {
  hold: number;
  lead: number;
}

/** An output's limits: a seek is seen, so a smaller lag is left alone. */
export const OUTPUT_LIMITS: FineLimits = { hold: HOLD_DRIFT_S, lead: TRIM_START_DRIFT_S };

/**
 * The LIVE element's. Its shown picture, read in the page at each tick, scatters by ±30 ms about
 * where it is on screen, and more to the side of a lead (in step on screen, the reading lies 10 to
 * 40 ms ahead of the owner): a lead is taken back from 40 ms beyond the frame band, a lag from
 * 30 ms. So LIVE two frames or more off the outputs is brought in, what it reads in step is not.
 */
export const LIVE_LIMITS: FineLimits = { hold: 0.04, lead: 0.03 };

/**
 * The correction of an output that cannot be trimmed, from its drift `d` beyond the frame band
 * now and at the tick before (`previous`; undefined when not judged then). Only a drift on both
 * ticks, on the same side, is acted on, so that report jitter alone moves nothing. An output
 * ahead by HOLD_DRIFT_S or more is held (paused and played on, which moves its picture by exactly
 * the pause) for the smaller of the two drifts; one behind by 0.06 s or more is seeked to the
 * owner's time plus SEEK_LEAD_S, so that it lands ahead and the holds take it the rest of the way
 * (the `limits` of another element set other thresholds).
 */
export function fineCorrection(d: number, previous: number | undefined, limits: FineLimits = OUTPUT_LIMITS): FineAction {
  if (previous === undefined || Math.sign(d) !== Math.sign(previous)) return { action: "none" };
  const drift = Math.min(Math.abs(d), Math.abs(previous));
  if (Math.max(Math.abs(d), Math.abs(previous)) >= SEEK_DRIFT_S) return { action: "none" };
  if (d > 0) return drift >= limits.hold ? { action: "hold", ms: Math.round(drift * 1000) } : { action: "none" };
  return drift >= limits.lead ? { action: "lead-seek" } : { action: "none" };
}

/**
 * Two pictures of content with frame interval `band` (s) that are less than that apart show the
 * same frame or neighbouring ones: drift within a frame interval is no drift, and only what lies
 * beyond it counts (so that a 2 fps picture a frame and a few milliseconds off is not chased).
 */
export function frameDrift(d: number, band: number | null | undefined): number {
  if (!band) return d;
  return Math.abs(d) <= band ? 0 : d - Math.sign(d) * band;
}
