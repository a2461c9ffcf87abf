import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MomentTimer, type FrameRequest } from "../../../src/operator/playback/startMoment";

/** A frame that comes when the test says so (or never). */
function fakeFrame() {
  let pending: (() => void) | null = null;
  const request: FrameRequest = (fn) => {
    pending = fn;
    return () => (pending = null);
  };
  return { request, come: () => pending?.(), get waiting() { return pending !== null; } };
}

describe("the start moment, or the frame before it", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    ["the frame comes first", 10, 10],
    ["no frame comes (a hidden page)", null, 30],
  ])("plays once: %s", (_, frameAt, playedAt) => {
    const frame = fakeFrame();
    const start = Date.now();
    const played: number[] = [];
    new MomentTimer().at(start + 30, () => played.push(Date.now() - start), start, frame.request);
    if (frameAt !== null) {
      vi.advanceTimersByTime(frameAt);
      frame.come();
    }
    vi.advanceTimersByTime(100);
    frame.come();
    expect(played).toEqual([playedAt]);
    expect(frame.waiting).toBe(false);
  });

  it("a cancel or a later start withdraws both the timer and the frame", () => {
    const frame = fakeFrame();
    const timer = new MomentTimer();
    const played: string[] = [];
    timer.at(Date.now() + 30, () => played.push("first"), Date.now(), frame.request);
    timer.at(Date.now() + 30, () => played.push("second"));
    expect(frame.waiting).toBe(false);
    timer.cancel();
    vi.advanceTimersByTime(100);
    expect(played).toEqual([]);
  });
});
