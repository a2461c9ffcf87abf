import { afterEach, describe, expect, it, type Mock } from "vitest";
import { cue, startPlayer, stopPlayer } from "./helpers/playerHarness";
import { START_LEAD_MS } from "../../../src/operator/playback/startMoment";
import { FRAME_PACE_MS } from "../../../src/operator/playback/framePace";
import { PREROLL_QUIET_MS, PREROLL_SETTLE_MS } from "../../../src/operator/output/preroll";
import { act } from "@testing-library/react";

afterEach(stopPlayer);

describe("cue starts", () => {
  it("routes the element through the chain before its source, then plays from the trim start", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 2, gainDb: 200 })], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    expect(h.ctx.srcAtConnect).toBeNull();
    expect(h.live.srcs).toEqual(["http://127.0.0.1:9/media/a.mp4"]);
    expect(h.ctx.chain.cue.value).toBeCloseTo(10 ** (12 / 20));
    expect(h.events("play-video")).toEqual([
      { src: "http://127.0.0.1:9/media/a.mp4", trimStart: 2, fadeInDuration: 0, gainDb: 12, at: Date.now() + START_LEAD_MS },
    ]);
    expect(h.fades()).toEqual([{ outputLabel: "all", targetOpacity: 0, durationMs: 0 }]);
    h.load();
    expect(h.live.time).toBe(2);
    expect(h.live.el.paused).toBe(false);
    expect(h.live.el.muted).toBe(true);
  });

  it("tells its start position while the cue loads, and nothing once the element plays or stops", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 2 }), cue("b.mp4")], { outputs: 1 });
    expect(h.player.cueStartingAt()).toBeNull();
    h.run((p) => p.playVideo(0));
    expect(h.player.isPaused).toBe(true);
    expect(h.player.cueStartingAt()).toBe(2);
    h.load();
    expect(h.player.cueStartingAt()).toBeNull();
    h.run((p) => p.playVideo(1)); // a cue switch pauses the element while the next one loads
    expect(h.player.cueStartingAt()).toBe(0);
    h.run((p) => p.stop());
    expect(h.player.cueStartingAt()).toBeNull();
  });

  it("starts the playing cue again from its trim start, also when asked for another time", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 2 })]);
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 7;
    h.run((p) => p.playVideoAt(0, 5));
    expect(h.live.srcs).toHaveLength(2);
    h.load();
    expect(h.live.time).toBe(2);
  });

  it("starts a cue with a fade-in from black, with the overlays from black over the fade-in", () => {
    const h = startPlayer([cue("a.mp4", { fadeIn: 1.5 })], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    expect(h.events("play-video")[0]).toMatchObject({ fadeInDuration: 1500 });
    expect(h.fades()).toEqual([{ outputLabel: "all", targetOpacity: 0, durationMs: 1500, startOpacity: 1 }]);
    expect(h.overlay.setOverlayOpacity).toHaveBeenLastCalledWith(1);
    expect(h.ctx.chain.fade.value).toBe(0);
    expect(h.inputs.fadeActiveRef.current).toBe(true);
    h.load();
    expect(h.overlay.animateOverlay).toHaveBeenCalledWith(1, 0, 1500);
    h.advance(1600);
    expect(h.ctx.chain.fade.value).toBe(1);
    expect(h.inputs.fadeActiveRef.current).toBe(false);
  });
});

