// The LED meter's ballistics: an instant rise, a fall by the factor 0.82 per update, shown on a
// 60 dB scale over 40 LEDs.
import { LED_COUNT } from "../views/meter";

export const METER_DECAY = 0.82;

/** The held level after one update with peak `peak` (linear amplitude). */
export function holdPeak(held: number, peak: number): number {
  return Math.max(peak, held * METER_DECAY);
}

/** How many LEDs, counted from the bottom, a held level lights. */
export function litLeds(held: number): number {
  const db = held > 0.000001 ? 20 * Math.log10(held) : -60;
  const pct = Math.min(100, Math.max(0, ((db + 60) / 60) * 100));
  return Math.round((pct / 100) * LED_COUNT);
}
