import { FRAME_HOLD_S, trackShownFrame } from "../../src/shared/shownFrame";
import { driveMedia } from "../output/fakeMedia";

/** A video element offering requestVideoFrameCallback, whose frames the test presents by hand. */
function frameVideo() {
  const el = document.createElement("video");
  const media = driveMedia(el);
  let pending: ((now: number, meta: { mediaTime: number }) => void) | null = null;
  Object.assign(el, { requestVideoFrameCallback: (cb: typeof pending) => ((pending = cb), 1) });
  const clock = { now: 1000 };
  const tracker = trackShownFrame(el, () => clock.now);
  const present = (mediaTime: number) => {
    const cb = pending;
    pending = null;
    cb?.(clock.now, { mediaTime });
  };
  return { el, media, clock, tracker, present };
}

describe("trackShownFrame", () => {
  it("gives the shown frame's time, moved on by the wall time since, held after a short gap", () => {
    const v = frameVideo();
    void v.el.play();
    v.el.currentTime = 11.04; // the element's own time runs ahead of its picture
    expect(v.tracker.time()).toBeNull();
    v.present(10);
    v.clock.now += 40;
    expect(v.tracker.time()).toBeCloseTo(10.04, 10);
    v.el.playbackRate = 2;
    expect(v.tracker.time()).toBeCloseTo(10.08, 10);
    v.clock.now += 5000; // no new frame: the picture is held
    expect(v.tracker.time()).toBeCloseTo(10 + FRAME_HOLD_S * 2, 10);
    v.present(10.5); // the callback was asked again after each frame
    expect(v.tracker.time()).toBe(10.5);
    v.el.pause();
    v.clock.now += 50;
    expect(v.tracker.time()).toBe(10.5);
  });

  it.each(["seeking", "emptied"])("knows no frame after %s until the next one is shown", (event) => {
    const v = frameVideo();
    v.present(10);
    v.media.fire(event);
    expect(v.tracker.time()).toBeNull();
    v.present(3);
    expect(v.tracker.time()).toBe(3);
  });

  it("measures an element without the callback by its own time", () => {
    const el = document.createElement("video");
    driveMedia(el).el.currentTime = 7.5;
    expect(trackShownFrame(el).time()).toBe(7.5);
  });
});
