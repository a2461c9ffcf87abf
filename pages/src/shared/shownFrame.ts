// The media time of the picture on screen. On WebKitGTK an element that feeds an audio chain runs
// its currentTime about a second ahead of its picture and its sound, and every seek and every rate
// change moves currentTime (and the picture with it) about a second ahead again, while the picture
// stays that far behind currentTime. Positions that outputs are compared by and seeked to are
// therefore taken from the frame actually shown (requestVideoFrameCallback's mediaTime), a
// measure in which a seek to t shows t. Elements without that callback are measured by currentTime.

/** A frame is extrapolated by at most this much (s): beyond it the picture is held (a stall). */
export const FRAME_HOLD_S = 0.1;

interface FrameMetadata {
  mediaTime: number;
}
type FrameVideo = HTMLVideoElement & {
  requestVideoFrameCallback?(callback: (now: number, metadata: FrameMetadata) => void): number;
};

export interface ShownFrame {
  /**
   * The shown frame's media time (s), moved on by the wall time since it was shown; null while no
   * frame of the current source or seek target has been shown yet.
   */
  time(): number | null;
}

export function trackShownFrame(video: HTMLVideoElement, now: () => number = () => performance.now()): ShownFrame {
  const v = video as FrameVideo;
  if (typeof v.requestVideoFrameCallback !== "function") return { time: () => video.currentTime };
  let shown: { mediaTime: number; at: number } | null = null;
  const onFrame = (at: number, metadata: FrameMetadata) => {
    shown = { mediaTime: metadata.mediaTime, at };
    v.requestVideoFrameCallback!(onFrame);
  };
  v.requestVideoFrameCallback(onFrame);
  // The frame before a seek or a new source says nothing about where the element is now.
  const forget = () => (shown = null);
  video.addEventListener("seeking", forget);
  video.addEventListener("emptied", forget);
  return {
    time: () => {
      if (!shown) return null;
      if (video.paused) return shown.mediaTime;
      const since = Math.min(Math.max(0, (now() - shown.at) / 1000), FRAME_HOLD_S);
      return shown.mediaTime + since * (video.playbackRate || 1);
    },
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
