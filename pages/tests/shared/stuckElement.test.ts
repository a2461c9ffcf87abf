import { createStuckWatch, START_STUCK_MS, STUCK_MS, watchStuck } from "../../src/shared/stuckElement";
import type { ShownFrame } from "../../src/shared/shownFrame";
import { driveMedia } from "../output/fakeMedia";

describe("createStuckWatch", () => {
  // [moving, time, ms since start] per look, and whether the last one is stuck.
  it.each([
    ["a picture standing still for half a second while playing", [[true, 4, 0], [true, 4, 250], [true, 4, STUCK_MS]], true],
    ["a picture that moved in between", [[true, 4, 0], [true, 4.04, 250], [true, 4.04, STUCK_MS]], false],
    ["a picture shown late but still within half a second", [[true, 4, 0], [true, 4, STUCK_MS - 1]], false],
    ["no picture at all for half a second while playing", [[true, null, 0], [true, null, STUCK_MS]], true],
    ["a pause in between (a hold, a seek)", [[true, 4, 0], [false, 4, 250], [true, 4, STUCK_MS]], false],
    ["an element that should not move", [[false, 4, 0], [false, 4, 5000]], false],
  ] as const)("%s", (_name, looks, stuck) => {
    const watch = createStuckWatch();
    let last = false;
    for (const [moving, time, now] of looks) last = watch.observe({ moving, time, now });
    expect(last).toBe(stuck);
  });
});

describe("watchStuck", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** A playing element with a picture at `shownAt`, under the watch; `mends` hears each. */
  function watched() {
    const el = document.createElement("video");
    const media = driveMedia(el);
    media.readyState = 4;
    el.setAttribute("src", "http://127.0.0.1:1/media?path=a.mp4");
    const state = { shownAt: 20 };
    const shown: ShownFrame = { time: () => state.shownAt, frameInterval: () => 0.04 };
    const mends: [number, string][] = [];
    const stop = watchStuck(() => el, () => shown, (t, _framed, rule) => mends.push([t, rule]), () => Date.now());
    void el.play();
    return { el, media, state, mends, stop };
  }
  /** Plays on for `ms`: the picture and the clock move by it. */
  const playOn = (w: ReturnType<typeof watched>, ms: number) => {
    for (let t = 0; t < ms; t += 100) {
      w.state.shownAt += 0.1;
      w.el.currentTime += 0.1;
      vi.advanceTimersByTime(100);
    }
  };

  it("frees a picture that stands still by a seek to where it stands, then a pause and play there; leaves a moving one alone", () => {
    const w = watched();
    w.el.currentTime = 21; // the element's own time, ahead of the picture
    playOn(w, 1000);
    expect(w.mends).toEqual([]);
    w.media.play.mockClear();
    vi.advanceTimersByTime(STUCK_MS + 100);
    expect(w.mends).toEqual([[w.state.shownAt, "picture"]]);
    expect(w.el.currentTime).toBe(w.state.shownAt);
    expect(w.media.pause).not.toHaveBeenCalled(); // not before the seek is done
    w.media.fire("seeked");
    expect(w.media.pause).toHaveBeenCalledTimes(1);
    expect(w.media.play).toHaveBeenCalledTimes(1);
    w.stop();
  });

  it("frees a picture that stands while the clock runs on by a pause and play only, not moving the element", () => {
    const w = watched();
    playOn(w, 1000);
    w.media.play.mockClear();
    const clockBefore = w.el.currentTime;
    for (let t = 0; t < STUCK_MS + 100; t += 100) {
      w.el.currentTime += 0.1; // the picture stands, the clock runs on
      vi.advanceTimersByTime(100);
    }
    expect(w.mends).toEqual([[w.state.shownAt, "picture"]]);
    expect(w.media.pause).toHaveBeenCalledTimes(1);
    expect(w.media.play).toHaveBeenCalledTimes(1);
    expect(w.el.currentTime).toBeCloseTo(clockBefore + 0.6, 10); // not sought back to the picture
    w.stop();
  });

  it("frees a start whose clock stands still after a seek within a quarter of a second, twice at most until it moves", () => {
    const w = watched();
    playOn(w, 1000);
    const seek = (t: number) => {
      w.el.currentTime = t;
      w.media.fire("seeking");
      w.media.fire("seeked");
    };
    seek(30); // a seek by the page
    w.state.shownAt = 30.08; // the picture a few frames on, the clock standing at the position
    vi.advanceTimersByTime(START_STUCK_MS + 100);
    expect(w.mends).toEqual([[30.08, "start"]]);
    seek(30.08); // the watch's own seek, done: paused and played there
    expect(w.media.play).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(START_STUCK_MS + 100);
    expect(w.mends).toEqual([[30.08, "start"], [30.08, "start"]]);
    seek(30.08);
    vi.advanceTimersByTime(STUCK_MS - 100); // the start rule has given up; the picture rule waits its time
    expect(w.mends).toHaveLength(2);
    vi.advanceTimersByTime(200);
    expect(w.mends.at(-1)).toEqual([30.08, "picture"]);
    w.stop();
  });

  it.each([
    ["plays after the watch first looks at it", false, false],
    ["already plays when the watch first looks at it", true, false],
    ["plays after the watch rested on the paused one it replaced", false, true],
  ])("frees the start of an element that took the watched one's place at its position and %s", (_name, playsFirst, rested) => {
    const w = watched();
    playOn(w, 1000);
    w.stop();
    if (rested) w.el.pause();
    // The element that held the next cue, sought to its In point before the watch looked at it.
    const next = document.body.appendChild(document.createElement("video"));
    const media = driveMedia(next);
    media.readyState = 3;
    next.setAttribute("src", "http://127.0.0.1:1/media?path=b.mp4");
    next.currentTime = 12;
    const shown: ShownFrame = { time: () => 12.08, frameInterval: () => 0.04 }; // the picture a few frames on
    const play = () => {
      void next.play();
      media.fire("play");
    };
    const ref = { current: w.el };
    const mends: [number, string][] = [];
    const stop = watchStuck(() => ref.current, () => shown, (t, _framed, rule) => mends.push([t, rule]), () => Date.now());
    vi.advanceTimersByTime(300);
    ref.current = next;
    if (playsFirst) play();
    else {
      vi.advanceTimersByTime(1500); // held paused meanwhile
      play();
    }
    vi.advanceTimersByTime(START_STUCK_MS + 200);
    expect(mends).toEqual([[12.08, "start"]]);
    stop();
    next.remove();
  });

  it("frees the start of an element held paused at its position for long after its seek, when it plays", () => {
    const w = watched();
    playOn(w, 1000);
    w.el.pause();
    w.el.currentTime = 12;
    w.media.fire("seeking");
    w.media.fire("seeked");
    w.state.shownAt = 12.08;
    vi.advanceTimersByTime(3000); // prerolled, waiting for GO
    void w.el.play();
    w.media.fire("play");
    vi.advanceTimersByTime(START_STUCK_MS + 100);
    expect(w.mends).toEqual([[12.08, "start"]]);
    w.stop();
  });

  it("leaves alone a start that moves after its seek, and a paused element whose seek completes", () => {
    const w = watched();
    w.el.currentTime = 30;
    w.media.fire("seeking");
    w.media.fire("seeked");
    playOn(w, 1500);
    w.el.pause();
    w.el.currentTime = 40;
    w.media.fire("seeking");
    w.media.fire("seeked");
    vi.advanceTimersByTime(2000);
    expect(w.mends).toEqual([]);
    expect(w.el.paused).toBe(true);
    w.stop();
  });
});
