// Every barrier and wait serves one start: a GO, restart, seek or stop made while it waits ends
// it at once, without undoing the new start or sending it again to an output that has it.
import { waitForLabels } from "../../../src/operator/output/barriers";
import type { SyncContext } from "../../../src/operator/output/syncContext";
import { ownerClock } from "../../../src/operator/output/syncTick";
import { CUES, harness, playLive, type Harness } from "./harness";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ctxOf = (h: Harness) => (h.manager as unknown as { ctx: SyncContext }).ctx;
const bus = (h: Harness) => h.inputs.outputWindowRef.current!;
const settledFlag = (p: Promise<unknown>) => {
  const flag = { settled: false };
  void p.then(() => (flag.settled = true));
  return flag;
};

/** Outputs opening while cue 0 plays at 12 s, both listening and sent their paused sync. */
async function barrierWaitingForSync(h: Harness) {
  h.manager.start();
  playLive(h, 0, 12);
  const opening = settledFlag(h.manager.openOutput());
  await h.flush();
  h.report("output-ready", { label: "output-1" });
  h.report("output-ready", { label: "output-2" });
  await h.flush();
  expect(h.payloads("output-1", "sync-video")).toHaveLength(1);
  return opening;
}

describe("the opening barrier and a new start while it waits", () => {
  it("GO on another cue: the barrier ends at once; no output gets the cue twice, nothing goes back", async () => {
    const h = harness();
    const opening = await barrierWaitingForSync(h);
    playLive(h, 1, 0);
    bus(h).emit("play-video", { src: CUES[1].src, trimStart: 0, fadeInDuration: 0, gainDb: 0 });
    await h.flush();
    expect(opening.settled).toBe(true);
    await h.flush(12_000); // the barrier's waits would have run out by now
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "play-video")).toEqual([expect.objectContaining({ src: CUES[1].src, start: 1 })]);
      expect(h.payloads(label, "sync-video").filter((p) => p.src === CUES[0].src)).toHaveLength(1);
      expect(h.payloads(label, "resume-video")).toEqual([]);
    }
    expect(h.live.el.currentTime).toBe(0);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "all", targetOpacity: 0, durationMs: 0 }]);
    expect(h.manager.state.syncInProgress).toBe(false);
  });

  it("a restart of the same cue is not undone: LIVE is left where the restart put it", async () => {
    const h = harness();
    const opening = await barrierWaitingForSync(h);
    h.live.el.currentTime = 1;
    bus(h).emit("play-video", { src: CUES[0].src, trimStart: 1, fadeInDuration: 5000, gainDb: -3 });
    h.report("sync-ready", { label: "output-1", start: 0 }); // answers of the old start come late
    h.report("sync-ready", { label: "output-2", start: 0 });
    await h.flush();
    expect(opening.settled).toBe(true);
    expect(h.live.el.currentTime).toBe(1);
    expect(h.live.el.paused).toBe(true); // the engine plays it once loaded
    expect(h.payloads("output-1", "resume-video")).toEqual([]);
  });

  it("a seek ends it at the new position, everything playing on from there", async () => {
    const h = harness();
    const opening = await barrierWaitingForSync(h);
    // The engine's seek: LIVE is paused by the barrier, so the outputs are told to stay paused.
    h.live.el.currentTime = 30;
    bus(h).emit("seek-video", { time: 30 });
    bus(h).emit("pause-video", {});
    await h.flush();
    expect(opening.settled).toBe(true);
    expect(h.live.el.currentTime).toBe(30);
    expect(h.live.el.paused).toBe(false);
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "seek-video")).toEqual([{ time: 30, start: 1 }]);
      expect(h.payloads(label, "resume-video")).toHaveLength(1);
      expect(h.payloads(label, "play-video")).toEqual([]);
    }
  });

  it("an output that was not listening when the new cue went out joins it in step, then shows", async () => {
    const h = harness();
    h.manager.start();
    playLive(h, 0, 12);
    const opening = settledFlag(h.manager.openOutput());
    await h.flush();
    h.report("output-ready", { label: "output-1" });
    playLive(h, 1, 0);
    bus(h).emit("play-video", { src: CUES[1].src, trimStart: 0, fadeInDuration: 0, gainDb: 0 });
    await h.flush();
    expect(h.payloads("output-1", "play-video")).toEqual([expect.objectContaining({ src: CUES[1].src, start: 1 })]);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "output-1", targetOpacity: 0, durationMs: 0 }]);
    expect(opening.settled).toBe(false);
    h.shell.emitted = []; // what went to output-2 so far was lost: it did not listen yet
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    expect(h.payloads("output-2", "sync-video")).toEqual([expect.objectContaining({ src: CUES[1].src, paused: false, start: 1 })]);
    h.report("sync-ready", { label: "output-2", start: 1 });
    await h.flush(6000); // the owner never gives a clock: shown when the join's time is up
    expect(opening.settled).toBe(true);
    expect(h.shell.callsOf("trigger_native_fade").at(-1)).toEqual({ outputLabel: "output-2", targetOpacity: 0, durationMs: 200 });
    expect(h.sends().filter(([, e]) => e === "play-video")).toEqual([]);
  });
});

