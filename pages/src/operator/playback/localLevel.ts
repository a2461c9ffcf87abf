// The LIVE element's local level: the chain's fade stage where the element goes through the
// audio graph, else the element's own volume stepped every 16 ms along the fade curve.
import { getAudioGraph } from "./audioGraph";
import { shaped } from "./fade";

const VOLUME_STEP_MS = 16;
const clampUnit = (v: number) => Math.min(1, Math.max(0, v));

export class LocalLevel {
  private stepper: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly element: () => HTMLMediaElement | null) {}

  /** Stops a running volume ramp of the element (a ramp of the chain runs on by itself). */
  stop(): void {
    if (this.stepper !== null) clearInterval(this.stepper);
    this.stepper = null;
  }

  /** The level at once. */
  set(v: number): void {
    if (getAudioGraph().setFadeLevel(v, 0)) return;
    const video = this.element();
    if (video) video.volume = clampUnit(v);
  }

  /** From `from` to `to` over `ms` from the moment `t0` (performance.now()), what is left of it. */
  ramp(from: number, to: number, ms: number, t0: number): void {
    this.stop();
    const graph = getAudioGraph();
    if (graph.attachToGraph(this.element())) {
      const remaining = Math.max(0, ms - (performance.now() - t0));
      graph.setFadeLevel(from, 0);
      graph.setFadeLevel(to, remaining);
      return;
    }
    const video = this.element();
    if (!video) return;
    video.volume = clampUnit(from);
    this.stepper = setInterval(() => {
      const p = Math.min((performance.now() - t0) / ms, 1);
      video.volume = clampUnit(from + (to - from) * shaped(p, to >= from));
      if (p >= 1) this.stop();
    }, VOLUME_STEP_MS);
  }
}
