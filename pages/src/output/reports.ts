// What the output page tells the operator page on its own schedule: the heartbeat, the time of
// the cue and the level of the heard output; and the hint, which goes for good before the first
// cue is shown.
import { everyWhileBusy, playing } from "../shared/busyTimer";
import type { OutputReports } from "../shared/outputProtocol";
import type { ShownFrame } from "../shared/shownFrame";
import { measuredTime } from "../shared/stuckElement";
import type { AudioChain } from "./audioChain";

export const HEARTBEAT_MS = 3000;
export const TIME_REPORT_MS = 250;
export const LEVEL_REPORT_MS = 150;
export const HINT_MS = 3000;

export type Send = <K extends keyof OutputReports>(event: K, payload: OutputReports[K]) => void;

export interface ReportSource {
  video: HTMLVideoElement;
  shown: ShownFrame;
  chain: AudioChain;
  label(): string;
  /** The start the element plays (the operator's identity of it), when one was given. */
  start(): number | undefined;
  /** The start still waits to set its position (the element plays hidden from 0 meanwhile). */
  starting(): boolean;
}

const hasSource = (video: HTMLVideoElement) => !!video.getAttribute("src");

/** The hint: hidden after HINT_MS, at once after a forced reload, and at once (no fade) by `hide`. */
export function startHint(hint: HTMLElement | null, reloaded: boolean): { hide(): void; stop(): void } {
  const hide = () => {
    if (!hint) return;
    hint.classList.add("hidden");
    hint.style.display = "none";
  };
  if (!hint) return { hide, stop: () => {} };
  if (reloaded) hint.classList.add("hidden");
  const timer = reloaded ? null : setTimeout(() => hint.classList.add("hidden"), HINT_MS);
  return { hide, stop: () => timer !== null && clearTimeout(timer) };
}

/** The time report: while the element plays a loaded source, by its picture (its own time without one). */
export function timeReport(src: ReportSource): OutputReports["output-time-sync"] | null {
  const { video, shown } = src;
  if (src.starting() || video.paused || !hasSource(video) || video.readyState < 2 || video.seeking) return null;
  // The operator compares and seeks outputs by the picture (shownFrame.ts); the element's own
  // time stays in `time` for the end watchdog, which judges it against the duration. An
  // audio-only cue shows no picture: its element's time is its measure.
  const shownTime = measuredTime(video, shown);
  if (shownTime === null) return null;
  const report: OutputReports["output-time-sync"] = {
    label: src.label(),
    time: video.currentTime,
    shownTime,
    duration: video.duration,
    paused: false,
  };
  const frameInterval = shown.frameInterval();
  if (frameInterval !== null) report.frameInterval = frameInterval;
  const start = src.start();
  if (start !== undefined) report.start = start;
  return report;
}

/** Starts the three report timers (the time and the level rest while the element does not play); returns their stop. */
export function startReports(src: ReportSource, send: Send): () => void {
  const plays = () => playing(src.video);
  const heartbeat = setInterval(() => send("output-heartbeat", { label: src.label() }), HEARTBEAT_MS);
  const timed = [
    everyWhileBusy(() => {
      const report = timeReport(src);
      if (report) send("output-time-sync", report);
    }, TIME_REPORT_MS, plays),
    everyWhileBusy(() => {
      const { video, chain } = src;
      if (chain.muted || video.paused || !hasSource(video)) return;
      const peak = chain.peak();
      if (peak !== null) send("output-audio-level", { label: src.label(), peak });
    }, LEVEL_REPORT_MS, plays),
  ];
  return () => {
    clearInterval(heartbeat);
    timed.forEach((t) => t.stop());
  };
}
