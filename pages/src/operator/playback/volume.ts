// The master volume's rules: the stored value read at start, and the mouse wheel's steps.
export const VOLUME_KEY = "vantor.masterVolume";
export const DEFAULT_VOLUME = 0.7;
export const WHEEL_STEP = 0.05;

export const clampVolume = (v: number) => Math.min(1, Math.max(0, v));

/** The stored volume when it is a number from 0 to 1 (nothing else is trusted), else 0.7. */
export function readStoredVolume(): number {
  try {
    const text = localStorage.getItem(VOLUME_KEY);
    if (text === null || text.trim() === "") return DEFAULT_VOLUME;
    const v = Number(text);
    return Number.isFinite(v) && v >= 0 && v <= 1 ? v : DEFAULT_VOLUME;
  } catch {
    return DEFAULT_VOLUME;
  }
}

export function storeVolume(v: number): void {
  try {
    localStorage.setItem(VOLUME_KEY, String(v));
  } catch {
    // Kept for this page's life.
  }
}

/** One wheel notch: down (positive delta) lowers by 0.05, any other raises; the steps are not rounded. */
export function wheelVolume(volume: number, deltaY: number): number {
  return clampVolume(volume + (deltaY > 0 ? -WHEEL_STEP : WHEEL_STEP));
}
