import { commonRate, frameStart, trackShownFrame } from "../../src/shared/shownFrame";
import { driveMedia } from "../output/fakeMedia";

const FRAME = 0.04;

/**
 * A video element whose pipeline behaves as WebKitGTK's does where it feeds an audio chain: its
 * count of rendered frames starts anew at the anchor's frame when the pipeline starts (a seek done
 * while playing, a play, a rate change) and stands while it is paused, a frame takes 40 ms from
 * the count to the screen, and its currentTime runs `lead` ahead of the picture once it plays,
 * in steps of `step` s (the audio chain's blocks) where it is given. `behind` is how many frames
 * the count runs behind, s into a run (a loaded machine's, after a start).
 */
function pipelineVideo({ fps = 25, lead = 1.08, width = 1920, step = 0, behind = (_s: number): number => 0 } = {}) {
  const el = document.createElement("video");
  const media = driveMedia(el);
  Object.defineProperty(el, "videoWidth", { value: width });
  media.readyState = 4;
  const clock = { now: 1000 };
  let run: { anchor: number; at: number } | null = null;
  /** The count and the picture while the pipeline stands. */
  let frozen = 0;
  let stood = 0;
  let rate = 1;
  const elapsed = () => ((clock.now - run!.at) / 1000) * rate;
  const count = () => (run ? 1 + Math.floor(elapsed() * fps + 1e-9 - behind(elapsed())) : frozen);
  /** The frame on screen, and the picture's time within it. */
  const screen = () => (run ? run.anchor + Math.max(0, Math.floor((elapsed() - FRAME) * fps + 1e-9)) / fps : stood);
  const picture = () => (run ? run.anchor + Math.max(0, elapsed() - FRAME) : stood);
  Object.defineProperty(el, "getVideoPlaybackQuality", { value: () => ({ totalVideoFrames: count() }) });
  Object.defineProperty(el, "playbackRate", { get: () => rate, set: (r: number) => (rate = r), configurable: true });
  const tracker = trackShownFrame(el, () => clock.now);
  const setTime = (t: number) => (media.el.currentTime = t);
  /** The element's own time while playing: the picture's, moved on within its frame, plus the lead. */
  const playingTime = () => {
    const t = picture() + lead * rate;
    return step ? Math.floor(t / step) * step : t;
  };
  return {
    el,
    media,
    clock,
    tracker,
    screen,
    picture,
    advance(ms: number) {
      clock.now += ms;
      if (run && !el.paused) setTime(Math.max(playingTime(), run.anchor));
    },
    /** The pipeline stands for `ms`, playing: its count, its picture and its time with it. */
    stand(ms: number) {
      clock.now += ms;
      run!.at += ms;
    },
    /** The pipeline starts at `anchor` now: its count starts anew. */
    restart(anchor: number) {
      run = { anchor, at: clock.now };
      setTime(anchor + lead * rate);
    },
    load(at: number) {
      run = null;
      frozen = 0;
      stood = at;
      media.fire("emptied");
      setTime(at);
      media.fire("loadedmetadata");
    },
    play() {
      void el.play();
      el.dispatchEvent(new Event("play"));
    },
    pause() {
      // The frames on their way reach the screen, and the pause shows the next.
      frozen = count();
      stood = run!.anchor + frozen / fps;
      run = null;
      el.pause();
      setTime(stood + lead);
      el.dispatchEvent(new Event("pause"));
    },
    seekPlaying(to: number) {
      setTime(to);
      media.fire("seeking");
    },
    seeked(anchor: number) {
      this.restart(anchor);
      media.fire("seeked");
    },
    setRate(r: number) {
      rate = r;
      media.fire("ratechange");
    },
  };
}

/**
 * Plays on for `ms` in looks every `stepMs` (as the page's watches look, at no fixed phase to the
 * frames), answering the worst error against the picture.
 */
