// The glow that pulses on the OUTPUT button while the outputs are on air. A CSS animation of the
// glow repaints the button and composites the whole window at every frame, for as long as the
// outputs are open; here the glow moves in steps, a few times a second: the button keeps its dim
// glow, and a layer of its own over it, which holds the bright one, steps its opacity (0 dim ..
// 1 bright). Stepped through a custom property that the button's shadow read, the steps cost
// the operator page's main thread about a fifth of a core, as much with the shadow left unchanged;
// the layer's opacity costs about 1 %. Each step is still a redraw of the page and a new picture
// of its window: with the outputs open and nothing playing, the program took about 3.4 % of a
// core more than without the glow at eight steps a second, and 1.9 % at four.
import { useEffect, type RefObject } from "react";

export const PULSE_PERIOD_MS = 2000;
export const PULSE_STEP_MS = 250;

/** The glow's level at `ms` into the pulse: eased in and out, dim at 0, bright half-way. */
export function pulseLevel(ms: number): number {
  const phase = (((ms % PULSE_PERIOD_MS) + PULSE_PERIOD_MS) % PULSE_PERIOD_MS) / PULSE_PERIOD_MS;
  return Math.round(((1 - Math.cos(2 * Math.PI * phase)) / 2) * 100) / 100;
}

/** Steps the opacity of the glow `ref` while `on`; leaves no property behind when it stops. */
export function useOnAirPulse(ref: RefObject<HTMLElement | null>, on: boolean) {
  useEffect(() => {
    const el = ref.current;
    if (!on || !el) return;
    const start = performance.now();
    const step = () => (el.style.opacity = String(pulseLevel(performance.now() - start)));
    step();
    const timer = setInterval(step, PULSE_STEP_MS);
    return () => {
      clearInterval(timer);
      el.style.removeProperty("opacity");
    };
  }, [ref, on]);
}
