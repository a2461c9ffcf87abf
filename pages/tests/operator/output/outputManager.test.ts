import { makeMonitor } from "../../../src/shared/fakeShell";
import { CUES, harness, playLive, type Harness } from "./harness";
import { PREROLL_QUIET_MS, PREROLL_SETTLE_MS } from "../../../src/operator/output/preroll";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function openBoth(h: Harness): Promise<void> {
  await h.manager.openOutput();
  await h.flush();
  h.shell.emitted = [];
}

describe("openOutput", () => {
  it("with one monitor shows the message box and opens nothing", async () => {
    const h = harness({ monitors: 1, selected: [] });
    await h.manager.openOutput();
    expect(h.shell.dialogs).toEqual([
      { kind: "message", text: "Output requires a second display.", options: { title: "Single monitor", kind: "info" } },
    ]);
    expect(h.shell.openWindows.size).toBe(0);
  });

  it("opens the first other monitor when nothing is selected, under its black overlay", async () => {
    const h = harness({ monitors: 2, selected: [] });
    await h.manager.openOutput();
    await h.flush();
    expect([...h.shell.openWindows.keys()]).toEqual(["output-1"]);
    expect(h.shell.callsOf("create_fade_overlay")).toEqual([
      { outputLabel: "output-1", x: 1920, y: 0, width: 1920, height: 1080 },
    ]);
    expect(h.view.open).toBe(true);
    expect(h.inputs.outputWindowRef.current?.getOutputCount()).toBe(1);
    expect(h.shell.windowCalls.at(-1)).toEqual({ op: "setFocus", label: "main", args: undefined });
  });

  it("leaves out the monitor that the operator window was moved onto", async () => {
    const h = harness({ selected: [1, 2] });
    h.shell.windowMonitor.set("main", 2);
    await h.manager.openOutput();
    expect([...h.shell.openWindows.keys()]).toEqual(["output-1"]);

    const only = harness({ selected: [1] });
    only.shell.windowMonitor.set("main", 1);
    await only.manager.openOutput();
    expect(only.shell.openWindows.size).toBe(0);
    expect(only.shell.dialogs.map((d) => d.text)).toEqual(["Output requires a second display."]);
  });

  it("runs after an earlier operation has finished", async () => {
    const h = harness();
    const first = h.manager.openOutput();
    const second = h.manager.closeOutput();
    await first;
    expect(h.shell.openWindows.size).toBe(2);
    await second;
    expect(h.shell.openWindows.size).toBe(0);
    expect(h.view.open).toBe(false);
    expect(h.inputs.outputWindowRef.current).toBeNull();
  });
});

describe("OutputBus", () => {
  it("sends set-muted before each play-video, with exactly one output heard", async () => {
    const h = harness();
    await openBoth(h);
    localStorage.setItem("vantor.audioSink", JSON.stringify({ id: "dev-7", label: "Desk" }));
    h.inputs.outputWindowRef.current!.emit("play-video", { src: CUES[1].src, trimStart: 0, fadeInDuration: 0, gainDb: 0 });
    localStorage.clear();
    expect(h.sends()).toEqual([
      ["output-1", "set-muted"],
      ["output-1", "play-video"],
      ["output-2", "set-muted"],
      ["output-2", "play-video"],
    ]);
    const plays = ["output-1", "output-2"].map((l) => h.payloads(l, "play-video")[0]);
    expect(plays.map((p) => p.muted)).toEqual([false, true]);
    expect(plays[0]).toMatchObject({ masterGain: 0.7, audioSink: "dev-7", src: CUES[1].src });
    expect(h.payloads("output-2", "set-muted")).toEqual([{ muted: true }]);

    h.inputs.outputWindowRef.current!.emit("pause-video", {});
    expect(h.sends().slice(4)).toEqual([
      ["output-1", "pause-video"],
      ["output-2", "pause-video"],
    ]);
  });
});

