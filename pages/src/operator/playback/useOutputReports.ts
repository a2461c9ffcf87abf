// What the open outputs report to the engine: their time (kept for the end watchdog), the end of
// their element and their arrival at a seek target; and the watchdog itself, which ends a cue
// whose outputs went silent near its end (their end report was lost).
import { useEffect, useRef } from "react";
import { findShell } from "../../shared/shell";
import type { Cue } from "../model/cue";
import { WATCHDOG_PERIOD_MS, watchdogDue, type TimeReport } from "./endRules";

export interface OutputReportsState {
  /** Outputs are open and a cue plays. */
  watching: boolean;
  cue: Cue | null;
  /** The operator drags the timeline: the outputs' times are not taken meanwhile. */
  dragging: boolean;
}

export interface OutputReportHandlers {
  ended(): void;
  seeked(label: string): void;
  /** The watchdog found the outputs silent for `silentMs` near the end of the cue. */
  silentNearEnd(silentMs: number): void;
}

/** `state` and `on` are read at each report; the listeners live as long as the engine. */
export function useOutputReports(state: () => OutputReportsState, on: () => OutputReportHandlers, playingIndex: number): void {
  const report = useRef<TimeReport>({ time: 0, duration: 0, arrival: 0 });

  useEffect(() => {
    const shell = findShell();
    if (!shell) return;
    const unlisten = [
      shell.listen<{ time?: number; duration?: number }>("output-time-sync", (p) => {
        if (state().dragging) return;
        report.current = { time: Number(p?.time) || 0, duration: Number(p?.duration) || 0, arrival: Date.now() };
      }),
      shell.listen("output-video-ended", () => on().ended()),
      shell.listen<{ label?: string }>("output-seeked", (p) => {
        if (typeof p?.label === "string") on().seeked(p.label);
      }),
    ];
    const watchdog = setInterval(() => {
      const s = state();
      if (!s.watching || report.current.arrival === 0) return;
      const now = Date.now();
      if (!watchdogDue(report.current, now, s.cue)) return;
      const silentMs = now - report.current.arrival;
      report.current.arrival = now;
      on().silentNearEnd(silentMs);
    }, WATCHDOG_PERIOD_MS);
    return () => {
      clearInterval(watchdog);
      unlisten.forEach((u) => u.then((f) => f()).catch(() => {}));
    };
    // `state` and `on` are read at each report: the listeners are set once.
  }, []);

  useEffect(() => {
    report.current.arrival = 0;
  }, [playingIndex]);
}