function playFor(v: ReturnType<typeof pipelineVideo>, ms: number, stepMs = 73): number {
  let worst = 0;
  for (let t = 0; t < ms; t += stepMs) {
    v.advance(stepMs);
    worst = Math.max(worst, Math.abs(v.tracker.time()! - v.picture()));
  }
  return worst;
}

describe("trackShownFrame", () => {
  it("reads the picture off the frames counted, not off the element's time that runs a second ahead", () => {
    const v = pipelineVideo();
    v.load(5);
    expect(v.tracker.time()).toBe(5);
    v.play();
    v.restart(5);
    expect(v.tracker.time()).toBe(5);
    // Within a frame from the start, and the frame interval known once only 25 fps fits the count.
    expect(playFor(v, 3000)).toBeLessThanOrEqual(FRAME + 1e-9);
    expect(v.tracker.frameInterval()).toBeCloseTo(FRAME, 10);
    // Between two counted frames the picture runs on smoothly with the element's time.
    v.advance(20);
    const a = v.tracker.time()!;
    v.advance(20);
    expect(v.tracker.time()! - a).toBeCloseTo(0.02, 2);
    v.pause();
    expect(v.tracker.time()).toBeCloseTo(v.screen(), 6);
  });

  it("starts anew where the pipeline does: a seek, a play after a pause, a rate change", () => {
    const v = pipelineVideo();
    v.load(0);
    v.play();
    v.restart(0);
    playFor(v, 2000);

    v.seekPlaying(10);
    expect(v.tracker.time()).toBeNull(); // nothing known of the seek's picture until it is done
    v.advance(50);
    v.seeked(10);
    expect(v.tracker.time()).toBe(10);
    expect(playFor(v, 2000)).toBeLessThanOrEqual(FRAME + 1e-9);

    v.pause();
    const stood = v.screen();
    v.advance(1500);
    expect(v.tracker.time()).toBeCloseTo(stood, 6);
    v.play(); // the count starts anew a little later; the picture stands until it does
    v.advance(200);
    expect(v.tracker.time()).toBeCloseTo(stood, 6);
    v.restart(stood);
    expect(playFor(v, 2000)).toBeLessThanOrEqual(FRAME + 1e-9);

    // At twice the rate the pipeline starts again from the element's time, the lead doubled.
    const at = v.el.currentTime;
    v.setRate(2);
    v.advance(100); // the old count runs on meanwhile
    v.restart(at);
    v.advance(1000);
    expect(Math.abs(v.tracker.time()! - v.screen())).toBeLessThanOrEqual(3 * FRAME);
  });

  it("reads a start between two frames from the frame it shows, the rate known before it or only after", () => {
    // Error at the last look of a second of play, against the picture.
    const settled = (v: ReturnType<typeof pipelineVideo>) => {
      playFor(v, 1000);
      return Math.abs(v.tracker.time()! - v.picture());
    };
    const known = pipelineVideo();
    known.load(0);
    known.play();
    known.restart(0);
    playFor(known, 2000);
    known.seekPlaying(10.03);
    known.advance(50);
    known.seeked(10); // the frame that 10.03 s falls in
    expect(settled(known)).toBeLessThan(0.005);

    const later = pipelineVideo();
    later.load(0);
    later.play();
    later.restart(0);
    later.advance(300); // far too little play to tell 25 fps from 24
    later.seekPlaying(15.73);
    later.advance(50);
    later.seeked(15.72);
    playFor(later, 2000);
    expect(settled(later)).toBeLessThan(0.005);
    // A pause then stands on the grid, and the play after it counts on from there.
    later.pause();
    expect(later.tracker.time()).toBeCloseTo(later.screen(), 6);
    later.play();
    later.restart(later.screen());
    expect(settled(later)).toBeLessThan(0.005);
  });

  it.each([
    // 6 frames in 0.31 s once, on three pages that started together: alone, that fits 20 fps.
    ["a count that runs behind for half a second after the start", { behind: (s: number) => (s < 0.5 ? 5 * s : Math.max(0, 2.5 - 10 * (s - 0.5))) }, 0],
    // Over a second and a half, 20 fps fits the count alone for a while: 25 replaces it.
    ["a count that runs behind for a second and a half", { behind: (s: number) => (s < 1.5 ? 5 * s : Math.max(0, 7.5 - 20 * (s - 1.5))) }, 0],
    ["a pipeline that stands for 0.6 s early in the run", {}, 600],
  ])("keeps to the clip's rate through %s", (_what, options, standMs) => {
    const v = pipelineVideo(options);
    v.load(20);
    v.play();
    v.restart(20);
    playFor(v, 300);
    v.stand(standMs);
    playFor(v, 3000);
    expect(v.tracker.frameInterval()).toBeCloseTo(FRAME, 10);
    expect(playFor(v, 2000)).toBeLessThanOrEqual(FRAME + 1e-9);
  });

  it.each([
    [15.73, 25, 15.72],
    [0.4, 25, 0.4], // on a frame: that frame, not the one before
    [0.7999999999, 25, 0.8], // a rounding error short of one
    [1.0, 29.97, 29 * (1001 / 30000)], // NTSC rates on their exact grid
    [3600.02, 29.97, 107892 * (1001 / 30000)],
    [1.3, 2, 1],
  ])("takes %d s at %d fps to the frame of %d s", (t, fps, frame) => {
    expect(frameStart(t, fps)).toBeCloseTo(frame, 9);
  });

  it("reads the picture to a few ms while the element's own time moves in steps of the audio chain's blocks", () => {
    const v = pipelineVideo({ step: 1024 / 48000 });
    v.load(3);
    v.play();
    v.restart(3);
    playFor(v, 2000);
    // From then on, at every look, against the picture.
    expect(playFor(v, 6000, 37)).toBeLessThan(0.008);
  });

  it("counts from the source's start for an element told to play while it still loaded", () => {
    const v = pipelineVideo();
    v.media.fire("emptied");
    v.play(); // before its metadata: nowhere to stand yet
    expect(v.tracker.time()).toBeNull();
    v.media.el.currentTime = 0;
    v.media.fire("loadedmetadata");
    v.restart(0);
    expect(playFor(v, 1000)).toBeLessThanOrEqual(FRAME + 1e-9);
  });

  it("measures a rate that is not a common one over enough frames (a 2 fps clip)", () => {
    const v = pipelineVideo({ fps: 2, lead: 0.9 });
    v.load(0);
    v.play();
    v.restart(0);
    v.advance(1000);
    expect(v.tracker.frameInterval()).toBeNull();
    expect(playFor(v, 8000)).toBeLessThanOrEqual(0.5);
    expect(v.tracker.frameInterval()).toBeCloseTo(0.5, 1);
    // Its picture is never held still for half a second: it runs on between frames.
    const a = v.tracker.time()!;
    v.advance(250);
    expect(v.tracker.time()! - a).toBeGreaterThan(0.1);
  });

  it("knows no picture of an element that shows none (sound only), and measures one without a count by its time", () => {
    const audio = pipelineVideo({ width: 0 });
    audio.load(0);
    audio.play();
    audio.restart(0);
    audio.advance(500);
    expect(audio.tracker.time()).toBeNull();

    const el = document.createElement("video");
    driveMedia(el).el.currentTime = 7.5;
    expect(trackShownFrame(el).time()).toBe(7.5);
  });

  it.each([
    [25, 1, null], // 24 and 25 fit alike
    [50, 2, 25],
    [60, 2, null], // 29.97 and 30
    [48, 1, 48],
    [100, 4, 25],
    [5, 2.5, 2],
    [12, 1, null], // 12 and 12.5
  ])("takes %d frames over %d s as %s fps", (frames, seconds, rate) => {
    expect(commonRate(frames, seconds)).toBe(rate);
  });
});