describe("removing and losing outputs", () => {
  it("hands the sound over before closing the heard output, 150 ms later", async () => {
    const h = harness();
    await openBoth(h);
    h.manager.promoteAudioSource();
    h.shell.emitted = [];
    const removal = h.manager.toggleMonitorOutput(1);
    await h.flush();
    expect(h.sends()).toEqual([
      ["output-1", "set-muted"],
      ["output-2", "set-muted"],
      ["output-2", "set-muted"],
    ]);
    expect(h.payloads("output-2", "set-muted")).toEqual([{ muted: true }, { muted: false }]);
    await h.flush(149);
    expect(h.shell.openWindows.has("output-1")).toBe(true);
    await h.flush(1);
    await removal;
    expect(h.shell.openWindows.has("output-1")).toBe(false);
    expect(h.shell.callsOf("destroy_fade_overlay")).toEqual([{ outputLabel: "output-1" }]);
    expect(h.manager.audioOwner).toBe("output-2");
    expect(h.inputs.outputWindowRef.current?.getOutputCount()).toBe(1);
  });

  it("a window closed by the system: overlay gone, next output heard, told twice 50 ms apart", async () => {
    const h = harness();
    await openBoth(h);
    h.manager.promoteAudioSource();
    h.shell.emitted = [];
    h.shell.openWindows.delete("output-1");
    h.shell.deliver("vantor://destroyed/output-1");
    expect(h.shell.callsOf("destroy_fade_overlay")).toEqual([{ outputLabel: "output-1" }]);
    expect(h.manager.audioOwner).toBe("output-2");
    expect(h.payloads("output-2", "set-muted")).toEqual([{ muted: false }]);
    await h.flush(50);
    expect(h.payloads("output-2", "set-muted")).toEqual([{ muted: false }, { muted: false }]);

    h.shell.deliver("vantor://destroyed/output-2");
    expect(h.view.open).toBe(false);
    expect(h.inputs.outputWindowRef.current).toBeNull();
  });

  it("ignores the destroyed notifications of windows it closed itself", async () => {
    const h = harness();
    await openBoth(h);
    await h.manager.openOutput(); // closes both, opens both again
    await h.flush();
    expect(h.shell.callsOf("destroy_fade_overlay")).toEqual([]);
    expect(h.manager.outputLabels).toEqual(["output-1", "output-2"]);
  });
});

describe("opening while a cue is current", () => {
  it("pauses LIVE, loads both outputs paused on its frame, then starts all together", async () => {
    const h = harness();
    playLive(h, 0, 12);
    const opening = h.manager.openOutput();
    await h.flush();
    expect(h.live.el.paused).toBe(true);
    expect(h.manager.state.syncInProgress).toBe(true);
    h.report("output-ready", { label: "output-2" });
    h.report("output-ready", { label: "output-1" });
    await h.flush();
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "sync-video")).toEqual([
        {
          src: CUES[0].src,
          time: 12,
          paused: true,
          volume: label === "output-1" ? 1 : 0,
          muted: label !== "output-1",
          gainDb: -3,
          masterGain: 0.7,
          audioSink: "",
          start: 0,
        },
      ]);
    }
    expect(h.payloads("output-1", "resume-video")).toEqual([]);
    h.report("sync-ready", { label: "output-1" });
    h.report("sync-ready", { label: "output-2" });
    await opening;
    expect(h.payloads("output-1", "resume-video")).toHaveLength(1);
    expect(h.payloads("output-2", "resume-video")).toHaveLength(1);
    expect(h.live.el.paused).toBe(false);
    expect(h.live.el.currentTime).toBe(12);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "all", targetOpacity: 0, durationMs: 0 }]);
    expect(h.manager.state.syncInProgress).toBe(false);
    expect(h.manager.audioOwner).toBe("output-1");
  });

  it("brings in the output that loads, after both waits, when the other never does", async () => {
    const h = harness();
    playLive(h, 0, 4);
    const opening = h.manager.openOutput();
    await h.flush();
    h.report("output-ready", { label: "output-1" });
    await h.flush(5000);
    h.report("sync-ready", { label: "output-1" });
    h.report("sync-ready", { label: "output-9" });
    await h.flush(5000);
    await opening;
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual([
      "[syncBarrier] output-ready timeout, continuing with 1/2",
      "[syncBarrier] sync-ready timeout, continuing with 1/2",
    ]);
    expect(h.shell.callsOf("trigger_native_fade")).toHaveLength(1);
    expect(h.payloads("output-1", "resume-video")).toHaveLength(1);
  });

  it("a cue started during the barrier is not synced at the old position", async () => {
    const h = harness();
    playLive(h, 0, 12);
    const opening = h.manager.openOutput();
    await h.flush();
    // The engine starts another cue meanwhile; its play-video reached outputs not yet listening.
    playLive(h, 1, 0.5);
    h.report("output-ready", { label: "output-1" });
    h.report("output-ready", { label: "output-2" });
    await opening;
    expect(h.payloads("output-1", "sync-video")).toEqual([]);
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "play-video")).toEqual([
        expect.objectContaining({ src: CUES[1].src, trimStart: 0.5, fadeInDuration: 0 }),
      ]);
    }
    expect(h.live.el.currentTime).toBe(0.5);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "all", targetOpacity: 0, durationMs: 0 }]);
    expect(h.manager.state.syncInProgress).toBe(false);
  });

  it("a seek made before the outputs hold the cue starts it on them at the new position, playing", async () => {
    const h = harness();
    playLive(h, 0, 12);
    const opening = h.manager.openOutput();
    await h.flush();
    // Both listen: the seek reaches them before the barrier has given them the cue.
    h.report("output-ready", { label: "output-1" });
    h.report("output-ready", { label: "output-2" });
    h.live.el.currentTime = 30;
    h.manager.bus.emit("seek-video", { time: 30 });
    await opening;
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "seek-video")).toHaveLength(1);
      expect(h.payloads(label, "play-video")).toEqual([expect.objectContaining({ src: CUES[0].src, trimStart: 30 })]);
    }
    expect(h.live.el.paused).toBe(false);
    expect(h.manager.state.syncInProgress).toBe(false);
  });
});