describe("seeking", () => {
  it.each([
    [100, 8],
    [-5, 2],
    [5, 5],
  ])("a seek to %s lands on %s within the trims", (to, at) => {
    const h = startPlayer([cue("a.mp4", { trimStart: 2, trimEnd: 8 })]);
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.seekTo(to));
    expect(h.live.time).toBe(at);
  });

  it("has no upper limit while the element has no duration", () => {
    const h = startPlayer([cue("a.mp4", { trimEnd: 8 })]);
    h.run((p) => p.playVideo(0));
    h.live.duration = Number.NaN;
    h.run((p) => p.seekTo(100));
    expect(h.live.time).toBe(100);
  });

  it("waits for every output's answer before playing on", () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 2 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.seekTo(4));
    expect(h.live.el.paused).toBe(true);
    expect(h.events("seek-video")).toEqual([{ time: 4 }]);
    h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
    h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
    expect(h.live.el.paused).toBe(true);
    h.run(() => h.shell.deliver("output-seeked", { label: "output-2" }));
    // The outputs and the LIVE element play on together, at the moment the resume names.
    const [{ at }] = h.events("resume-video") as { at: number }[];
    expect(at).toBe(Date.now() + START_LEAD_MS);
    expect(h.live.el.paused).toBe(true);
    h.advance(START_LEAD_MS);
    expect(h.live.el.paused).toBe(false);
  });

  it("cancels a fade to black: picture and sound back at once", () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.fadeVolume(1, 0, 0, 1, 2, true));
    h.advance(500);
    h.run((p) => p.seekTo(3));
    expect(h.fades().at(-1)).toEqual({ outputLabel: "all", targetOpacity: 0, durationMs: 0 });
    expect(h.events("start-audio-fade").at(-1)).toEqual({ targetVolume: 1, durationMs: 0 });
    expect(h.overlay.setOverlayOpacity).toHaveBeenLastCalledWith(0);
    expect(h.ctx.chain.fade.value).toBe(1);
    h.advance(2000);
    expect(h.player.playingIndex).toBe(0);
  });
});

describe("end of cue", () => {
  it("makes exactly one transition out of several end signals", () => {
    const h = startPlayer([cue("a.mp4", { linked: true }), cue("b.mp4")], { outputs: 2 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => {
      p.handleVideoEnd();
      h.shell.deliver("output-video-ended", { label: "output-1" });
      p.handleVideoEnd();
    });
    expect(h.player.playingIndex).toBe(1);
    expect(h.live.srcs).toHaveLength(2);
    expect(h.events("play-video")).toHaveLength(2);
  });

  it("does nothing while no cue plays", () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 1, loopMode: "playlist" });
    h.run((p) => p.handleVideoEnd());
    h.run(() => h.shell.deliver("output-video-ended", { label: "output-1" }));
    expect(h.sent).toEqual([]);
    expect(h.player.playingIndex).toBe(-1);
  });

  it("waits for the last second of sound after the element reports its end", () => {
    const h = startPlayer([cue("a.mp4")]);
    h.live.duration = 10;
    h.run((p) => p.playVideo(0));
    // Measured on WebKitGTK: the element's time runs 1.07 s ahead of what the chain plays.
    h.load();
    h.advance(8_900);
    h.live.time = 10;
    h.run(() => h.live.finish());
    expect(h.player.playingIndex).toBe(0);
    expect(h.player.liveTime()).toBeCloseTo(8.9, 1);
    h.advance(1_200);
    expect(h.player.playingIndex).toBe(-1);
    expect(h.player.isPaused).toBe(true);
  });

  it("starts the fade-out when the sound, not the element's time, reaches it", () => {
    const h = startPlayer([cue("a.mp4", { fadeOut: 2 })], { outputs: 1 });
    h.live.duration = 10;
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 9;
    h.advance(7_900);
    expect(h.fades()).toHaveLength(1);
    h.advance(200);
    expect(h.fades().at(-1)).toEqual({ outputLabel: "all", targetOpacity: 1, durationMs: 2000 });
    expect(h.events("start-audio-fade")).toEqual([{ targetVolume: 0, durationMs: 2000 }]);
  });

  it.each([
    ["single restarts the cue at its trim start", "single", 0, 3],
    ["none stops", "none", -1, 1],
  ] as const)("loop %s", (_, loopMode, index, sources) => {
    const h = startPlayer([cue("a.mp4", { trimStart: 3 }), cue("b.mp4")], { loopMode });
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 12;
    h.run((p) => p.handleVideoEnd());
    expect(h.player.playingIndex).toBe(index);
    expect(h.live.srcs).toHaveLength(index < 0 ? sources : 2);
    if (index >= 0) {
      h.load();
      expect(h.live.time).toBe(3);
    }
  });

  it("ticks at the picture rate, at every frame just before a trimmed end, and ends at the first frame past it", () => {
    // The heard time runs with the audio clock from the start (the element's own time is ahead of
    // it): the end is heard 8 s in.
    const h = startPlayer([cue("a.mp4", { trimEnd: 8 })]);
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 9;
    const ticks = h.inputs.onTimeUpdateDOM as Mock;
    h.advance(1000);
    ticks.mockClear();
    h.advance(1000);
    // A tick at each frame asked the page for a rendering update at each frame.
    expect(ticks.mock.calls.length).toBeLessThanOrEqual(1000 / FRAME_PACE_MS);
    h.advance(5800);
    let heard = 7800;
    while (h.player.playingIndex === 0 && heard < 8500) {
      h.advance(4);
      heard += 4;
    }
    expect(heard).toBeGreaterThanOrEqual(8000);
    expect(heard).toBeLessThanOrEqual(8000 + 20);
  });

  it("writes the time displays in a frame where LIVE's picture stays, and still writes them where it changes at every frame", () => {
    const h = startPlayer([cue("a.mp4")]);
    h.run((p) => p.playVideo(0));
    h.load();
    // The element counts a frame shown every `interval` ms; the page renders a frame every 16.
    let interval = 40;
    const shown = (at: number) => Math.floor(at / interval);
    Object.defineProperty(h.live.el, "getVideoPlaybackQuality", { value: () => ({ totalVideoFrames: shown(Date.now()) }) });
    // Past the start, whose first tick shows its time at once.
    h.advance(500);
    const writes: number[] = [];
    (h.inputs.onTimeUpdateDOM as Mock).mockImplementation(() => writes.push(Date.now()));
    h.advance(2000);
    expect(writes.length).toBeGreaterThanOrEqual(15);
    for (const at of writes) expect(shown(at)).toBe(shown(at - 16));
    interval = 16;
    writes.length = 0;
    h.advance(1000);
    expect(writes.length).toBeGreaterThanOrEqual(10);
  });

  it("stops a loop on a cue too short to be heard", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 1, trimEnd: 1.03 })], { loopMode: "single" });
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 1.05;
    h.advance(100);
    expect(h.player.playingIndex).toBe(-1);
    expect(h.live.srcs).toHaveLength(1);
  });

  it("stops loop playlist after a whole pass in which no cue played", () => {
    const h = startPlayer([cue("a.mp4"), cue("b.mp4"), cue("c.mp4")], { loopMode: "playlist" });
    h.live.refusePlay = true;
    h.run((p) => p.playVideo(1));
    for (let i = 0; i < 5; i++) h.run(() => h.live.fire("error"));
    expect(h.player.playingIndex).toBe(-1);
    expect(h.live.srcs).toHaveLength(3);
  });

  it("ends a cue whose outputs went silent near its end (watchdog)", () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run(() => h.shell.deliver("output-time-sync", { label: "output-1", time: 9.7, duration: 10, paused: false }));
    h.run(() => h.live.el.pause());
    h.advance(4_000);
    expect(h.player.playingIndex).toBe(0);
    h.advance(2_000);
    expect(h.player.playingIndex).toBe(-1);
    expect(h.events("stop-video").length).toBeGreaterThan(0);
  });
});