describe("waits and reports for one start", () => {
  it("a wait ignores answers for another start and ends at once when another start begins", async () => {
    const h = harness();
    await h.manager.openOutput();
    const ctx = ctxOf(h);
    const wait = waitForLabels(ctx, "output-seeked", ["output-1", "output-2"], { timeoutMs: 1000, start: 0 });
    await wait.listening;
    let answered: number | null = null;
    void wait.done.then((n) => (answered = n));
    h.report("output-seeked", { label: "output-1", time: 3, start: 0 });
    h.report("output-seeked", { label: "output-2", time: 3, start: 7 });
    await h.flush();
    expect(answered).toBeNull();
    bus(h).emit("stop-video", {});
    await h.flush();
    expect(answered).toBe(1);
  });

  it("a join whose start changes reveals the output at once, without further corrections", async () => {
    const h = harness({ selected: [1] });
    await h.manager.openOutput();
    h.manager.start();
    playLive(h, 0, 20);
    h.report("output-time-sync", { label: "output-1", time: 20, shownTime: 20, duration: 60, paused: false });
    const adding = settledFlag(h.manager.toggleMonitorOutput(2));
    await h.flush();
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    h.report("sync-ready", { label: "output-2", start: 0 });
    await h.flush();
    expect(h.payloads("output-2", "seek-video")).toHaveLength(1);
    bus(h).emit("seek-video", { time: 40 });
    await h.flush();
    expect(adding.settled).toBe(true);
    expect(h.payloads("output-2", "seek-video")).toEqual([expect.anything(), { time: 40, start: 1 }]);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "output-2", targetOpacity: 0, durationMs: 200 }]);
  });

  it("time reports of an earlier start are dropped, and a stuck owner gives no clock", async () => {
    const h = harness();
    await h.manager.openOutput();
    h.manager.start();
    h.manager.promoteAudioSource();
    const ctx = ctxOf(h);
    const owner = (shownTime: number, start?: number) =>
      h.report("output-time-sync", { label: "output-1", time: shownTime + 1, shownTime, duration: 60, paused: false, start });
    bus(h).emit("play-video", { src: CUES[1].src, trimStart: 0, fadeInDuration: 0, gainDb: 0 });
    owner(25.3, 0); // still the cue before
    expect(ownerClock(ctx)).toBeNull();
    owner(0.1, 1);
    expect(ownerClock(ctx)?.time).toBeCloseTo(0.1, 5);
    for (let i = 0; i < 3; i++) {
      await h.flush(250);
      owner(0.2, 1);
    }
    expect(ownerClock(ctx)).toBeNull();
    await h.flush(250);
    owner(0.6, 1); // moving again
    expect(ownerClock(ctx)?.time).toBeCloseTo(0.6, 5);
  });
});

describe("a stopped manager", () => {
  it("removes every listener it added and elects no owner when a window goes", async () => {
    const h = harness();
    const stop = h.manager.start();
    await h.manager.openOutput();
    await h.flush();
    h.manager.promoteAudioSource();
    h.shell.emitted = [];
    stop();
    await h.flush();
    for (const event of ["output-ready", "output-heartbeat", "output-time-sync", "vantor://destroyed/output-1", "vantor://created/output-1"]) {
      expect(h.shell.listenerCount(event)).toBe(0);
    }
    h.shell.openWindows.delete("output-1");
    h.shell.deliver("vantor://destroyed/output-1");
    await h.flush(100);
    expect(h.shell.emitted).toEqual([]);
    expect(h.shell.callsOf("destroy_fade_overlay")).toEqual([]);
  });
});
