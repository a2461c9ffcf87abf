// The events between the operator window and the output windows. Operator to output: addressed
// to one window by its label ("output-<n>"). Output to operator: sent to every window, naming
// the sender in `label`. Times are seconds of media time; `...Ms` and `fadeInDuration` are
// milliseconds; gains are linear 0..1 except `gainDb`. An event without data carries {}.
//
// `start`: the operator's identity of the start an event belongs to (a new one at every start of
// a cue, restart, seek and stop). An output echoes the identity of what it plays in its answers
// and time reports, so that the operator page can tell them from those of an earlier start.
//
// `at` (play-video, resume-video): the moment (wall clock, ms since 1970) at which every output
// and the LIVE element start playing, so that they begin together; an output that gets the event
// later, or must load the cue first, plays as soon as it can.

/** Payloads of the events that an output window listens to. */
export interface OutputEvents {
  "play-video": {
    src: string;
    trimStart: number;
    fadeInDuration: number;
    gainDb: number;
    muted: boolean;
    masterGain: number;
    audioSink: string;
    start?: number;
    at?: number;
  };
  /**
   * The cue that GO will start next, to be held loaded and paused at `trimStart` off screen, so
   * that a play-video of it only plays; an empty `src` drops what is held.
   */
  "preroll-video": { src: string; trimStart: number };
  "sync-video": {
    src: string;
    time: number;
    paused: boolean;
    volume: number;
    muted: boolean;
    gainDb: number;
    masterGain: number;
    audioSink: string;
    start?: number;
  };
  "stop-video": Record<string, never>;
  "pause-video": Record<string, never>;
  "resume-video": { at?: number };
  "seek-video": { time: number; start?: number };
  "set-volume": { volume: number };
  "set-muted": { muted: boolean };
  "set-playback-rate": { rate: number };
  "sync-rate-trim": { factor: number };
  /** Holds the picture for `ms`, then plays on: the drift correction of an output that is ahead. */
  "hold-video": { ms: number };
  "set-fit-mode": { mode: FitMode };
  "start-audio-fade": { targetVolume?: number; durationMs?: number };
  "set-audio-sink": { sinkId: string };
  "set-master-gain": { value: number };
  "set-cue-gain": { gainDb: number };
  "force-reload": Record<string, never>;
}
export type OutputEventName = keyof OutputEvents;

/** The listener names, in the order in which an output page registers them. */
export const OUTPUT_EVENT_NAMES: readonly OutputEventName[] = [
  "play-video",
  "preroll-video",
  "sync-video",
  "stop-video",
  "pause-video",
  "resume-video",
  "seek-video",
  "set-volume",
  "set-muted",
  "set-playback-rate",
  "sync-rate-trim",
  "hold-video",
  "set-fit-mode",
  "start-audio-fade",
  "set-audio-sink",
  "set-master-gain",
  "set-cue-gain",
  "force-reload",
];

/** Payloads of the reports that output windows send to every window. */
export interface OutputReports {
  "output-ready": { label: string };
  "sync-ready": { label: string; start?: number };
  "output-seeked": { label: string; time: number; start?: number };
  "output-heartbeat": { label: string };
  /**
   * `shownTime`: the media time of the picture on screen (shownFrame.ts), the measure of sync (the
   * element's own time for a cue without picture); `frameInterval`: the content's frame interval
   * (s), once known.
   */
  "output-time-sync": {
    label: string;
    time: number;
    shownTime: number;
    frameInterval?: number;
    duration: number;
    paused: false;
    start?: number;
  };
  "output-audio-level": { label: string; peak: number };
  "output-video-ended": { label: string };
  "output-debug-log": { msg: string };
}
export type OutputReportName = keyof OutputReports;

/** How the picture fits the screen; "contain" is the default. */
export type FitMode = "contain" | "cover" | "fill" | "none";
export const FIT_MODES: readonly FitMode[] = ["contain", "cover", "fill", "none"];

const OUTPUT_LABEL = /^output-(\d+)$/;

/** The label of the output window on monitor `n` (0-based). */
export function outputLabel(n: number): string {
  return `output-${n}`;
}

/** The monitor index of an output label, or null for any other label. */
export function monitorIndexOf(label: string): number | null {
  const m = OUTPUT_LABEL.exec(label);
  return m ? Number(m[1]) : null;
}