describe("the held end (the element ended, its last second still to be heard)", () => {
  /** A cue of 10 s from 2 s, whose element reports its end while 1.1 s are still to be heard. */
  function heldEnd(outputs = 0) {
    const h = startPlayer([cue("a.mp4", { trimStart: 2 }), cue("b.mp4")], { outputs });
    h.live.duration = 10;
    h.run((p) => p.playVideo(0));
    h.load();
    h.advance(6_900);
    h.live.time = 10;
    h.run(() => h.live.finish());
    expect(h.player.playingIndex).toBe(0);
    return h;
  }

  it("Space neither replays the file from 0 nor stops the end", () => {
    const h = heldEnd();
    const plays = h.live.plays;
    h.run((p) => p.togglePlayPause());
    expect(h.live.plays).toBe(plays);
    expect(h.live.time).toBe(10);
    h.advance(1_200);
    expect(h.player.playingIndex).toBe(-1);
  });

  it.each([0, 2])("a seek plays on from the target, with %s outputs", (outputs) => {
    const h = heldEnd(outputs);
    h.run((p) => p.seekTo(5));
    if (outputs) {
      h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
      h.run(() => h.shell.deliver("output-seeked", { label: "output-2" }));
      h.advance(START_LEAD_MS);
    }
    expect(h.live.time).toBe(5);
    expect(h.live.el.paused).toBe(false);
    h.advance(1_500);
    expect(h.player.playingIndex).toBe(0);
  });

  it("a restart starts the cue again at its trim start", () => {
    const h = heldEnd();
    h.run((p) => p.playVideo(0));
    h.load();
    expect(h.live.time).toBe(2);
    expect(h.live.el.paused).toBe(false);
    h.advance(1_500);
    expect(h.player.playingIndex).toBe(0);
  });
});

