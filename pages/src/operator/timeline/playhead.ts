// The playing time written straight into the timeline (timecode, played part, cursor) without a
// render. Each write costs a repaint, so it writes only what changed on screen, and no faster than
// a picture changes: at most once per PLAYHEAD_MIN_MS, the bar's position in steps of one device
// pixel of the bar (of 1/PLAYHEAD_STEPS of the cue while the bar has no width), so that the played
// part and the cursor of a cue of minutes are written a few times a second, not at every tick.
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

// What the writer last wrote to each element. The timeline's render writes the same properties,
// a few times a second, with the exact time: that value stands until the writer's step moves on
// (rewritten at once, the bar was drawn twice for the same pixel).
const written = new WeakMap<HTMLElement, string>();

function writeStyle(el: HTMLElement | null, property: "width" | "left", value: string) {
  if (!el || written.get(el) === value) return;
  written.set(el, value);
  if (el.style[property] !== value) el.style[property] = value;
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
    // Read before the writes below, while the layout is still clean.
    const pixels = Math.round((progress?.parentElement?.clientWidth ?? 0) * (window.devicePixelRatio || 1));
    const steps = pixels > 0 ? pixels : PLAYHEAD_STEPS;
    const t = shownTime(time, cue, d);
    if (timecode) writeText(timecode, formatTime(t));
    if (!(d > 0)) return;
    const step = Math.round(Math.min(1, Math.max(0, t / d)) * steps);
    const pct = `${(step * 100) / steps}%`;
    writeStyle(progress, "width", pct);
    writeStyle(cursor, "left", pct);
  };
}
