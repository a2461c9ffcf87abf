// The engine's pure rules: what follows an end, the seek limits, the watchdog, the fade
// markers and the overlay rounding, the meter, the heard position of a chained element and the
// pace of the frame loop.
import { describe, expect, it } from "vitest";
import { afterEnd, endVerdict, seekRange, watchdogDue, type EndContext } from "../../../src/operator/playback/endRules";
import { fadeMarkerToFire, overlayCalls, pruneFired, wholeMs, type FadeMarkerCheck } from "../../../src/operator/playback/fade";
import { holdPeak, litLeds } from "../../../src/operator/playback/levelMeter";
import { SoundClock } from "../../../src/operator/playback/soundClock";
import { FRAME_PACE_MS, stillFrames, tickWait, type FrameAsk, type PaceInputs } from "../../../src/operator/playback/framePace";

describe("after the end of a cue", () => {
  const base: EndContext = { loopMode: "none", playingIndex: 1, count: 3, linked: false, played: true, unplayedRun: 0 };
  it.each<[string, Partial<EndContext>, ReturnType<typeof afterEnd>]>([
    ["none stops", {}, { kind: "stop" }],
    ["none follows a link", { linked: true }, { kind: "play", index: 2 }],
    ["a linked last cue stops", { linked: true, playingIndex: 2 }, { kind: "stop" }],
    ["single restarts the cue", { loopMode: "single", linked: true }, { kind: "play", index: 1 }],
    ["playlist goes on", { loopMode: "playlist" }, { kind: "play", index: 2 }],
    ["playlist wraps after the last", { loopMode: "playlist", playingIndex: 2 }, { kind: "play", index: 0 }],
    ["single stops on a cue that was not heard", { loopMode: "single", played: false }, { kind: "stop" }],
    ["playlist goes on past a few unheard cues", { loopMode: "playlist", played: false, unplayedRun: 2 }, { kind: "play", index: 2 }],
    ["playlist stops after a pass without a heard cue", { loopMode: "playlist", played: false, unplayedRun: 3 }, { kind: "stop" }],
  ])("%s", (_, change, expected) => {
    expect(afterEnd({ ...base, ...change })).toEqual(expected);
  });

  it("lets one end signal through, and none while nothing plays", () => {
    expect(endVerdict({ playingIndex: -1, autoStopFadeHeld: false, guardSet: false })).toBe("idle");
    expect(endVerdict({ playingIndex: 0, autoStopFadeHeld: true, guardSet: false })).toBe("blocked-autostop");
    expect(endVerdict({ playingIndex: 0, autoStopFadeHeld: false, guardSet: true })).toBe("blocked-debounce");
    expect(endVerdict({ playingIndex: 0, autoStopFadeHeld: false, guardSet: false })).toBe("accept");
  });
});

describe("seek limits and the watchdog", () => {
  it("keeps seeks within the trims, unbounded while the duration is unknown", () => {
    expect(seekRange({ trimStart: 2, trimEnd: 8 }, 30)).toEqual([2, 8]);
    expect(seekRange({ trimStart: 2, trimEnd: 50 }, 30)).toEqual([2, 30]);
    expect(seekRange({ trimStart: 2, trimEnd: 8 }, 0)).toEqual([2, Infinity]);
    expect(seekRange(null, 30)).toEqual([0, Infinity]);
  });

  it.each([
    ["silent for 5.1 s near the end", { time: 9.6, arrival: 1000 }, 6100, true],
    ["silent for exactly 5 s", { time: 9.6, arrival: 1000 }, 6000, false],
    ["far from the end", { time: 9.4, arrival: 1000 }, 9000, false],
    ["no report for this cue", { time: 9.9, arrival: 0 }, 9000, false],
  ])("%s", (_, r, now, due) => {
    expect(watchdogDue({ duration: 10, ...r }, now, { trimEnd: null })).toBe(due);
  });
});

describe("fades", () => {
  it("sends whole milliseconds to the overlays", () => {
    expect(overlayCalls.fade(1, 837.6)).toEqual({ outputLabel: "all", targetOpacity: 1, durationMs: 838 });
    expect(overlayCalls.cueStart(1.5)).toEqual({ outputLabel: "all", targetOpacity: 0, durationMs: 1500, startOpacity: 1 });
    expect(overlayCalls.cueStart(0)).toEqual({ outputLabel: "all", targetOpacity: 0, durationMs: 0 });
    expect(overlayCalls.fadeOut(0.0125)).toEqual({ outputLabel: "all", targetOpacity: 1, durationMs: 13 });
    expect([wholeMs(0.5), wholeMs(2.4999), wholeMs(-3)]).toEqual([1, 2, 0]);
  });

  const check = (change: Partial<FadeMarkerCheck>): number | null =>
    fadeMarkerToFire({
      playing: true,
      isPaused: false,
      overlayOpacity: 0,
      fadeActive: false,
      draggingMarker: false,
      currentTime: 5.3,
      speed: 1,
      markers: [
        { time: 2, label: "M1", type: "marker" },
        { time: 5, label: "FD1", type: "fade" },
        { time: 5.2, label: "FD2", type: "fade" },
      ],
      fired: new Set(),
      ...change,
    });

  it.each<[string, Partial<FadeMarkerCheck>, number | null]>([
    ["the first marker within its window fires", {}, 5],
    ["a fired marker is skipped", { fired: new Set([5]) }, 5.2],
    ["past the window at speed 1", { currentTime: 5.75, fired: new Set([5.2]) }, null],
    ["within 1 s at speed 2", { currentTime: 5.9, speed: 2 }, 5],
    ["never while paused", { isPaused: true }, null],
    ["never while black", { overlayOpacity: 1 }, null],
    ["never while a fade runs", { fadeActive: true }, null],
    ["never while a marker is dragged", { draggingMarker: true }, null],
    ["plain markers never fire", { currentTime: 2.1 }, null],
  ])("%s", (_, change, fired) => {
    expect(check(change)).toBe(fired);
  });

  it("lets markers behind the playhead fire again after a jump back of more than 0.5 s", () => {
    const fired = new Set([1, 4, 6]);
    pruneFired(fired, 6.2, 5.8);
    expect([...fired]).toEqual([1, 4, 6]);
    pruneFired(fired, 6.2, 3);
    expect([...fired]).toEqual([1]);
  });
});