describe("a cue that is still loading counts as playing", () => {
  /** The engine has started cue 0 at `at`; the LIVE element is still paused, loading it. */
  function loading(h: Harness, at: number): void {
    h.inputs.playingIndex = 0;
    h.inputs.isPaused = true;
    h.inputs.cueStartingAt = () => at;
    h.live.el.setAttribute("src", CUES[0].src);
  }

  it("an output ready meanwhile is started at the start position, not held on a frame", async () => {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.start();
    h.inputs.currentTime = 14; // still the previous cue's time
    loading(h, 1);
    h.report("output-ready", { label: "output-1" });
    expect(h.payloads("output-1", "sync-video")).toEqual([]);
    expect(h.payloads("output-1", "play-video")).toEqual([
      expect.objectContaining({ src: CUES[0].src, trimStart: 1, fadeInDuration: 5000 }),
    ]);
  });

  it("outputs opened meanwhile are resumed with the LIVE element after the barrier", async () => {
    const h = harness();
    loading(h, 1);
    const opening = h.manager.openOutput();
    await h.flush();
    h.report("output-ready", { label: "output-1" });
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    h.report("sync-ready", { label: "output-1" });
    h.report("sync-ready", { label: "output-2" });
    await opening;
    for (const label of ["output-1", "output-2"]) {
      expect(h.payloads(label, "sync-video")[0]).toMatchObject({ time: 1, paused: true });
      expect(h.payloads(label, "resume-video")).toHaveLength(1);
    }
    expect(h.live.el.paused).toBe(false);
    expect(h.live.el.currentTime).toBe(1);
  });

  it("a paused cue stays paused: outputs are held on its frame", async () => {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.start();
    playLive(h, 0, 6);
    h.live.el.pause();
    h.inputs.isPaused = true;
    h.report("output-ready", { label: "output-1" });
    expect(h.payloads("output-1", "play-video")).toEqual([]);
    expect(h.payloads("output-1", "sync-video")[0]).toMatchObject({ time: 6, paused: true });
  });
});

