// The media time of the picture on screen. On WebKitGTK an element that feeds an audio chain runs
// its currentTime about a second ahead of its picture and its sound, and every seek and every rate
// change moves currentTime (and the picture with it) about a second ahead again, while the picture
// stays that far behind currentTime. Positions that outputs are compared by and seeked to are
// therefore taken from the frame actually shown (requestVideoFrameCallback's mediaTime), a
// measure in which a seek to t shows t. Elements without that callback are measured by currentTime.
//
// Between two frames the picture's time is moved on by the wall time since the last one, for at
// most one frame interval of the content: a 2 fps clip shows each frame for half a second, and
// its time runs on smoothly across that half second instead of standing still and then jumping.

/** The extrapolation limit (s of media time) while the content's frame interval is not known yet. */
export const FRAME_HOLD_S = 0.1;
/** Frame steps longer than this (s) are gaps (a seek, a stall), not the content's frame interval. */
export const MAX_FRAME_INTERVAL_S = 1;
/**
 * A frame further than this (s) from a seek's target, reported up to STALE_WINDOW_MS after the seek
 * was done, is one shown before the seek: a busy page reports a frame late, after the seek began.
 */
export const STALE_FRAME_S = 1;
export const STALE_WINDOW_MS = 500;

interface FrameMetadata {
  mediaTime: number;
}
type FrameVideo = HTMLVideoElement & {
  requestVideoFrameCallback?(callback: (now: number, metadata: FrameMetadata) => void): number;
  cancelVideoFrameCallback?(handle: number): void;
};
export interface ShownFrame {
  /**
   * The shown frame's media time (s), moved on by the wall time since it was shown for at most
   * one frame interval; null while no frame of the current source or seek target has been shown.
   */
  time(): number | null;
  /** The content's frame interval (s of media time), null until two frames in a row were seen. */
  frameInterval(): number | null;
}

export function trackShownFrame(video: HTMLVideoElement, now: () => number = () => performance.now()): ShownFrame {
  const v = video as FrameVideo;
  if (typeof v.requestVideoFrameCallback !== "function") {
    return { time: () => video.currentTime, frameInterval: () => null };
  }
  let shown: { mediaTime: number; at: number } | null = null;
  // The shortest step between two frames shown since the source loaded: the content's frame
  // interval. A busy page shows a 25 fps picture every other frame for seconds on end, and steps
  // of two frames then say nothing about the content.
  let interval: number | null = null;
  // A frame is asked for only while one can come: while the element plays, and once after a seek
  // or a load (a paused element shows its new frame). A request left pending keeps the page
  // redrawing at the display's rate, nothing playing (about 4 % of a core per page here).
  let request: number | null = null;
  /** The seek whose first frame is awaited: its target, and when it was done. */
  let seek: { target: number; doneAt: number | null } | null = null;
  const ask = () => {
    if (request === null) request = v.requestVideoFrameCallback!(onFrame);
  };
  const drop = () => {
    if (request === null) return;
    v.cancelVideoFrameCallback?.(request);
    request = null;
  };
  const onFrame = (at: number, metadata: FrameMetadata) => {
    request = null;
    if (seek) {
      const stale = Math.abs(metadata.mediaTime - seek.target) > STALE_FRAME_S;
      if (stale && (seek.doneAt === null || now() - seek.doneAt <= STALE_WINDOW_MS)) return ask();
      seek = null;
    }
    const step = shown ? metadata.mediaTime - shown.mediaTime : 0;
    if (step > 0 && step <= MAX_FRAME_INTERVAL_S) interval = Math.min(interval ?? step, step);
    shown = { mediaTime: metadata.mediaTime, at };
    if (!video.paused) ask();
  };
  if (!video.paused) ask();
  // A play asks anew: a request made while the element stood paused off screen (a cue held
  // ready) is never answered once it comes on screen, and the picture would seem stuck.
  video.addEventListener("play", () => {
    drop();
    ask();
  });
  video.addEventListener("loadeddata", ask);
  video.addEventListener("pause", () => {
    if (!video.seeking) drop();
  });
  // The frame before a seek or a new source says nothing about where the element is now; a new
  // source may have another frame rate.
  video.addEventListener("seeking", () => {
    shown = null;
    seek = { target: video.currentTime, doneAt: null };
    ask();
  });
  video.addEventListener("seeked", () => {
    if (seek) seek.doneAt = now();
  });
  video.addEventListener("emptied", () => {
    drop();
    shown = null;
    seek = null;
    interval = null;
  });
  const frameInterval = () => interval;
  return {
    time: () => {
      if (!shown) return null;
      if (video.paused) return shown.mediaTime;
      const rate = video.playbackRate || 1;
      const since = Math.max(0, (now() - shown.at) / 1000) * rate;
      return shown.mediaTime + Math.min(since, frameInterval() ?? FRAME_HOLD_S);
    },
    frameInterval,
  };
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
