// The playing time written straight into the timeline (timecode, played part, cursor) without a
// render. Each write costs a repaint, so it writes only what changed on screen, and no faster than
// a picture changes: at most once per PLAYHEAD_MIN_MS, the bar's position in steps of
// 1/PLAYHEAD_STEPS of the cue (finer than a pixel of any bar up to that width).
import { formatTime } from "./timecode";
import { shownTime, type TrimmedCue } from "./trim";

export const PLAYHEAD_MIN_MS = 40;
export const PLAYHEAD_STEPS = 4000;

export interface PlayheadTargets {
  timecode: HTMLElement | null;
  progress: HTMLElement | null;
  cursor: HTMLElement | null;
}

/** Replaces the text in place, keeping the text node that the page rendered. */
export function writeText(el: HTMLElement, text: string) {
  const node = el.firstChild;
  if (node && node.nodeType === Node.TEXT_NODE) {
    if (node.nodeValue !== text) node.nodeValue = text;
  } else if (el.textContent !== text) el.textContent = text;
}

function writeStyle(el: HTMLElement | null, property: "width" | "left", value: string) {
  if (el && el.style[property] !== value) el.style[property] = value;
}

/** The playing cue and its duration, as the timeline's render shows them. */
export interface PlayheadSource {
  duration: number;
  cue: TrimmedCue | null;
}

/**
 * The writer for one timeline: called with the time at every tick of the playback loop, it lets
 * through one tick per PLAYHEAD_MIN_MS and shows the time as a render would (never before the
 * cue's trim start). The targets and the source are read at each write.
 */
export function playheadWriter(
  targets: () => PlayheadTargets,
  source: () => PlayheadSource,
  now = () => performance.now(),
) {
  let last = -Infinity;
  return (time: number) => {
    const at = now();
    if (at - last < PLAYHEAD_MIN_MS) return;
    last = at;
    const { timecode, progress, cursor } = targets();
    const { duration: d, cue } = source();
    const t = shownTime(time, cue, d);
    if (timecode) writeText(timecode, formatTime(t));
    if (!(d > 0)) return;
    const step = Math.round(Math.min(1, Math.max(0, t / d)) * PLAYHEAD_STEPS);
    const pct = `${(step * 100) / PLAYHEAD_STEPS}%`;
    writeStyle(progress, "width", pct);
    writeStyle(cursor, "left", pct);
  };
}