describe("joining and catching up", () => {
  /** Two outputs play; output-2 is added, reports ready and is sought ahead of the owner at 20.2 s. */
  async function joining() {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.start();
    playLive(h, 0, 20);
    const owner = (time: number) => h.report("output-time-sync", { label: "output-1", time, shownTime: time, duration: 60, paused: false });
    owner(20);
    h.manager.promoteAudioSource();
    h.shell.emitted = [];
    const adding = h.manager.toggleMonitorOutput(2);
    await h.flush();
    expect(h.live.el.paused).toBe(false);
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    expect(h.sends().filter(([l]) => l === "output-2").map(([, e]) => e)).toEqual(["set-muted", "sync-video"]);
    expect(h.payloads("output-2", "sync-video")[0]).toMatchObject({ time: 20, paused: false, muted: true });
    await h.flush(200);
    owner(20.2);
    h.report("sync-ready", { label: "output-2", start: 0 });
    await h.flush();
    const [seek] = h.payloads("output-2", "seek-video");
    expect(seek.time as number).toBeCloseTo(20.6, 5); // the owner's time and the lead
    h.report("output-seeked", { label: "output-2", time: 20.6, start: 0 });
    // Reports made before a correction settled are not judged: only the three after it.
    const joiner = (time: number, frameInterval = 0.04) =>
      h.report("output-time-sync", { label: "output-2", time, shownTime: time, frameInterval, duration: 60, paused: false });
    const both = async (ownerAt: number, ahead: number) => {
      for (let i = 0; i < 3; i++) {
        owner(ownerAt + i * 0.25);
        joiner(ownerAt + i * 0.25 + ahead);
        await h.flush(250);
      }
    };
    joiner(20.7);
    await h.flush(500);
    const revealed = () => h.shell.callsOf("trigger_native_fade");
    return { h, adding, both, revealed };
  }

  it("an added monitor is sought a little ahead of the owner, held back into step, and only then revealed", async () => {
    const { h, adding, both, revealed } = await joining();
    // What the reports tell right after the seek can run a frame ahead of the screen: the hold
    // keeps one back.
    await both(20.7, 0.25);
    expect(h.payloads("output-2", "hold-video")).toEqual([{ ms: 210 }]);
    expect(revealed()).toEqual([]);
    // After the hold, 30 ms ahead: more than half a frame, held for it.
    await h.flush(210 + 500);
    await both(22, 0.03);
    expect(h.payloads("output-2", "hold-video")).toEqual([{ ms: 210 }, { ms: 30 }]);
    expect(revealed()).toEqual([]);
    await h.flush(30 + 500);
    await both(23.5, -0.015);
    await adding;
    expect(h.payloads("output-2", "seek-video")).toHaveLength(1);
    expect(revealed()).toEqual([{ outputLabel: "output-2", targetOpacity: 0, durationMs: 200 }]);
    expect(h.payloads("output-1", "sync-video")).toEqual([]);
  });

  it("an added monitor behind after a hold is sought ahead again; a little ahead after a seek, held the least", async () => {
    const { h, adding, both, revealed } = await joining();
    await both(20.7, 0.25);
    await h.flush(210 + 500);
    await both(22, -0.03);
    expect(h.payloads("output-2", "seek-video")).toHaveLength(2);
    h.report("output-seeked", { label: "output-2", time: 23.2, start: 0 });
    await h.flush(500);
    // Less than a frame ahead, by reports that can run a frame ahead of the screen: the shortest
    // hold, and the reports after it tell where it stands.
    await both(23.5, 0.02);
    expect(h.payloads("output-2", "hold-video")).toEqual([{ ms: 210 }, { ms: 1 }]);
    expect(revealed()).toEqual([]);
    await h.flush(1 + 500);
    await both(25, 0.01);
    await adding;
    expect(revealed()).toEqual([{ outputLabel: "output-2", targetOpacity: 0, durationMs: 200 }]);
  });

  it("an output whose page answers nothing, not even its re-sync, is opened anew and joins the playing cue", async () => {
    const h = harness({ selected: [1, 2] });
    await openBoth(h);
    h.manager.start();
    playLive(h, 0, 20);
    h.report("output-heartbeat", { label: "output-2" });
    h.shell.windowCalls = [];
    // output-2's page hangs: only output-1 is heard from.
    for (let s = 0; s < 6; s++) {
      h.report("output-heartbeat", { label: "output-1" });
      await h.flush(1000);
    }
    expect(h.payloads("output-2", "sync-video")).toHaveLength(1); // the re-sync
    expect(h.shell.windowCalls.filter((c) => c.label === "output-2")).toEqual([]);
    for (let s = 0; s < 7; s++) {
      h.report("output-heartbeat", { label: "output-1" });
      await h.flush(1000);
    }
    expect(h.shell.windowCalls.filter((c) => c.label === "output-2").map((c) => c.op)).toEqual(["close", "create"]);
    expect(h.view.open).toBe(true);
    // The new page joins the cue where LIVE plays it, hidden until it is in step.
    h.shell.emitted = [];
    h.live.el.currentTime = 33;
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    expect(h.payloads("output-2", "sync-video")).toEqual([expect.objectContaining({ time: 33, paused: false })]);
    expect(h.payloads("output-1", "sync-video")).toEqual([]);
  });

  it("an output that reloads mid-cue comes back at the current position with the rest of the fade-in", async () => {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.start();
    h.manager.setOutputFitMode(1, "cover");
    h.inputs.playbackRate = 1.25;
    playLive(h, 0, 3);
    h.shell.emitted = [];
    h.report("output-ready", { label: "output-1" });
    expect(h.sends().map(([, e]) => e)).toEqual(["play-video", "set-playback-rate", "set-fit-mode", "set-muted"]);
    expect(h.payloads("output-1", "play-video")[0]).toEqual({
      src: CUES[0].src,
      trimStart: 3,
      fadeInDuration: 3000,
      muted: false,
      gainDb: -3,
      masterGain: 0.7,
      audioSink: "",
      start: 0,
    });
    h.report("output-ready", { label: "output-7" });
    expect(h.sends()).toHaveLength(4);
  });

  it("an output joining a playing cue starts where the LIVE sound is, not at its element's time", async () => {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.start();
    playLive(h, 0, 4.07);
    h.inputs.liveTime = () => 3; // the element runs ahead of its sound through the chain
    h.report("output-ready", { label: "output-1" });
    expect(h.payloads("output-1", "play-video")[0]).toMatchObject({ trimStart: 3, fadeInDuration: 3000 });
  });

  it("stores display modes per monitor and sends them to an open output", async () => {
    const h = harness({ selected: [1] });
    await openBoth(h);
    h.manager.setOutputFitMode(2, "fill");
    h.manager.setOutputFitMode(1, "contain");
    expect([...h.view.fitModes]).toEqual([[2, "fill"]]);
    expect(h.sends()).toEqual([["output-1", "set-fit-mode"]]);
    expect(h.payloads("output-1", "set-fit-mode")).toEqual([{ mode: "contain" }]);
  });
});

