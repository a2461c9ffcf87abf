// A LIVE media element for jsdom: play/pause/seek/end fire their events at once, the source
// and load calls are recorded, and the test drives time and the first loaded frame. As a real
// element: a new source starts at time 0, and play() on an ended element starts again from 0.
export interface LiveDriver {
  el: HTMLVideoElement;
  /** Each src given, in order (after the empty reset). */
  srcs: string[];
  plays: number;
  refusePlay: boolean;
  duration: number;
  time: number;
  /** The element's first frame loaded (fires "loadeddata"). */
  loaded(): void;
  /** A seek completed (fires "seeked"). */
  seeked(): void;
  /** Playback reached the end: paused, time at the duration, "pause" then "ended". */
  finish(): void;
  fire(type: string): void;
}

export function fakeLive(): LiveDriver {
  const el = document.createElement("video");
  let paused = true;
  let src = "";
  const d: LiveDriver = {
    el,
    srcs: [],
    plays: 0,
    refusePlay: false,
    duration: 30,
    time: 0,
    loaded: () => d.fire("loadeddata"),
    seeked: () => d.fire("seeked"),
    finish() {
      d.time = d.duration;
      paused = true;
      d.fire("pause");
      d.fire("ended");
    },
    fire: (type) => el.dispatchEvent(new Event(type)),
  };
  Object.defineProperties(el, {
    paused: { get: () => paused, configurable: true },
    ended: { get: () => paused && d.time >= d.duration, configurable: true },
    duration: { get: () => d.duration, configurable: true },
    currentTime: { get: () => d.time, set: (v: number) => (d.time = v), configurable: true },
    src: {
      get: () => src,
      set: (v: string) => {
        src = v;
        d.time = 0;
        el.setAttribute("src", v);
        d.srcs.push(v);
      },
      configurable: true,
    },
    play: {
      value: () => {
        if (d.refusePlay) return Promise.reject(new Error("refused"));
        d.plays++;
        if (paused && d.time >= d.duration) d.time = 0;
        if (paused) {
          paused = false;
          d.fire("play");
          d.fire("playing");
        }
        return Promise.resolve();
      },
      configurable: true,
    },
    pause: {
      value: () => {
        if (paused) return;
        paused = true;
        d.fire("pause");
      },
      configurable: true,
    },
    load: { value: () => {}, configurable: true },
  });
  return d;
}
