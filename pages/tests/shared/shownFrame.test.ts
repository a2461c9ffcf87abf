import { FRAME_HOLD_S, STALE_WINDOW_MS, trackShownFrame } from "../../src/shared/shownFrame";
import { driveMedia } from "../output/fakeMedia";

/**
 * A video element offering requestVideoFrameCallback, whose frames the test presents by hand.
 * `play` and `pause` fire their events, as a real element's do.
 */
function frameVideo() {
  const el = document.createElement("video");
  const media = driveMedia(el);
  let pending: ((now: number, meta: { mediaTime: number }) => void) | null = null;
  let handle = 0;
  /** The pending request is one WebKitGTK never answers (asked while the element stood hidden). */
  let lost = false;
  Object.assign(el, {
    requestVideoFrameCallback: (cb: typeof pending) => ((pending = cb), (lost = false), ++handle),
    cancelVideoFrameCallback: (h: number) => {
      if (h === handle) pending = null;
    },
  });
  const clock = { now: 1000 };
  const tracker = trackShownFrame(el, () => clock.now);
  const present = (mediaTime: number) => {
    if (lost) return;
    const cb = pending;
    pending = null;
    cb?.(clock.now, { mediaTime });
  };
  const lose = () => (lost = true);
  const play = () => {
    void el.play();
    media.fire("play");
  };
  const pause = () => {
    el.pause();
    media.fire("pause");
  };
  return { el, media, clock, tracker, present, lose, play, pause, asking: () => pending !== null };
}

describe("trackShownFrame", () => {
  it("gives the shown frame's time, moved on by the wall time since, for at most one frame interval", () => {
    const v = frameVideo();
    v.play();
    v.el.currentTime = 11.04; // the element's own time runs ahead of its picture
    expect(v.tracker.time()).toBeNull();
    v.present(10);
    v.clock.now += 40;
    expect(v.tracker.time()).toBeCloseTo(10.04, 10);
    v.el.playbackRate = 2;
    expect(v.tracker.time()).toBeCloseTo(10.08, 10);
    v.clock.now += 5000; // no new frame, interval not known yet: held after a short gap
    expect(v.tracker.time()).toBeCloseTo(10 + FRAME_HOLD_S, 10);
    v.present(10.04); // the callback was asked again after each frame
    expect(v.tracker.frameInterval()).toBeCloseTo(0.04, 10);
    v.clock.now += 1000;
    expect(v.tracker.time()).toBeCloseTo(10.08, 10);
    v.pause();
    expect(v.tracker.time()).toBe(10.04);
  });

  it("asks for frames only while one can come: playing, or once after a seek or a load", () => {
    const v = frameVideo();
    expect(v.asking()).toBe(false); // paused with nothing shown: the page is left idle
    v.play();
    v.present(1);
    expect(v.asking()).toBe(true);
    v.pause();
    expect(v.asking()).toBe(false);
    expect(v.tracker.time()).toBe(1);
    v.el.currentTime = 5; // the seek's target
    for (const event of ["seeking", "loadeddata"]) {
      v.media.fire(event);
      expect(v.asking()).toBe(true);
      v.present(5);
      expect(v.asking()).toBe(false); // paused: the new frame is the last one asked for
    }
    expect(v.tracker.time()).toBe(5);
    v.play();
    v.media.fire("emptied");
    expect(v.asking()).toBe(false);
  });

  it("asks anew when the element plays: a frame asked for while it stood hidden and paused never comes", () => {
    const v = frameVideo();
    v.media.fire("loadeddata"); // a cue held ready off screen
    expect(v.asking()).toBe(true);
    v.lose();
    v.play(); // brought on screen by GO
    v.present(0.04);
    expect(v.tracker.time()).toBe(0.04);
    v.present(0.08);
    expect(v.tracker.frameInterval()).toBeCloseTo(0.04, 10);
  });

  it("runs a 2 fps picture on smoothly across each half second, whatever frames the display skipped", () => {
    const v = frameVideo();
    v.play();
    for (const t of [3, 3.5, 4.5, 5]) {
      v.present(t);
      v.clock.now += 500;
    }
    expect(v.tracker.frameInterval()).toBe(0.5);
    v.present(5.5);
    v.clock.now += 400;
    expect(v.tracker.time()).toBeCloseTo(5.9, 10);
    v.clock.now += 300;
    expect(v.tracker.time()).toBeCloseTo(6, 10);
  });

  it("keeps a 25 fps picture's frame interval while a busy page shows only every other frame", () => {
    const v = frameVideo();
    v.play();
    for (const t of [1, 1.04, 1.12, 1.2, 1.28, 1.36, 1.44, 1.52, 1.6, 1.68, 1.76, 1.84]) {
      v.present(t);
      v.clock.now += 80;
    }
    expect(v.tracker.frameInterval()).toBeCloseTo(0.04, 10);
  });

  it("takes no frame shown before a seek for the picture after it, however late the page reports it", () => {
    const v = frameVideo();
    v.play();
    v.present(0.08);
    v.el.currentTime = 10; // a start at 10 s, made while the element played from 0
    v.media.fire("seeking");
    v.present(0.12); // reported after the seek began
    expect(v.tracker.time()).toBeNull();
    v.media.fire("seeked");
    v.clock.now += 40;
    v.present(0.16);
    expect(v.tracker.time()).toBeNull();
    v.present(10);
    expect(v.tracker.time()).toBe(10);
    // A seek that lands far from its target is taken as it is once half a second passed.
    v.el.currentTime = 30;
    v.media.fire("seeking");
    v.media.fire("seeked");
    v.clock.now += STALE_WINDOW_MS + 1;
    v.present(27.5);
    expect(v.tracker.time()).toBeCloseTo(27.5, 10);
  });

  it.each(["seeking", "emptied"])("knows no frame after %s until the next one is shown", (event) => {
    const v = frameVideo();
    v.play();
    v.present(10);
    v.el.currentTime = 3; // the seek's target, or the next source's start
    v.media.fire(event);
    expect(v.tracker.time()).toBeNull();
    if (event === "emptied") v.media.fire("loadeddata"); // the next source
    v.present(3);
    expect(v.tracker.time()).toBe(3);
    expect(v.tracker.frameInterval()).toBeNull(); // no step across the jump
  });

  it("measures an element without the callback by its own time", () => {
    const el = document.createElement("video");
    driveMedia(el).el.currentTime = 7.5;
    expect(trackShownFrame(el).time()).toBe(7.5);
  });
});