describe("a stale seek barrier acts on nothing", () => {
  function seekedWithOutputs() {
    const h = startPlayer([cue("a.mp4"), cue("b.mp4", { trimStart: 3 })], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.seekTo(4));
    return h;
  }

  it("GO on the next cue: its element is not played before its first frame and its seek to the trim start", () => {
    const h = seekedWithOutputs();
    h.run((p) => p.playVideo(1));
    const plays = h.live.plays;
    h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
    h.advance(2_500);
    expect(h.live.plays).toBe(plays);
    expect(h.events("resume-video")).toEqual([]);
    h.load();
    expect(h.live.time).toBe(3);
    expect(h.live.el.paused).toBe(false);
  });

  it("a stop: no resume-video, no play", () => {
    const h = seekedWithOutputs();
    h.run((p) => p.stop());
    const plays = h.live.plays;
    h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
    h.advance(2_500);
    expect(h.live.plays).toBe(plays);
    expect(h.events("resume-video")).toEqual([]);
  });
});

describe("fades", () => {
  it("fades to black and ends the cue once complete, muted before the level returns", () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.fadeVolume(1, 0, 0, 1, 0.8376, true));
    expect(h.fades().at(-1)).toEqual({ outputLabel: "all", targetOpacity: 1, durationMs: 838 });
    expect(h.events("start-audio-fade")).toEqual([{ targetVolume: 0, durationMs: 837.6 }]);
    expect(h.overlay.animateOverlay).toHaveBeenLastCalledWith(0, 1, 837.6);
    h.run((p) => p.handleVideoEnd());
    expect(h.player.playingIndex).toBe(0);
    h.advance(900);
    expect(h.live.el.muted).toBe(true);
    expect(h.events("set-muted")).toEqual([{ muted: true }]);
    expect(h.player.playingIndex).toBe(-1);
  });

  it("completes a fade started while paused", () => {
    const h = startPlayer([cue("a.mp4")]);
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => p.togglePlayPause());
    expect(h.player.isPaused).toBe(true);
    h.run((p) => p.fadeVolume(1, 0, 0, 1, 1, true));
    h.advance(1_100);
    expect(h.player.playingIndex).toBe(-1);
  });

  it("resumes inside the fade-in zone by fading in over the rest of it", () => {
    const h = startPlayer([cue("a.mp4", { fadeIn: 2 })], { outputs: 1 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.advance(2_100);
    h.run((p) => p.togglePlayPause());
    h.live.time = 0.5;
    h.run((p) => p.seekTo(0.5));
    h.run((p) => p.togglePlayPause());
    expect(h.fades().at(-1)).toEqual({ outputLabel: "all", targetOpacity: 0, durationMs: 1500 });
    expect(h.events("start-audio-fade").slice(-2)).toEqual([
      { targetVolume: 0, durationMs: 0 },
      { targetVolume: 1, durationMs: 1500 },
    ]);
  });

  it.each([
    ["a stop", (h: ReturnType<typeof startPlayer>) => h.run((p) => p.stop())],
    ["a seek", (h: ReturnType<typeof startPlayer>) => h.run((p) => p.seekTo(4))],
    ["a cue start", (h: ReturnType<typeof startPlayer>) => h.run((p) => p.playVideo(1))],
    ["a cancelled fade", (h: ReturnType<typeof startPlayer>) => h.run((p) => p.cancelFade(false))],
  ])("cancels a waiting fade-marker end by %s", (_, act) => {
    const h = startPlayer([cue("a.mp4"), cue("b.mp4")], { loopMode: "single" });
    h.run((p) => p.playVideo(0));
    h.load();
    h.run((p) => {
      p.fadeVolume(1, 0, 0, 1, 1, false);
      p.scheduleVideoEnd(1000);
    });
    act(h);
    const before = h.live.srcs.length;
    h.advance(1_500);
    expect(h.live.srcs).toHaveLength(before);
  });
});

