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
