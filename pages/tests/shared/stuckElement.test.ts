import { createStuckWatch, STUCK_MS, watchStuck } from "../../src/shared/stuckElement";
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

  it("frees a stuck element by a pause and play, then by a seek to where its picture stands; leaves a moving one alone", () => {
    const el = document.createElement("video");
    const media = driveMedia(el);
    media.readyState = 4;
    el.setAttribute("src", "http://127.0.0.1:1/media?path=a.mp4");
    let shownAt = 20;
    const shown: ShownFrame = { time: () => shownAt, frameInterval: () => 0.04 };
    const mends: number[] = [];
    const stop = watchStuck(() => el, () => shown, (t) => mends.push(t), () => Date.now());
    void el.play();
    el.currentTime = 21; // the element's own time, ahead of the picture
    for (let i = 0; i < 10; i++) {
      shownAt += 0.1;
      vi.advanceTimersByTime(100);
    }
    expect(mends).toEqual([]);
    media.play.mockClear();
    vi.advanceTimersByTime(STUCK_MS + 100);
    expect(mends).toEqual([shownAt]);
    expect(media.pause).toHaveBeenCalledTimes(1);
    expect(media.play).toHaveBeenCalledTimes(1);
    expect(el.currentTime).toBe(21);
    vi.advanceTimersByTime(STUCK_MS + 100); // still stuck
    expect(mends).toEqual([shownAt, shownAt]);
    expect(el.currentTime).toBe(shownAt);
    expect(media.play).toHaveBeenCalledTimes(2);
    stop();
  });
});
