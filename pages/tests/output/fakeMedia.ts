// Gives a jsdom media element the playback state that jsdom lacks: play/pause/load, paused,
// readyState, currentTime, duration. Tests drive it and fire its events by hand.
import { vi } from "vitest";

export interface MediaDriver {
  el: HTMLMediaElement;
  play: ReturnType<typeof vi.fn>;
  pause: ReturnType<typeof vi.fn>;
  /** When set, play() rejects with it. */
  refusePlay: unknown;
  readyState: number;
  duration: number;
  fire(type: string): void;
}

export function driveMedia(el: HTMLMediaElement): MediaDriver {
  let paused = true;
  let time = 0;
  const d: MediaDriver = {
    el,
    refusePlay: undefined,
    readyState: 0,
    duration: 30,
    play: vi.fn(() => {
      if (d.refusePlay !== undefined) return Promise.reject(d.refusePlay);
      // As the real element: "play" and "pause" are fired when the flag changes, in a task of their own.
      if (paused) queueMicrotask(() => el.dispatchEvent(new Event("play")));
      paused = false;
      return Promise.resolve();
    }),
    pause: vi.fn(() => {
      if (!paused) queueMicrotask(() => el.dispatchEvent(new Event("pause")));
      paused = true;
    }),
    fire: (type) => el.dispatchEvent(new Event(type)),
  };
  Object.defineProperties(el, {
    paused: { get: () => paused, configurable: true },
    readyState: { get: () => d.readyState, configurable: true },
    duration: { get: () => d.duration, configurable: true },
    currentTime: { get: () => time, set: (v: number) => (time = v), configurable: true },
    play: { value: d.play, configurable: true },
    pause: { value: d.pause, configurable: true },
    load: { value: vi.fn(), configurable: true },
  });
  return d;
}