describe("adoption after the operator page is rebuilt", () => {
  it("adopts the output windows still open, with one black overlay each, and reloads them", async () => {
    const first = harness();
    await openBoth(first);
    // A new manager on the same shell: the page was recovered or reloaded.
    const h = harness();
    h.shell.openWindows = first.shell.openWindows;
    h.shell.monitors.push(makeMonitor(5120, 0));
    const stop = h.manager.start();
    await h.flush();
    expect(h.manager.outputLabels).toEqual(["output-1", "output-2"]);
    expect(h.view.open).toBe(true);
    expect(h.shell.calls.map((c) => c.command).slice(0, 3)).toEqual([
      "destroy_all_fade_overlays",
      "create_fade_overlay",
      "create_fade_overlay",
    ]);
    expect(h.shell.callsOf("trigger_native_fade")).toEqual([{ outputLabel: "all", targetOpacity: 1, durationMs: 0 }]);
    await h.flush(100);
    expect(h.sends()).toEqual([
      ["output-1", "force-reload"],
      ["output-2", "force-reload"],
    ]);
    stop();
    h.manager.start(); // a second start (strict mode) adopts nothing twice
    await h.flush(100);
    expect(h.shell.callsOf("create_fade_overlay")).toHaveLength(2);

    await h.manager.openOutput();
    expect(h.shell.windowCalls.filter((c) => c.op === "close").map((c) => c.label)).toEqual(["output-1", "output-2"]);
    expect([...h.shell.openWindows.keys()]).toEqual(["output-1", "output-2"]);
  });

  it("clears orphaned overlays when no output window survived", async () => {
    const h = harness();
    h.manager.start();
    await h.flush();
    expect(h.shell.callsOf("destroy_all_fade_overlays")).toHaveLength(1);
    expect(h.view.open).toBe(false);
  });
});

