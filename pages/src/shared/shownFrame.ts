// The media time of the picture on screen. On WebKitGTK an element that feeds an audio chain runs
// its currentTime about a second ahead of its picture and its sound (the rate times that, at another
// rate), and one that feeds none a frame or two ahead. A seek to t shows t, and the positions that
// outputs are compared by and seeked to are therefore those of the picture, not currentTime.
//
// The picture is read off the element's count of the frames it rendered
// (getVideoPlaybackQuality().totalVideoFrames). The count starts anew whenever the element's
// pipeline does: when a seek made while it plays is done, and a little after a play (after a pause
// or a seek made paused) or a rate change. From a start at media time `anchor`, the first frame
// counted is the anchor's; while the element plays at its normal rate, the frames counted in the
// last IN_FLIGHT_S are still on their way to the screen (one at 25 fps). The count steps by whole
// frames; between two starts the picture runs on with the wall clock, at an offset from it that
// stays the same. Each look bounds that offset (the picture lies within the counted frame), and the
// picture is the wall clock plus the offset, kept within the counted frame. The element's own time
// is no such clock: it moves in steps of the audio chain's blocks (21 ms at 48 kHz), and bounds read
// off it no longer met, look after look, so that the picture wandered by up to a frame.
//
// The frame rate is the count's over the wall clock, taken as a common rate once only one fits
// over a second or more; until the count has told it, the picture is taken to run on from the
// start of the count. Over less, a count that ran behind for a moment after a start (a loaded
// machine: 6 frames of a 25 fps clip in 0.31 s) was taken as 20 fps for good, and the picture read
// off it ran a quarter ahead of the screen (the heard output's: the others and LIVE were seeked
// after it). The measure runs on for as long as the count does, and a rate that alone fits it
// later replaces the one taken. A span over which the element's own clock did not run with the
// wall clock (the pipeline stood, or its time jumped by the chain's lead) tells no rate: the
// measure starts again after it. At another rate than 1 the count skips frames; the picture is
// then the element's time less the rate times its lead over the picture last seen at rate 1.
//
// A start at a time between two frames shows the frame it falls in: the count starts at that
// frame's own time, up to a frame before the time asked for (a seek to 15.73 s of a 25 fps clip
// shows the frame of 15.72 s). Once the rate is a common one the start is taken back to its frame,
// on the grid of frames from 0; until then a picture read off a start between frames ran ahead of
// the screen by up to a frame, for as long as the count ran.

/** How long (s) a frame counted takes to the screen while the element plays. */
export const IN_FLIGHT_S = 0.04;
/** Frame rates (fps) a measured rate is taken as, once no other fits what was counted. */
export const COMMON_RATES = [1, 2, 5, 10, 12, 12.5, 15, 20, 23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60] as const;
/** Frames counted over which a rate that is not a common one is taken as the content's. */
const RATE_FRAMES = 10;
/** The least span (s) of the wall clock over which a common rate is taken. */
const RATE_SPAN_S = 1;
/** How far (s) the element's own time may run apart from the wall clock over a measure of the rate. */
const CLOCK_APART_S = 0.1;
/** A restart of the count seen when it falls below the count at the event, unless that was this low. */
const LOW_COUNT = 3;
/** The exact rates of those that COMMON_RATES name rounded. */
const EXACT_RATES: ReadonlyMap<number, number> = new Map([
  [23.976, 24000 / 1001],
  [29.97, 30000 / 1001],
  [59.94, 60000 / 1001],
]);

/** The time of the frame that time `t` falls in, for frames every 1/`fps` s from 0. */
export function frameStart(t: number, fps: number): number {
  const exact = EXACT_RATES.get(fps) ?? fps;
  // A time a rounding error short of a frame's is that frame's.
  return Math.floor(t * exact + 1e-6) / exact;
}

interface Quality {
  totalVideoFrames: number;
}
type CountingVideo = HTMLVideoElement & { getVideoPlaybackQuality?(): Quality };

export interface ShownFrame {
  /** The shown picture's media time (s); null while no frame of the current source or seek is known. */
  time(): number | null;
  /** The content's frame interval (s of media time), null until its rate is measured. */
  frameInterval(): number | null;
}

