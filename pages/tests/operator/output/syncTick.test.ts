import { shownFrameOf } from "../../../src/shared/shownFrame";
import { createSyncState, type SyncContext } from "../../../src/operator/output/syncContext";
import { syncTick } from "../../../src/operator/output/syncTick";
import { beginStart } from "../../../src/operator/output/startIdentity";
import { driveMedia, type MediaDriver } from "../../output/fakeMedia";

interface TickHarness {
  ctx: SyncContext;
  sent: [string, string, unknown][];
  resynced: string[];
  reopened: string[];
  /** LIVE's holds asked of the player (ms). */
  holds: number[];
  live: MediaDriver;
  clock: { now: number };
  /** The LIVE element feeds the audio chain (as it does on WebKitGTK). */
  feeds: { chain: boolean };
  report(label: string, time: number, agoMs?: number, frameInterval?: number): void;
  tick(): void;
}

/** Owner output-1; followers output-2 and output-3; LIVE playing with a source. */
function tickHarness(): TickHarness {
  const clock = { now: 100_000 };
  const el = document.createElement("video");
  const live = driveMedia(el);
  el.setAttribute("src", "http://127.0.0.1:9/media?path=a.mp4");
  const sent: [string, string, unknown][] = [];
  const resynced: string[] = [];
  const reopened: string[] = [];
  const holds: number[] = [];
  const feeds = { chain: true };
  const state = createSyncState();
  const ctx: SyncContext = {
    state,
    now: () => clock.now,
    labels: () => ["output-1", "output-2", "output-3"],
    owner: () => "output-1",
    ensureOwner: () => {},
    currentCue: () => ({ id: "a", src: "x", trimStart: 0 }),
    isPaused: () => false,
    engineTime: () => 0,
    startingAt: () => null,
    speed: () => 1,
    masterVolume: () => 1,
    audioSink: () => "",
    fitMode: () => undefined,
    liveElement: () => el,
    liveHeardTime: () => el.currentTime,
    liveShownTime: () => shownFrameOf(el).time(),
    liveFrameInterval: () => shownFrameOf(el).frameInterval(),
    liveFeedsChain: () => feeds.chain,
    holdLive: (ms) => holds.push(ms),
    send: (label, event, payload) => sent.push([label, event, payload]),
    listen: async () => () => {},
    fade: () => {},
  };
  return {
    ctx,
    sent,
    resynced,
    reopened,
    holds,
    live,
    clock,
    feeds,
    report: (label, time, agoMs = 0, frameInterval) =>
      state.timeReports.set(label, { time, arrivedAt: clock.now - agoMs, frameInterval }),
    tick: () => {
      syncTick(ctx, { resync: (label) => resynced.push(label), reopen: (label) => reopened.push(label) });
      clock.now += 1000;
    },
  };
}