describe("a hold of the LIVE element (taking back its lead over the outputs)", () => {
  const holding = () => {
    const h = startPlayer([cue("a.mp4")], { outputs: 2 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.live.time = 5;
    h.run((p) => p.holdLive(200));
    expect(h.live.el.paused).toBe(true);
    expect(h.player.isPaused).toBe(false);
    return h;
  };

  it("pauses the picture for the hold alone: the cue plays on, the outputs hear nothing of it", () => {
    const h = holding();
    const sent = h.sent.length;
    h.advance(150);
    expect(h.live.el.paused).toBe(true);
    h.advance(50);
    expect(h.live.el.paused).toBe(false);
    expect(h.live.time).toBe(5);
    expect(h.player.isPaused).toBe(false);
    expect(h.sent).toHaveLength(sent);
  });

  it("Space during it pauses the cue, and the hold's end plays nothing", () => {
    const h = holding();
    h.run((p) => p.togglePlayPause());
    expect(h.player.isPaused).toBe(true);
    expect(h.events("pause-video")).toHaveLength(1);
    expect(h.events("resume-video")).toEqual([]);
    h.advance(500);
    expect(h.live.el.paused).toBe(true);
  });

  it.each([
    ["a seek plays on from the target, after the outputs' answers", (h: ReturnType<typeof startPlayer>) => {
      h.run((p) => p.seekTo(8));
      h.run(() => h.shell.deliver("output-seeked", { label: "output-1" }));
      h.run(() => h.shell.deliver("output-seeked", { label: "output-2" }));
      h.advance(START_LEAD_MS);
      return false;
    }],
    ["a stop leaves it stopped", (h: ReturnType<typeof startPlayer>) => {
      h.run((p) => p.stop());
      h.advance(500);
      return true;
    }],
  ])("%s", (_, act) => {
    const h = holding();
    const paused = act(h);
    expect(h.live.el.paused).toBe(paused);
    expect(h.player.isPaused).toBe(paused);
    if (!paused) expect(h.live.time).toBe(8);
  });
});

describe("the selected cue, prerolled beside the LIVE element", () => {
  const playlist = () => [cue("a.mp4", { trimStart: 3 }), cue("b.mp4")];
  const onAir = (h: ReturnType<typeof startPlayer>) => h.inputs.videoRef.current;
  /** The twin's first frame loaded (it then stands at its start). */
  const twinLoaded = (h: ReturnType<typeof startPlayer>) =>
    act(() => {
      Object.defineProperty(h.twin.el, "readyState", { value: 2, configurable: true });
      h.twin.loaded();
    });

  it("waits on the twin at its start; GO on it tells the outputs at once, swaps the two and only plays", () => {
    const h = startPlayer(playlist(), { outputs: 1 });
    // A key passing over a row loads nothing: only the selection that stands is prerolled.
    h.change({ selectedIndex: 1 });
    h.advance(PREROLL_SETTLE_MS - 100);
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_SETTLE_MS - 1);
    expect(h.twin.srcs).toEqual([]);
    h.advance(1);
    expect(h.twin.srcs).toEqual(["http://127.0.0.1:9/media/a.mp4"]);
    twinLoaded(h);
    expect(h.twin.time).toBe(3);
    expect(h.twin.el.paused).toBe(true);

    // The outputs hear of it before the render that starts the LIVE element, and once.
    let beforeRender = { told: 0, twinPlays: false };
    h.run((p) => {
      p.playVideo(0);
      beforeRender = { told: h.events("play-video").length, twinPlays: !h.twin.el.paused };
    });
    expect(beforeRender).toEqual({ told: 1, twinPlays: true });
    expect(h.events("play-video")).toHaveLength(1);
    expect(onAir(h)).toBe(h.twin.el);
    expect(h.twin.srcs).toHaveLength(1);
    expect(h.live.el.getAttribute("src")).toBeNull();
    // LIVE plays at once, ahead of the outputs' moment.
    const [{ at }] = h.events("play-video") as { at: number }[];
    expect(Date.now()).toBeLessThan(at);
    expect(h.twin.el.paused).toBe(false);
    expect(h.twin.time).toBe(3);
    expect(h.player.isPaused).toBe(false);
  });

  it.each([0, 1])("with %i outputs, GO plays the twin in its own task, before the render swaps it in; its sound is timed from that play", (outputs) => {
    const h = startPlayer(playlist(), { outputs });
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_SETTLE_MS);
    twinLoaded(h);
    let beforeRender = { playing: false, onAir: false };
    h.run((p) => {
      p.playVideo(0);
      beforeRender = { playing: !h.twin.el.paused, onAir: onAir(h) === h.twin.el };
    });
    expect(beforeRender).toEqual({ playing: true, onAir: false });
    h.twin.time = 6;
    h.advance(1000);
    expect(h.player.liveTime()).toBeCloseTo(4, 1);
    // A browser reports that play after the start has begun listening: it is the same play.
    act(() => h.twin.fire("play"));
    expect(h.player.liveTime()).toBeCloseTo(4, 1);
    h.advance(500);
    expect(h.player.liveTime()).toBeCloseTo(4.5, 1);
  });

  it("from GO until its start runs, the time is the new start's, not the cue before's nor the twin's own", () => {
    const h = startPlayer(playlist());
    h.run((p) => p.playVideo(1));
    h.load();
    h.live.time = 40;
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_QUIET_MS);
    twinLoaded(h);
    let beforeStart = { time: -1, twin: -1 };
    h.run((p) => {
      p.playVideo(0);
      // Wrapped for the chain, the twin's own time runs a second ahead of its sound once it plays.
      h.twin.time = 4.07;
      beforeStart = { time: p.liveTime(), twin: h.twin.time };
    });
    expect(beforeStart).toEqual({ time: 3, twin: 4.07 });
    h.advance(500);
    expect(h.player.liveTime()).toBeCloseTo(3.5, 1);
  });

  it("a start no key asked for, rendered after the twin reported playing, counts as heard: loop single goes on", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 1 })], { loopMode: "single" });
    h.change({ selectedIndex: 0 });
    h.run((p) => p.playVideo(0));
    h.load();
    h.advance(PREROLL_QUIET_MS);
    twinLoaded(h);
    // The end restarts the cue on the twin, which reports play and playing before the render.
    h.run((p) => p.handleVideoEnd());
    expect(onAir(h)).toBe(h.twin.el);
    expect(h.twin.el.paused).toBe(false);
    h.run((p) => p.handleVideoEnd());
    expect(h.player.playingIndex).toBe(0);
    // Started again, loaded on the element now LIVE (its twin has not prerolled yet).
    expect(h.twin.srcs).toHaveLength(2);
  });

  it("GO while the twin still loads, or with a fade-in, starts right: loaded, positioned, faded in from silence", () => {
    const h = startPlayer([cue("a.mp4", { trimStart: 3, fadeIn: 2 })], { outputs: 1 });
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_SETTLE_MS);
    // Not loaded yet: the start loads on the LIVE element as it would without a twin.
    h.run((p) => p.playVideo(0));
    expect(onAir(h)).toBe(h.live.el);
    expect(h.live.srcs).toEqual(["http://127.0.0.1:9/media/a.mp4"]);
    h.run((p) => p.stop());
    twinLoaded(h);
    h.run((p) => p.playVideo(0));
    expect(onAir(h)).toBe(h.twin.el);
    expect(h.twin.time).toBe(3);
    expect(h.overlay.animateOverlay).toHaveBeenLastCalledWith(1, 0, 2000);
    h.advance(2100);
    expect(h.ctx.chain.fade.value).toBe(1);
  });

  it("GO on another cue loads it on the LIVE element and leaves the twin as it is", () => {
    const h = startPlayer(playlist());
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_SETTLE_MS);
    h.run((p) => p.playVideo(1));
    expect(onAir(h)).toBe(h.live.el);
    expect(h.live.srcs).toEqual(["http://127.0.0.1:9/media/b.mp4"]);
    expect(h.twin.el.getAttribute("src")).toBe("http://127.0.0.1:9/media/a.mp4");
  });

  it("after GO took it, the new twin prerolls the selection once the start is left alone; a trim change prerolls again", () => {
    const h = startPlayer(playlist());
    h.change({ selectedIndex: 0 });
    h.advance(PREROLL_SETTLE_MS);
    twinLoaded(h);
    h.run((p) => p.playVideo(0));
    // The element that left LIVE is the twin now.
    expect(h.player.standbyRef.current).toBe(h.live.el);
    h.advance(PREROLL_QUIET_MS - 100);
    expect(h.live.srcs).toEqual([]);
    h.advance(100);
    expect(h.live.srcs).toEqual(["http://127.0.0.1:9/media/a.mp4"]);
    h.change({ playlist: [{ ...h.inputs.playlist[0], trimStart: 8 }, h.inputs.playlist[1]] });
    h.advance(PREROLL_SETTLE_MS);
    expect(h.live.srcs).toHaveLength(2);
    act(() => h.live.loaded());
    expect(h.live.time).toBe(8);
  });
});