describe("the level meter", () => {
  it.each([
    [1, 40],
    [2, 40],
    [0.5, 36],
    [0.25, 32],
    [0.1, 27],
    [0.01, 13],
    [0.001, 0],
    [0, 0],
  ])("a peak of %s lights %s LEDs", (peak, lit) => {
    expect(litLeds(holdPeak(0, peak))).toBe(lit);
  });

  it("falls by 0.82 per update after a full-scale peak", () => {
    let held = holdPeak(0, 1);
    for (let n = 0; n < 5; n++) held = holdPeak(held, 0);
    expect(held).toBeCloseTo(0.82 ** 5, 10);
  });
});

describe("the heard position of a chained element (as measured on WebKitGTK)", () => {
  it("starts the sound at the start position while currentTime runs 1.07 s ahead", () => {
    const c = new SoundClock();
    c.beginAt(4);
    expect(c.heard(0, 0.1)).toBe(4);
    c.started(5.07, 0.1, 1);
    expect(c.heard(6.07, 1.1)).toBeCloseTo(5);
    expect(c.leadSeconds(6.07, 1.1)).toBeCloseTo(1.07);
  });

  it("keeps counting after the element ended, up to its end", () => {
    const c = new SoundClock();
    c.beginAt(0);
    c.started(1.07, 0, 1);
    expect(c.heard(10, 8.93)).toBeCloseTo(8.93);
    expect(c.heard(10, 12)).toBe(10);
  });

  it("begins at the target after a seek, and 0.13 s behind after a plain resume", () => {
    const c = new SoundClock();
    c.beginAt(0);
    c.started(1.07, 0, 1);
    c.beginAt(0.5);
    c.started(1.57, 2, 1);
    expect(c.heard(2.07, 2.5)).toBeCloseTo(1);
    c.paused(2.07, 2.5);
    expect(c.heard(2.07, 9)).toBeCloseTo(1);
    c.started(2.07, 9, 1);
    expect(c.heard(2.07, 9)).toBeCloseTo(1.94);
  });

  it("moves at the playback rate", () => {
    const c = new SoundClock();
    c.beginAt(0);
    c.started(2.14, 0, 2);
    expect(c.heard(4.14, 1)).toBeCloseTo(2);
    c.rateChanged(4.14, 1, 1);
    expect(c.heard(5.14, 1.5)).toBeCloseTo(2.5);
  });
});

describe("the pace of the frame loop", () => {
  const playing: PaceInputs = { untilMoment: Infinity, rate: 1, watching: false };
  it.each<[string, Partial<PaceInputs>, number]>([
    ["no moment ahead: a pace", {}, FRAME_PACE_MS],
    ["a trimmed end or fade-out 0.1 s ahead: every frame", { untilMoment: 0.1 }, 0],
    ["0.2 s ahead at 1x: a pace", { untilMoment: 0.2 }, FRAME_PACE_MS],
    ["0.2 s ahead at 2x (0.1 s of wall time): every frame", { untilMoment: 0.2, rate: 2 }, 0],
    ["a moment just passed (not yet acted on): every frame", { untilMoment: -0.01 }, 0],
    ["a fade running or an end held: every frame", { watching: true }, 0],
  ])("%s", (_, patch, wait) => {
    expect(tickWait({ ...playing, ...patch })).toBe(wait);
  });
});

describe("the frame the time displays are written in", () => {
  // [LIVE's count of shown frames, how the tick's frame was asked for] per tick.
  it.each<[string, [number | null, FrameAsk][], boolean[]]>([
    ["the picture stays from the frame before", [[5, "paced"], [5, "next"]], [false, true]],
    ["it changed: the next frame", [[5, "paced"], [6, "next"], [6, "next"]], [false, false, true]],
    ["a count from a tick frames ago does not tell", [[5, "paced"], [5, "paced"], [5, "next"]], [false, false, true]],
    ["a picture that changes at every frame: the third frame", [[5, "paced"], [6, "next"], [7, "next"], [8, "paced"]], [false, false, true, false]],
    ["no count kept: at once", [[null, "paced"]], [true]],
    ["the first tick after an action: at once", [[5, "action"], [6, "next"], [6, "next"]], [true, false, true]],
  ])("%s", (_, ticks, written) => {
    const frames = stillFrames();
    expect(ticks.map(([count, asked]) => frames.still(count, asked))).toEqual(written);
  });
});
