// The mixer's LED meter: the chain's peak every 150 ms while no output is open; with outputs
// open, the audible output's reports plus a zero every 180 ms so the column falls when they
// stop. The held level carries over when the source changes. LEDs are written directly. The
// looks rest once no LED is lit and (without outputs) the chain's element does not play.
import { useEffect, useRef, type RefObject } from "react";
import { everyWhileBusy, playing } from "../../shared/busyTimer";
import { findShell } from "../../shared/shell";
import { setLitLeds } from "../views/meter";
import { getAudioGraph } from "./audioGraph";
import { holdPeak, litLeds } from "./levelMeter";

export const LOCAL_METER_MS = 150;
export const OUTPUT_METER_DECAY_MS = 180;

export function useLevelMeter(meterRef: RefObject<HTMLElement | null>, outputOpen: boolean): void {
  const held = useRef(0);
  useEffect(() => {
    const update = (peak: number) => {
      held.current = holdPeak(held.current, peak);
      if (meterRef.current) setLitLeds(meterRef.current, litLeds(held.current));
    };
    const lit = () => litLeds(held.current) > 0;
    if (!outputOpen) {
      const heard = () => {
        const el = getAudioGraph().attached();
        return !!el && playing(el);
      };
      const looks = everyWhileBusy(() => update(getAudioGraph().readPeak() ?? 0), LOCAL_METER_MS, () => lit() || heard());
      return () => looks.stop();
    }
    const decay = everyWhileBusy(() => update(0), OUTPUT_METER_DECAY_MS, lit);
    const unlisten = findShell()?.listen<{ peak?: unknown }>("output-audio-level", (p) => {
      update(typeof p?.peak === "number" ? p.peak : 0);
      decay.wake();
    });
    return () => {
      decay.stop();
      unlisten?.then((f) => f()).catch(() => {});
    };
  }, [meterRef, outputOpen]);
}
