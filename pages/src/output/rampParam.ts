// The ramp rule by which every gain stage moves. Rapid re-ramps of one parameter (one master
// change per wheel step) can land in one audio render quantum, where holding and cancelling
// overlapping curves throws; short ramps are therefore linear, and any failure settles on the
// target at once instead of propagating: a gain stage must never stop on a ramp conflict.

/** The part of an AudioParam that the rule uses. */
export interface RampTarget {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  setValueCurveAtTime(values: Float32Array | number[], time: number, duration: number): unknown;
  cancelScheduledValues(time: number): unknown;
  cancelAndHoldAtTime?(time: number): unknown;
}

export const CURVE_POINTS = 33;

/** Cubic easing: rising t³, falling 1 − (1 − t)³. */
export function easeCubic(t: number, rising: boolean): number {
  return rising ? t * t * t : 1 - (1 - t) ** 3;
}

/**
 * Moves `param` to `target` over `ms` from the context time `now`: at most 20 ms (or none) at
 * once, at most 80 ms linearly, longer along a 33-point cubic curve (linear when the curve is
 * refused). Never throws; `onConflict` hears the error when the rule had to settle at once.
 */
export function rampParam(
  param: RampTarget,
  now: number,
  target: number,
  ms: number | undefined,
  onConflict?: (error: unknown) => void,
): void {
  try {
    if (typeof param.cancelAndHoldAtTime === "function") {
      param.cancelAndHoldAtTime(now);
    } else {
      const held = param.value;
      param.cancelScheduledValues(now);
      param.setValueAtTime(held, now);
    }
    if (!ms || ms <= 20) {
      param.setValueAtTime(target, now);
      return;
    }
    const end = now + ms / 1000;
    if (ms <= 80) {
      param.setValueAtTime(param.value, now);
      param.linearRampToValueAtTime(target, end);
      return;
    }
    const from = param.value;
    const rising = target >= from;
    const curve = new Float32Array(CURVE_POINTS);
    for (let i = 0; i < CURVE_POINTS; i++) {
      curve[i] = from + (target - from) * easeCubic(i / (CURVE_POINTS - 1), rising);
    }
    try {
      param.setValueCurveAtTime(curve, now, ms / 1000);
    } catch {
      param.linearRampToValueAtTime(target, end);
    }
  } catch (error) {
    try {
      param.cancelScheduledValues(now);
      param.setValueAtTime(target, now);
    } catch {
      // The next ramp puts the parameter right.
    }
    onConflict?.(error);
  }
}