/** A run of the count from one start of the pipeline. */
interface Run {
  /** Where the count started, as the event told it. */
  asked: number;
  /** That start on the grid of frames, once the rate is a common one. */
  anchor: number;
  /** When the count started anew (wall time, ms). */
  beganAt: number;
  /** Bounds (s) of the picture's offset from the wall clock since `beganAt`; null before the first look that tells. */
  offset: { lo: number; hi: number } | null;
  /** The count at the last look. */
  seen: number;
  /**
   * The first look at rate 1 that saw the count move (wall time, ms; the element's own time, s):
   * where the rate is measured from, to the last look that saw it move, so that both ends lie
   * within a look of a frame.
   */
  from: { at: number; count: number; time: number } | null;
}

/** The rate counted over `seconds` of media time (fps), when one common rate fits it alone. */
export function commonRate(frames: number, seconds: number): number | null {
  if (seconds <= 0 || frames <= 0) return null;
  const lo = (frames - 1) / seconds;
  const hi = (frames + 1) / seconds;
  const fitting = COMMON_RATES.filter((r) => r >= lo && r <= hi);
  return fitting.length === 1 ? fitting[0] : null;
}

/** The element's count of shown frames (it starts anew with its pipeline); null where it keeps none. */
export function framesShown(video: HTMLVideoElement): number | null {
  const v = video as CountingVideo;
  return typeof v.getVideoPlaybackQuality === "function" ? v.getVideoPlaybackQuality().totalVideoFrames : null;
}

