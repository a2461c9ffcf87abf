// The running fade, the overlay calls that fades make, and the fade-marker rule. Lengths are
// milliseconds (cues store seconds); the native overlays take whole milliseconds only.
import type { MarkerLike } from "../markers/markerOps";

export interface ActiveFade {
  /** performance.now() when the fade began. */
  startTime: number;
  durationMs: number;
  startVol: number;
  endVol: number;
  startOpacity: number;
  endOpacity: number;
  /** End the cue when the fade completes. */
  autoStop: boolean;
}

/** The nearest whole millisecond, a half going up; never negative. */
export function wholeMs(ms: number): number {
  return Math.max(0, Math.floor(ms + 0.5));
}

/** The cubic shape of every level move: rising p³, falling 1 − (1 − p)³. */
export function shaped(p: number, rising: boolean): number {
  return rising ? p ** 3 : 1 - (1 - p) ** 3;
}

export type FadeState = "invalid" | "running" | "complete";

export function fadeState(fade: ActiveFade, now: number): FadeState {
  if (typeof fade.durationMs !== "number" || !Number.isFinite(fade.durationMs) || fade.durationMs <= 0) return "invalid";
  return now - fade.startTime >= fade.durationMs ? "complete" : "running";
}

/** The arguments of `trigger_native_fade`. */
export interface NativeFadeArgs {
  outputLabel: string;
  targetOpacity: number;
  durationMs: number;
  startOpacity?: number;
}

/** The overlay calls of the operator page's fades, by their occasion. */
export const overlayCalls = {
  /** A cue starts (outputs open): from black over its fade-in, or clear at once. */
  cueStart: (fadeInS: number): NativeFadeArgs =>
    fadeInS > 0
      ? { outputLabel: "all", targetOpacity: 0, durationMs: wholeMs(fadeInS * 1000), startOpacity: 1 }
      : { outputLabel: "all", targetOpacity: 0, durationMs: 0 },
  /** fadeVolume, and a fade of no valid length completing (ms 0): from the overlays' own opacity. */
  fade: (endOpacity: number, ms: number): NativeFadeArgs => ({ outputLabel: "all", targetOpacity: endOpacity, durationMs: wholeMs(ms) }),
  /** The end fade-out. */
  fadeOut: (fadeOutS: number): NativeFadeArgs => ({ outputLabel: "all", targetOpacity: 1, durationMs: wholeMs(fadeOutS * 1000) }),
  /** A seek into the fade-in zone replays the whole fade-in from black. */
  seekFadeIn: (fadeInS: number): NativeFadeArgs => ({ outputLabel: "all", targetOpacity: 0, durationMs: wholeMs(fadeInS * 1000), startOpacity: 1 }),
  /** Cleared at once: a cancelled fade, or paused past the fade-in zone. */
  clear: (): NativeFadeArgs => ({ outputLabel: "all", targetOpacity: 0, durationMs: 0 }),
  /** Black at once: paused inside the fade-in zone. */
  black: (): NativeFadeArgs => ({ outputLabel: "all", targetOpacity: 1, durationMs: 0 }),
};

export interface FadeMarkerCheck {
  playing: boolean;
  isPaused: boolean;
  overlayOpacity: number;
  fadeActive: boolean;
  draggingMarker: boolean;
  currentTime: number;
  speed: number;
  markers: readonly MarkerLike[];
  fired: ReadonlySet<number>;
}

/** The time of the fade marker that fires now, or null. At most one fires per check. */
export function fadeMarkerToFire(c: FadeMarkerCheck): number | null {
  if (!c.playing || c.isPaused || c.overlayOpacity === 1 || c.fadeActive || c.draggingMarker) return null;
  const window = 0.5 * Math.max(c.speed, 1);
  for (const m of c.markers) {
    if (m.type !== "fade" || c.fired.has(m.time)) continue;
    if (m.time <= c.currentTime && c.currentTime < m.time + window) return m.time;
  }
  return null;
}

/** After a jump back of more than 0.5 s, the markers behind the new time may fire again. */
export function pruneFired(fired: Set<number>, previous: number, now: number): void {
  if (now >= previous - 0.5) return;
  for (const t of [...fired]) if (t > now) fired.delete(t);
}
