// The timer of the looks that matter only while something moves: it rests when there is nothing
// to do, and a play anywhere in the page wakes it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { everyWhileBusy } from "../../src/shared/busyTimer";

describe("everyWhileBusy", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it("looks while busy, rests after the look that finds nothing to do, and wakes at a play in the page or when woken", () => {
    const state = { busy: true, looks: 0 };
    const timer = everyWhileBusy(() => state.looks++, 100, () => state.busy);
    vi.advanceTimersByTime(300);
    expect(state.looks).toBe(3);
    state.busy = false;
    vi.advanceTimersByTime(1000);
    expect(state.looks).toBe(4); // the look that found it idle was the last
    expect(vi.getTimerCount()).toBe(0);

    // A media element deep in the page plays: its event does not bubble, and still wakes the looks.
    const video = document.createElement("video");
    document.body.appendChild(document.createElement("div")).appendChild(video);
    video.dispatchEvent(new Event("play"));
    vi.advanceTimersByTime(100);
    expect(state.looks).toBe(5);
    expect(vi.getTimerCount()).toBe(0);

    timer.wake();
    timer.wake(); // woken twice, it still looks once per period
    vi.advanceTimersByTime(100);
    expect(state.looks).toBe(6);

    state.busy = true;
    timer.wake();
    timer.stop();
    video.dispatchEvent(new Event("play"));
    timer.wake();
    vi.advanceTimersByTime(1000);
    expect(state.looks).toBe(6);
  });
});
