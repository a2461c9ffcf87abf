// The cue stage's gain. A project file may carry any number as `gainDb` (it is kept as read);
// what takes effect, locally and on the outputs, stays inside the range the fade popup offers,
// so that a stray +200 dB never drives the chain into full-scale clipping.
export const GAIN_DB_MIN = -24;
export const GAIN_DB_MAX = 12;

/** The gain that takes effect for a stored `gainDb`: 0 when it is no finite number, else clamped. */
export function effectiveGainDb(gainDb: unknown): number {
  if (typeof gainDb !== "number" || !Number.isFinite(gainDb)) return 0;
  return Math.min(GAIN_DB_MAX, Math.max(GAIN_DB_MIN, gainDb));
}

export function dbToGain(db: number): number {
  return 10 ** (db / 20);
}