describe("closing the operator window", () => {
  it("holds a dirty close for the dialog; a clean close destroys the outputs, then main", async () => {
    const h = harness();
    await openBoth(h);
    h.manager.start();
    await h.flush();
    h.inputs.isDirty = true;
    expect(h.shell.requestClose()).toBe(true);
    expect(h.view.closeDialog).toBe(true);

    h.inputs.exportProject = async () => false;
    await h.manager.closeDialog.onSave();
    expect(h.view.closeDialog).toBe(true);

    await h.manager.closeDialog.onDiscard();
    expect(h.shell.callsOf("clear_app_state")).toHaveLength(1);
    expect(h.shell.windowCalls.filter((c) => c.op === "destroy").map((c) => c.label)).toEqual([
      "output-1",
      "output-2",
      "main",
    ]);
  });
});

describe("the selected cue, prerolled on every output", () => {
  /** Both outputs open and listening (their pages reported ready), with no cue playing. */
  async function listening(): Promise<Harness> {
    const h = harness();
    h.manager.start();
    await openBoth(h);
    h.report("output-ready", { label: "output-1" });
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    h.shell.emitted = [];
    return h;
  }
  const prerolls = (h: Harness) => h.shell.emitted.filter((e) => e.event === "preroll-video").map((e) => [e.label, e.payload]);
  const select = async (h: Harness, index: number) => {
    h.inputs.selectedIndex = index;
    h.manager.prerollSelected();
    await h.flush(PREROLL_SETTLE_MS);
  };
  const A = { src: CUES[0].src, trimStart: 1 };

  it("is sent once to each listening output, and again when the selection or its trims change", async () => {
    const h = await listening();
    // A row passed over is not prerolled.
    h.inputs.selectedIndex = 1;
    h.manager.prerollSelected();
    await h.flush(PREROLL_SETTLE_MS - 1);
    await select(h, 0);
    expect(prerolls(h)).toEqual([["output-1", A], ["output-2", A]]);
    await select(h, 0);
    expect(prerolls(h)).toHaveLength(2);
    h.inputs.playlist = [{ ...CUES[0], trimStart: 4 }, CUES[1]];
    await select(h, 0);
    expect(prerolls(h).slice(2)).toEqual([["output-1", { ...A, trimStart: 4 }], ["output-2", { ...A, trimStart: 4 }]]);
    await select(h, -1);
    expect(prerolls(h).slice(4)).toEqual([["output-1", { src: "", trimStart: 0 }], ["output-2", { src: "", trimStart: 0 }]]);
  });

  it("waits for an output's page, and follows it through a reload", async () => {
    const h = harness();
    h.manager.start();
    await openBoth(h);
    await select(h, 0);
    expect(prerolls(h)).toEqual([]);
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    expect(prerolls(h)).toEqual([["output-2", A]]);
    h.report("output-ready", { label: "output-2" });
    await h.flush();
    expect(prerolls(h)).toEqual([["output-2", A], ["output-2", A]]);
  });

  it("a start of the held cue uses it up: it is prerolled again once the start is left alone", async () => {
    const h = await listening();
    await select(h, 0);
    h.shell.emitted = [];
    h.inputs.outputWindowRef.current!.emit("play-video", { src: A.src, trimStart: 1, fadeInDuration: 0, gainDb: 0 });
    await h.flush(PREROLL_QUIET_MS - 1);
    expect(prerolls(h)).toEqual([]);
    await h.flush(1);
    expect(prerolls(h)).toEqual([["output-1", A], ["output-2", A]]);
  });

  it("a start of another cue leaves what the outputs hold", async () => {
    const h = await listening();
    await select(h, 0);
    h.shell.emitted = [];
    // The same file from another position is another cue.
    h.inputs.outputWindowRef.current!.emit("play-video", { src: A.src, trimStart: 7, fadeInDuration: 0, gainDb: 0 });
    await h.flush(PREROLL_QUIET_MS);
    expect(prerolls(h)).toEqual([]);
  });
});