describe("syncTick", () => {
  it("never trims an output: one ahead is held, one behind seeked a little ahead, after two ticks of drift", () => {
    const h = tickHarness();
    const round = (second: number, third: number, secondAgoMs = 0) => {
      h.report("output-1", 50);
      h.report("output-2", second, secondAgoMs);
      h.report("output-3", third);
      h.tick();
    };
    round(50.1, 50.07); // first look: nothing yet
    round(50.08, 49.98); // output-3's single jitter spike passed
    expect(h.sent).toEqual([["output-2", "hold-video", { ms: 80 }]]);
    round(50.5, 49.8, 900); // output-2's report predates its hold: not judged
    round(50.5, 49.7);
    expect(h.sent.slice(1)).toEqual([["output-3", "seek-video", { time: 50.4 }]]);
    round(50.5, 50.2);
    expect(h.sent.slice(2)).toEqual([["output-2", "hold-video", { ms: 500 }]]);
    expect(h.sent.some(([, e]) => e === "sync-rate-trim")).toBe(false);
  });

  it("takes drift within a frame interval of the content for none: a 2 fps clip is left alone", () => {
    const h = tickHarness();
    for (const [second, third] of [
      [50.3, 49.6],
      [50.45, 49.55],
      [50.3, 49.6],
    ]) {
      h.report("output-1", 50, 0, 0.5);
      h.report("output-2", second, 0, 0.5);
      h.report("output-3", third, 0, 0.5);
      h.tick();
    }
    expect(h.sent).toEqual([]);
    // What lies beyond a frame is drift: held for the smaller of two ticks' drift beyond the frame.
    for (const second of [50.55, 50.6, 50.7]) {
      h.report("output-1", 50, 0, 0.5);
      h.report("output-2", second, 0, 0.5);
      h.tick();
    }
    expect(h.sent).toEqual([["output-2", "hold-video", { ms: 50 }]]);
  });

  it("leaves alone an output that is being brought in step before its reveal", () => {
    const h = tickHarness();
    h.ctx.state.joining.add("output-2");
    for (let i = 0; i < 3; i++) {
      h.report("output-1", 50);
      h.report("output-2", 50.3);
      h.tick();
    }
    expect(h.sent).toEqual([]);
  });

  it("sends one drift seek every 2 s across all outputs, in the order of first report", () => {
    const h = tickHarness();
    let third = 52;
    const fresh = () => {
      h.report("output-1", 50);
      h.report("output-3", third);
      h.report("output-2", 48);
    };
    h.report("output-3", 0); // output-3 reported first
    fresh();
    h.tick(); // t = 0
    third = 50; // the seek took output-3 back
    fresh();
    h.tick(); // t = 1 s
    fresh();
    h.tick(); // t = 2 s: not strictly more than 2,000 ms
    fresh();
    h.tick(); // t = 3 s
    const seeks = h.sent.filter(([, e]) => e === "seek-video").map(([l, , p]) => [l, (p as { time: number }).time]);
    expect(seeks).toEqual([
      ["output-3", 50],
      ["output-2", 50],
    ]);
    expect(h.sent.filter(([l]) => l === "output-1")).toEqual([]);
  });

  it("corrects nothing while the owner's reports are stale, and puts LIVE back to the plain speed", () => {
    const h = tickHarness();
    h.ctx.state.liveTrimmed = true;
    h.live.el.playbackRate = 0.98;
    h.report("output-1", 50, 1500);
    h.report("output-2", 55);
    h.tick();
    expect(h.sent).toEqual([]);
    expect(h.live.el.playbackRate).toBe(1);
    expect(h.ctx.state.liveTrimmed).toBe(false);
  });

  it("jumps LIVE to the owner's time only at the third seek verdict in a row", () => {
    const h = tickHarness();
    void h.live.el.play();
    const tickWithLiveAt = (liveTime: number) => {
      h.report("output-1", 50);
      h.live.el.currentTime = liveTime;
      h.tick();
    };
    tickWithLiveAt(52);
    tickWithLiveAt(52);
    tickWithLiveAt(50.01); // a small drift breaks the streak
    tickWithLiveAt(52);
    tickWithLiveAt(52);
    expect(h.live.el.currentTime).toBe(52);
    tickWithLiveAt(52);
    expect(h.live.el.currentTime).toBe(50);
    expect(h.ctx.state.liveSeekStreak).toBe(0);
  });

  it("corrects LIVE fed into the chain from two frames off: held ahead, seeked ahead behind, then held in", () => {
    const h = tickHarness();
    void h.live.el.play();
    let owner = 50;
    const tickWithLiveOff = (off: number) => {
      h.report("output-1", owner, 0, 0.04); // 25 fps
      h.live.el.currentTime = owner + off;
      h.tick();
      owner += 1;
    };
    // Its steady lead, and a lag within a frame and a bit, are left alone.
    for (const off of [0.07, 0.07, 0.07, -0.06, -0.06]) tickWithLiveOff(off);
    expect(h.holds).toEqual([]);
    tickWithLiveOff(0.1);
    tickWithLiveOff(0.12);
    expect(h.holds).toEqual([60]); // the smaller drift beyond the frame
    tickWithLiveOff(-0.2); // judged anew after the hold
    tickWithLiveOff(-0.2);
    expect(h.live.el.currentTime).toBeCloseTo(owner - 1 + 0.4, 10);
    // The lead seek landed 30 ms beyond the frame ahead: the hold takes that back too, once.
    for (const off of [0.07, 0.07, 0.07, 0.07]) tickWithLiveOff(off);
    expect(h.holds).toEqual([60, 30]);
    // A new start forgets the drift seen before it: the tick after it is a first look.
    tickWithLiveOff(0.1);
    beginStart(h.ctx.state, "play", []);
    tickWithLiveOff(0.1);
    expect(h.holds).toEqual([60, 30]);
    expect(h.sent).toEqual([]);
    expect(h.live.el.playbackRate).toBe(1);
  });

  it("measures LIVE by its shown picture, so the lead of its currentTime over the picture is no drift", () => {
    const h = tickHarness();
    let frames = 0;
    const live = h.live.el as HTMLVideoElement;
    Object.defineProperty(h.live.el, "videoWidth", { value: 640 });
    Object.defineProperty(h.live.el, "getVideoPlaybackQuality", { value: () => ({ totalVideoFrames: frames }) });
    shownFrameOf(live);
    h.live.el.currentTime = 50;
    h.live.fire("loadedmetadata"); // standing at 50 s
    void h.live.el.play();
    h.live.fire("play");
    h.live.el.currentTime = 51.9; // the element's own time, far ahead of its picture
    frames = 1; // its first frame: the one it stood at
    for (let i = 0; i < 3; i++) {
      h.report("output-1", 50);
      h.tick();
    }
    expect(h.live.el.currentTime).toBe(51.9);
    expect(h.live.el.playbackRate).toBe(1);
    expect(h.ctx.state.liveSeekStreak).toBe(0);
  });

  it("trims LIVE with its pitch kept only while it feeds no chain, and ends its trim once it does", () => {
    const h = tickHarness();
    void h.live.el.play();
    h.feeds.chain = false;
    h.report("output-1", 50);
    h.live.el.currentTime = 49.9;
    h.tick();
    expect(h.live.el.playbackRate).toBeCloseTo(1.02, 10);
    expect(h.live.el.preservesPitch).toBe(true);
    expect(h.ctx.state.liveTrimmed).toBe(true);

    h.feeds.chain = true;
    h.report("output-1", 51);
    h.live.el.currentTime = 50.8;
    h.tick();
    expect(h.live.el.playbackRate).toBe(1);
    expect(h.ctx.state.liveTrimmed).toBe(false);
    h.report("output-1", 52);
    h.live.el.currentTime = 51.8;
    h.tick();
    expect(h.live.el.playbackRate).toBe(1);
  });

  it("re-syncs an output silent for more than 5 s, and opens its window anew when it stays silent after that", () => {
    const h = tickHarness();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    h.ctx.state.heartbeatTimes.set("output-2", h.clock.now);
    h.ctx.state.heartbeatTimes.set("output-3", h.clock.now);
    for (let i = 0; i < 7; i++) h.tick(); // both silent at 6 s
    // output-3 answers its re-sync, and later goes silent again: re-synced again, not reopened.
    h.ctx.state.heartbeatTimes.set("output-3", h.clock.now);
    h.ctx.state.resynced.delete("output-3");
    for (let i = 0; i < 7; i++) h.tick(); // 13 s
    expect(h.resynced).toEqual(["output-2", "output-3", "output-3"]);
    expect(h.reopened).toEqual(["output-2"]);
    // Told in the debug log.
    const lines = warn.mock.calls.map(([line]) => String(line)).filter((l) => l.includes("[Sync]"));
    expect(lines).toEqual([
      expect.stringMatching(/\[Sync\] output-2 silent for 6\.0 s → re-synced$/),
      expect.stringMatching(/\[Sync\] output-3 silent for 6\.0 s → re-synced$/),
      expect.stringMatching(/\[Sync\] output-2 silent for 6\.0 s after its re-sync → window opened anew$/),
      expect.stringMatching(/\[Sync\] output-3 silent for 6\.0 s → re-synced$/),
    ]);
    // The window opened anew is watched from its page's first heartbeat on, not before.
    for (let i = 0; i < 6; i++) h.tick();
    expect(h.reopened.filter((l) => l === "output-2")).toHaveLength(1);
    warn.mockRestore();
  });

  it("forgets the reports of outputs that closed", () => {
    const h = tickHarness();
    h.report("output-9", 3);
    h.tick();
    expect(h.ctx.state.timeReports.has("output-9")).toBe(false);
  });
});