export function trackShownFrame(video: HTMLVideoElement, now: () => number = () => performance.now()): ShownFrame {
  if (framesShown(video) === null) {
    return { time: () => video.currentTime, frameInterval: () => null };
  }
  const count = () => framesShown(video) ?? 0;
  /** The measured rate of the source (fps); an estimate while `fpsExact` is false. */
  let fps: number | null = null;
  let fpsExact = false;
  /** How many frames the rate was measured over. */
  let fpsFrames = 0;
  /** The picture while the element stands (paused, or playing before its count starts anew). */
  let rest: number | null = null;
  let run: Run | null = null;
  /** A start of the count to come: its anchor, and the count when it was announced. */
  let pending: { anchor: number; count: number } | null = null;
  /** A seek made while playing is under way: no picture is known until it is done. */
  let seeking = false;
  /** The last lead seen at rate 1. */
  let lead1: number | null = null;

  const begin = (anchor: number) => {
    run = { asked: anchor, anchor: fpsExact ? frameStart(anchor, fps!) : anchor, beganAt: now(), offset: null, seen: count(), from: null };
    pending = null;
  };
  const announce = (anchor: number | null) => {
    if (anchor === null) return;
    const c = count();
    if (c <= LOW_COUNT) begin(anchor);
    else pending = { anchor, count: c };
  };
  /** A look at rate 1 that saw the count at `c` move: the rate measured from the run's first such look. */
  const measure = (r: Run, c: number, at: number, t: number) => {
    const seconds = r.from ? (at - r.from.at) / 1000 : 0;
    if (!r.from || Math.abs(t - r.from.time - seconds) > CLOCK_APART_S) {
      r.from = { at, count: c, time: t };
      return;
    }
    const frames = c - r.from.count;
    const exact = seconds >= RATE_SPAN_S ? commonRate(frames, seconds) : null;
    if (exact !== null && !(fpsExact && exact === fps)) {
      [fps, fpsExact, fpsFrames] = [exact, true, frames];
      // The run's start goes to its frame on the rate's grid, and the offset is learnt again
      // from there.
      r.anchor = frameStart(r.asked, exact);
      r.offset = null;
    } else if (!fpsExact && frames >= 2 && seconds > 0) [fps, fpsFrames] = [frames / seconds, frames];
  };
  /** The picture of the running count; updates what the look teaches (rate, lead). */
  const look = (): number | null => {
    const c = count();
    if (pending && c < pending.count) begin(pending.anchor);
    // Played on from a stand: the picture stands until the count starts anew.
    if (!run) return rest;
    const r: Run = run;
    const t = video.currentTime;
    const rate = video.playbackRate || 1;
    // Until the count tells the lead, the picture is taken to run on from the anchor, from the
    // start of the count. The rate is measured on the wall clock: the element's time jumps by
    // the chain's lead once its pipeline plays.
    const at = now();
    const byClock = r.anchor + Math.max(0, (at - r.beganAt) / 1000 - IN_FLIGHT_S) * rate;
    if (rate !== 1) return lead1 === null ? byClock : t - lead1 * rate;
    if (c < 1) return r.anchor;
    const moved = c !== r.seen;
    r.seen = c;
    if (moved) measure(r, c, at, t);
    if (fps === null) return byClock;
    // The index (from the anchor's, 0) of the frame on screen.
    const k = c - 1 - Math.round(IN_FLIGHT_S * fps);
    if (k < 0) return r.anchor;
    const low = r.anchor + k / fps;
    const high = low + 1 / fps;
    // The offset lies within [low - w, high - w); the bounds narrow look by look, and start again
    // from this look when they no longer meet (the rate was an estimate, or the picture stalled).
    const w = (at - r.beganAt) / 1000;
    const lo = low - w;
    const hi = high - w;
    if (!r.offset || Math.max(r.offset.lo, lo) > Math.min(r.offset.hi, hi)) r.offset = { lo, hi };
    else r.offset = { lo: Math.max(r.offset.lo, lo), hi: Math.min(r.offset.hi, hi) };
    const shown = Math.min(Math.max(w + (r.offset.lo + r.offset.hi) / 2, low), high);
    lead1 = t - shown;
    return shown;
  };
  const picture = (): number | null => {
    // No picture at all (sound only), or none known until the seek is done.
    if (seeking || (video.readyState >= 1 && video.videoWidth === 0)) return null;
    if (video.paused) return rest;
    return look();
  };

  // Tracked once it stands loaded (before it plays): it stands where its time is.
  if (video.readyState >= 1 && video.paused) rest = video.currentTime;
  video.addEventListener("loadedmetadata", () => {
    rest = video.currentTime;
    // Told to play while it loaded: its count starts with the source.
    if (!video.paused && !seeking && !run) announce(rest);
  });
  video.addEventListener("play", () => {
    if (seeking) return;
    announce(rest);
  });
  video.addEventListener("pause", () => {
    if (seeking) return;
    // The frames on their way reach the screen, and the pause shows the next: a paused element
    // stands a frame past the last one counted.
    const c = count();
    if (run && !pending && fps !== null && (video.playbackRate || 1) === 1 && c > 0) {
      rest = run.anchor + c / fps;
    } else {
      rest = look() ?? rest;
    }
    run = null;
    pending = null;
  });
  video.addEventListener("seeking", () => {
    const target = video.currentTime;
    rest = target;
    run = null;
    pending = null;
    seeking = !video.paused;
  });
  video.addEventListener("seeked", () => {
    if (!seeking) return;
    seeking = false;
    // A seek done while playing starts the count anew there and then.
    if (!video.paused) begin(rest ?? video.currentTime);
  });
  video.addEventListener("ratechange", () => {
    if (video.paused || seeking) return;
    // The pipeline starts again from the element's time: the picture jumps there.
    announce(video.currentTime);
  });
  video.addEventListener("emptied", () => {
    rest = null;
    run = null;
    pending = null;
    seeking = false;
    fps = null;
    fpsExact = false;
    fpsFrames = 0;
    lead1 = null;
  });
  return {
    time: picture,
    frameInterval: () => (fps && (fpsExact || fpsFrames >= RATE_FRAMES) ? 1 / fps : null),
  };
}

/**
 * Pauses `video` with its picture read as it is told to. On WebKitGTK, where the last reading was
 * a report's (up to 250 ms before), a held element's picture was read one or two frames behind the
 * screen once it played on, for as long as it then played; read at the pause, it was read where
 * it stood (both measured on the screen).
 */
export function pauseReading(video: HTMLVideoElement, shown: ShownFrame = shownFrameOf(video)): void {
  shown.time();
  video.pause();
}

const trackers = new WeakMap<HTMLVideoElement, ShownFrame>();

/** The one tracker of `video`, started at the first call. */
export function shownFrameOf(video: HTMLVideoElement): ShownFrame {
  let tracker = trackers.get(video);
  if (!tracker) {
    tracker = trackShownFrame(video);
    trackers.set(video, tracker);
  }
  return tracker;
}
