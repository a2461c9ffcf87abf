// The arithmetic of the views' "−"/"+" steppers and of the popup fields.

/** A field's number; an empty or unreadable field counts 0. */
export function fieldNumber(text: string): number {
  const v = parseFloat(text);
  return Number.isFinite(v) ? v : 0;
}

/**
 * Rounded to `decimals` decimals as written in decimal, a half upward: the binary noise of the
 * sum (1.15 - 0.5 = 0.6499999…) is cut at 12 digits first, so 0.65 rounds to 0.7 as written.
 */
function roundDecimal(v: number, decimals: number): number {
  const scale = 10 ** decimals;
  return Math.round(Number((v * scale).toPrecision(12))) / scale;
}

/** Rounded to one decimal, a half upward. */
export function round1(v: number): number {
  return roundDecimal(v, 1);
}

export function round2(v: number): number {
  return roundDecimal(v, 2);
}

/** The step of every fade length's "−"/"+", in seconds. */
export const FADE_STEP = 0.5;

/** A fade length stepped by 0.5 s, never below 0. */
export function stepFade(text: string, direction: 1 | -1): number {
  return Math.max(0, round1(fieldNumber(text) + direction * FADE_STEP));
}

export const GAIN_MIN = -24;
export const GAIN_MAX = 12;

export function clampGain(v: number): number {
  return Math.max(GAIN_MIN, Math.min(GAIN_MAX, v));
}

/** A gain stepped by 1 dB within -24..12. */
export function stepGain(text: string, direction: 1 | -1): number {
  return clampGain(round1(fieldNumber(text) + direction));
}

export const FADE_TO_BLACK_MIN = 0.1;

/** The fade-to-black duration stepped by 0.5 s, never below 0.1 s. */
export function stepFadeToBlack(text: string, direction: 1 | -1): number {
  return Math.max(FADE_TO_BLACK_MIN, round1(fieldNumber(text) + direction * FADE_STEP));
}

export const RATE_MIN = 0.25;
export const RATE_MAX = 3;
export const RATE_STEP = 0.05;

/** The speed menu's "−"/"+": 0.05 a step within 0.25..3. */
export function stepRate(rate: number, direction: 1 | -1): number {
  const next = round2(rate + direction * RATE_STEP);
  return direction > 0 ? Math.min(RATE_MAX, next) : Math.max(RATE_MIN, next);
}

/** A field read strictly: its number, or null when it holds none. */
export function strictNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const v = Number(text);
  return Number.isFinite(v) ? v : null;
}
