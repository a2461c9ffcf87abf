import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { FakeShell } from "../../src/shared/fakeShell";
import { OUTPUT_EVENT_NAMES } from "../../src/shared/outputProtocol";
import { SLEEP_AFTER_MS } from "../../src/shared/contextSleep";
import { startOutputPage, type OutputPage } from "../../src/output/outputPage";
import { asAudioContext, FakeAudioContext } from "./fakeAudio";
import { driveMedia, type MediaDriver } from "./fakeMedia";

const html = readFileSync(resolve(__dirname, "../../public/output.html"), "utf8");

interface Setup {
  shell: FakeShell;
  media: MediaDriver;
  video: HTMLVideoElement;
  /** The second element, which holds the prerolled cue. */
  standby: MediaDriver;
  ctx: FakeAudioContext | null;
  page: OutputPage;
  reloads: number;
  send(event: string, payload?: unknown): void;
  reports(event: string): unknown[];
}

/** Mounts the page's markup and starts its script; `audio` false: no Web Audio. */
async function setup(opts: { audio?: boolean; storage?: Storage; frames?: boolean } = {}): Promise<Setup> {
  document.body.innerHTML = new DOMParser().parseFromString(html, "text/html").body.innerHTML;
  const video = document.getElementById("player") as HTMLVideoElement;
  const media = driveMedia(video);
  const standby = driveMedia(document.getElementById("standby") as HTMLVideoElement);
  // An element that counts its frames, but has counted none and stood nowhere yet.
  if (opts.frames) Object.assign(video, { getVideoPlaybackQuality: () => ({ totalVideoFrames: 0 }) });
  const shell = new FakeShell("output-2");
  const ctx = opts.audio === false ? null : new FakeAudioContext();
  const s: Setup = {
    shell,
    media,
    video,
    standby,
    ctx,
    reloads: 0,
    page: null as unknown as OutputPage,
    send: (event, payload = {}) => shell.deliver(event, payload),
    reports: (event) => shell.emittedTo(null, event),
  };
  s.page = startOutputPage({
    document,
    shell,
    storage: opts.storage ?? sessionStorage,
    reload: () => s.reloads++,
    createAudioContext: () => {
      if (!ctx) throw new Error("no Web Audio");
      return asAudioContext(ctx);
    },
  });
  await s.page.ready;
  return s;
}

const CUE = { src: "http://127.0.0.1:1/media?path=a.mp4", gainDb: 0, masterGain: 1, audioSink: "" };

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("registers every listener, in order, before it reports ready", async () => {
    const shell = new FakeShell("output-1");
    const order: string[] = [];
    const listen = shell.listen.bind(shell);
    let readyWhenComplete = false;
    shell.listen = (async (event: string, handler: (p: unknown) => void) => {
      await Promise.resolve(); // each registration takes a round trip
      order.push(event);
      return listen(event, handler);
    }) as FakeShell["listen"];
    const emit = shell.emit.bind(shell);
    shell.emit = async (event: string, payload?: unknown) => {
      if (event === "output-ready") readyWhenComplete = OUTPUT_EVENT_NAMES.every((n) => shell.listenerCount(n) === 1);
      return emit(event, payload);
    };
    document.body.innerHTML = new DOMParser().parseFromString(html, "text/html").body.innerHTML;
    driveMedia(document.getElementById("player") as HTMLVideoElement);
    await startOutputPage({ document, shell, storage: sessionStorage, reload: () => {} }).ready;

    expect(order).toEqual(OUTPUT_EVENT_NAMES);
    expect(readyWhenComplete).toBe(true);
    expect(shell.emittedTo(null, "output-ready")).toEqual([{ label: "output-1" }]);
  });

  it("hides the hint after 3 s, or at once after a forced reload, which it then forgets", async () => {
    const plain = await setup();
    const hint = document.getElementById("hint")!;
    expect(hint.classList.contains("hidden")).toBe(false);
    vi.advanceTimersByTime(3000);
    expect(hint.classList.contains("hidden")).toBe(true);
    plain.page.stop();

    plain.send("force-reload");
    expect(plain.reloads).toBe(1);
    expect(sessionStorage.getItem("_memoryReload")).toBe("1");

    const reloaded = await setup();
    expect(document.getElementById("hint")!.classList.contains("hidden")).toBe(true);
    expect(sessionStorage.getItem("_memoryReload")).toBeNull();
    const lines = reloaded.reports("output-debug-log").map((p) => (p as { msg: string }).msg);
    expect(lines.some((l) => /^\[\d\d:\d\d:\d\d\] \[Output\] All listeners ready .*isMemoryReload=true\)$/.test(l))).toBe(
      true,
    );
  });

  it("outside the program shows the hint and sends nothing", async () => {
    document.body.innerHTML = new DOMParser().parseFromString(html, "text/html").body.innerHTML;
    driveMedia(document.getElementById("player") as HTMLVideoElement);
    await startOutputPage({ document, shell: null, storage: sessionStorage, reload: () => {} }).ready;
    vi.advanceTimersByTime(3000);
    expect(document.getElementById("hint")!.classList.contains("hidden")).toBe(true);
  });
});

describe("audio chain", () => {
  it("wraps the element before its first source and chains cue, fade, route, master", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 0, muted: false });
    const ctx = s.ctx!;
    expect(ctx.srcAtConnect).toBeNull();
    const [cue, fade, route, master] = ctx.gains;
    expect(cue.outputs).toEqual([fade]);
    expect(fade.outputs).toEqual([route]);
    expect(route.outputs).toEqual([master]);
    expect(master.outputs).toEqual([ctx.destination, ctx.analyser]);
    expect(s.video.getAttribute("src")).toBe(CUE.src);
    expect(s.video.volume).toBe(1);
    expect(s.video.muted).toBe(false);
  });

  it("plays a muted cue with the ownership stage at 0 and brings it up over 80 ms", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 0, muted: true, gainDb: -6 });
    const st = s.ctx!.stages;
    expect(st.route.value).toBe(0);
    expect(st.cue.value).toBeCloseTo(0.501, 3);
    expect(s.media.play).toHaveBeenCalled();

    s.send("set-muted", { muted: false });
    expect(st.route.calls.at(-1)).toEqual(["linear", 1, 10.08]);
  });

  it("fades a cue in from silence along the rising curve", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 2000, muted: false });
    const [method, curve, start, length] = s.ctx!.stages.fade.calls.at(-1)!;
    expect([method, start, length]).toEqual(["curve", 10, 2]);
    const points = curve as number[];
    expect(points).toHaveLength(33);
    expect(points[0]).toBe(0);
    expect(points[16]).toBeCloseTo(0.125, 5);
    expect(points[32]).toBe(1);
  });

  it("drops the rate trim at once when it becomes the heard output", async () => {
    const s = await setup();
    s.send("set-playback-rate", { rate: 1.5 });
    s.send("sync-rate-trim", { factor: 1.02 });
    expect(s.video.playbackRate).toBeCloseTo(1.53, 5);
    s.send("set-muted", { muted: false });
    expect(s.video.playbackRate).toBe(1.5);
    expect(s.video.preservesPitch).toBe(true);
  });

  it.each([
    ["sync-rate-trim", { factor: 1.1 }, 1.03],
    ["sync-rate-trim", { factor: 0.5 }, 0.97],
    ["sync-rate-trim", { factor: "fast" }, 1],
  ])("%s %j gives the rate %s", async (event, payload, rate) => {
    const s = await setup();
    s.send(event, payload);
    expect(s.video.playbackRate).toBeCloseTo(rate, 10);
  });

  it.each([
    [{ value: 1.5 }, 1],
    [{ value: "loud" }, 1],
    [{ value: 0.25 }, 0.25],
  ])("set-master-gain %j ramps the master stage to %s", async (payload, target) => {
    const s = await setup();
    s.send("set-master-gain", payload);
    expect(s.ctx!.stages.master.calls.at(-1)).toEqual(["linear", target, 10.05]);
  });

  it.each([
    [{}, [["set", 1, 10]]],
    [{ targetVolume: 0.3 }, [["set", 0.3, 10]]],
    [{ durationMs: 500 }, []],
  ])("start-audio-fade %j", async (payload, expected) => {
    const s = await setup();
    s.send("set-muted", { muted: false });
    const fade = s.ctx!.stages.fade;
    fade.calls = [];
    s.send("start-audio-fade", payload);
    expect(fade.calls.filter((c) => c[0] === "set")).toEqual(expected);
  });

  it("ignores a cue without src: ownership, gains and device stay", async () => {
    const s = await setup();
    s.send("play-video", { src: "", muted: false, gainDb: 6, masterGain: 0.1, audioSink: "dev" });
    s.send("sync-video", { muted: false, gainDb: 6, masterGain: 0.1, audioSink: "dev" });
    expect(s.ctx!.gains).toHaveLength(0);
    s.send("set-cue-gain", { gainDb: 0 });
    expect(s.ctx!.stages.route.value).toBe(0);
    expect(s.ctx!.stages.master.value).toBe(1);
    expect(s.ctx!.sinkIds).toEqual([]);
  });

  it("routes to the chosen device and stays put when the device refuses", async () => {
    const s = await setup();
    s.send("set-audio-sink", { sinkId: "dev-1" });
    await vi.runOnlyPendingTimersAsync();
    expect(s.ctx!.sinkIds).toEqual(["dev-1"]);
    s.ctx!.sinkError = "NotFoundError";
    s.send("set-audio-sink", { sinkId: "gone" });
    await vi.runOnlyPendingTimersAsync();
    const lines = s.reports("output-debug-log").map((p) => (p as { msg: string }).msg);
    expect(lines.some((l) => l.includes("[Output] ctx setSinkId failed, staying on default: Error: NotFoundError"))).toBe(
      true,
    );
  });

  it("settles a refused ramp at its target and logs the conflict", async () => {
    const s = await setup();
    s.send("set-muted", { muted: false });
    s.ctx!.stages.master.failing.add("hold");
    s.send("set-master-gain", { value: 0.4 });
    expect(s.ctx!.stages.master.value).toBe(0.4);
    const lines = s.reports("output-debug-log").map((p) => (p as { msg: string }).msg);
    expect(lines.some((l) => l.includes("[Output] rampParam conflict settled instantly: Error: hold refused"))).toBe(true);
  });
});

describe("element path (no Web Audio)", () => {
  it("set-muted true then false within 80 ms leaves the element unmuted at full level", async () => {
    const s = await setup({ audio: false });
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 0, muted: false });
    expect(s.video.muted).toBe(false);
    s.send("set-muted", { muted: true });
    vi.advanceTimersByTime(40);
    s.send("set-muted", { muted: false });
    vi.advanceTimersByTime(200);
    expect(s.video.muted).toBe(false);
    expect(s.video.volume).toBe(1);
  });

  it("hard-mutes a non-owner after its 80 ms ramp and unmutes it from silence", async () => {
    const s = await setup({ audio: false });
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 0, muted: false });
    s.send("set-muted", { muted: true });
    vi.advanceTimersByTime(100);
    expect(s.video.muted).toBe(true);
    expect(s.video.volume).toBe(0);
    s.send("set-muted", { muted: false });
    expect(s.video.muted).toBe(false);
    expect(s.video.volume).toBe(0);
    vi.advanceTimersByTime(40);
    expect(s.video.volume).toBeGreaterThan(0);
    expect(s.video.volume).toBeLessThan(1);
    vi.advanceTimersByTime(60);
    expect(s.video.volume).toBe(1);
  });

  it("fades in over fadeInDuration along the rising cubic", async () => {
    const s = await setup({ audio: false });
    s.send("play-video", { ...CUE, trimStart: 0, fadeInDuration: 2000, muted: false });
    expect(s.video.volume).toBe(0);
    vi.advanceTimersByTime(1008);
    expect(s.video.volume).toBeCloseTo(0.128, 2);
    vi.advanceTimersByTime(1008);
    expect(s.video.volume).toBe(1);
  });

  it("keeps a muted joiner at volume 0 and hard-muted", async () => {
    const s = await setup({ audio: false });
    s.send("sync-video", { ...CUE, time: 0, paused: true, volume: 0, muted: true });
    vi.advanceTimersByTime(50);
    expect(s.video.muted).toBe(true);
    expect(s.video.volume).toBe(0);
  });
});

describe("a start at a position", () => {
  const load = (s: Setup) => {
    s.media.readyState = 2;
    s.media.fire("loadeddata");
  };

  it("plays at once, unseen and unheard, and sets the position only once the data has loaded", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 20, fadeInDuration: 0, muted: false, gainDb: -6 });
    const cue = s.ctx!.stages.cue;
    expect(s.video.currentTime).toBe(0);
    expect(s.video.paused).toBe(false);
    expect(s.video.style.visibility).toBe("hidden");
    expect(cue.value).toBe(0);
    load(s);
    expect(s.video.currentTime).toBe(20);
    expect(s.video.style.visibility).toBe("hidden");
    s.media.fire("seeked");
    expect(s.video.style.visibility).toBe("");
    expect(cue.value).toBeCloseTo(0.501, 3);
    expect(s.video.paused).toBe(false);
  });

  it("a seek while the cue loads moves the start, and is answered once the element stands there", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 20, start: 7 });
    s.send("seek-video", { time: 31, start: 8 });
    expect(s.reports("output-seeked")).toEqual([]);
    load(s);
    expect(s.video.currentTime).toBe(31);
    s.media.fire("seeked");
    expect(s.reports("output-seeked")).toEqual([{ label: "output-2", time: 31, start: 8 }]);
    expect(s.video.paused).toBe(false);
  });

  it("a new cue drops what the one before still waited for", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 20 });
    s.send("play-video", { ...CUE, trimStart: 0 });
    load(s); // the first cue's handler must not seek the second one
    s.media.fire("seeked");
    expect(s.video.currentTime).toBe(0);
  });

  it("a resume while a paused start loads makes it play on once it stands at its position", async () => {
    const s = await setup();
    s.send("sync-video", { ...CUE, time: 12, paused: true, volume: 1, muted: false });
    s.send("resume-video");
    load(s);
    s.media.fire("seeked");
    expect(s.video.currentTime).toBe(12);
    expect(s.video.paused).toBe(false);
    await vi.waitFor(() => expect(s.reports("sync-ready")).toHaveLength(1));
  });

  it("keeps the picture in place when the speed changes while it plays", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0 });
    load(s);
    s.video.currentTime = 12.5;
    const set = vi.spyOn(s.video, "currentTime", "set");
    s.send("set-playback-rate", { rate: 1.5 });
    expect(s.video.playbackRate).toBe(1.5);
    expect(set).toHaveBeenCalledWith(12.5);
    set.mockClear();
    s.send("set-playback-rate", { rate: 1.5 }); // no change: no seek
    expect(set).not.toHaveBeenCalled();
  });
});

describe("sync-video", () => {
  const sync = (s: Setup, extra: object) => s.send("sync-video", { ...CUE, volume: 1, muted: false, ...extra });

  it("answers as soon as data has loaded when time is 0", async () => {
    const s = await setup();
    sync(s, { time: 0, paused: false });
    expect(s.reports("sync-ready")).toEqual([]);
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    expect(s.reports("sync-ready")).toEqual([{ label: "output-2" }]);
    expect(s.video.paused).toBe(false);
  });

  it("with paused true ends paused at time before it answers", async () => {
    const s = await setup();
    sync(s, { time: 12, paused: true });
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    expect(s.video.currentTime).toBe(12);
    expect(s.reports("sync-ready")).toEqual([]);
    s.media.fire("seeked");
    await vi.waitFor(() => expect(s.reports("sync-ready")).toHaveLength(1));
    expect(s.video.paused).toBe(true);
    expect(s.video.currentTime).toBe(12);
  });

  it.each([
    ["a second sync-video before the first one's data", (s: Setup) => sync(s, { time: 0, paused: false }), 1],
    ["a play-video before the first one's data", (s: Setup) => s.send("play-video", { ...CUE, trimStart: 0 }), 0],
  ])("%s replaces it: %s answer(s) in all", async (_name, replace, answers) => {
    const s = await setup();
    sync(s, { time: 5, paused: false });
    replace(s);
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    s.media.fire("seeked");
    await vi.runOnlyPendingTimersAsync();
    expect(s.reports("sync-ready")).toHaveLength(answers);
  });

  it("a resume while a paused join presents its frame (just before it holds it) keeps it playing", async () => {
    const s = await setup();
    sync(s, { time: 12, paused: true });
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    s.media.fire("seeked"); // plays once to present the frame; the hold comes a moment later
    s.send("resume-video", {});
    await vi.runOnlyPendingTimersAsync();
    expect(s.video.paused).toBe(false);
  });

  it("a replacement that comes while the first one seeks silences the first answer", async () => {
    const s = await setup();
    sync(s, { time: 5, paused: true });
    s.media.readyState = 2;
    s.media.fire("loadeddata"); // the first one now waits for its seek
    sync(s, { time: 9, paused: true });
    s.media.fire("seeked"); // the first one's seek completes
    await vi.runOnlyPendingTimersAsync();
    expect(s.reports("sync-ready")).toEqual([]);
    s.media.fire("loadeddata");
    s.media.fire("seeked");
    await vi.waitFor(() => expect(s.reports("sync-ready")).toHaveLength(1));
    expect(s.video.currentTime).toBe(9);
  });

  it("a media error shows the message until the next cue shows its picture", async () => {
    const s = await setup();
    sync(s, { time: 0, paused: false });
    Object.defineProperty(s.video, "error", { value: { code: 2, message: "stream stalled" }, configurable: true });
    s.media.fire("error");
    const msg = document.getElementById("error-msg")!;
    expect(s.video.style.display).toBe("none");
    expect(msg.style.display).toBe("flex");
    const lines = s.reports("output-debug-log").map((p) => (p as { msg: string }).msg);
    expect(lines.some((l) => l.endsWith("[Output] media error 2 (stream stalled) on the element on screen"))).toBe(true);
    s.send("play-video", { ...CUE, src: "http://127.0.0.1:1/media?path=b.mp4", trimStart: 0 });
    expect(s.video.style.display).toBe("");
    expect(msg.style.display).toBe("");
  });
});

describe("reports", () => {
  it("reports time only while playing a loaded source; the heartbeat never stops", async () => {
    const s = await setup();
    vi.advanceTimersByTime(3000);
    expect(s.reports("output-heartbeat")).toEqual([{ label: "output-2" }]);
    expect(s.reports("output-time-sync")).toEqual([]);

    s.send("play-video", { ...CUE, trimStart: 0, muted: false });
    s.media.readyState = 4;
    s.media.fire("loadeddata");
    s.video.currentTime = 4.5;
    // The reports wake with the element's play event.
    await vi.advanceTimersByTimeAsync(250);
    // Without a count of frames the shown picture is measured by the element's time.
    expect(s.reports("output-time-sync")).toEqual([{ label: "output-2", time: 4.5, shownTime: 4.5, duration: 30, paused: false }]);

    s.send("stop-video");
    vi.advanceTimersByTime(3000);
    expect(s.reports("output-time-sync")).toHaveLength(1);
    expect(s.reports("output-heartbeat")).toHaveLength(2);
  });

  it.each([
    ["an audio-only cue by its element's time", 0, [{ label: "output-2", time: 4.5, shownTime: 4.5, duration: 30, paused: false, start: 3 }]],
    ["a video whose picture is not shown yet not at all", 640, []],
  ])("reports %s", async (_name, width, expected) => {
    const s = await setup({ frames: true });
    Object.defineProperty(s.video, "videoWidth", { value: width });
    s.send("play-video", { ...CUE, trimStart: 0, muted: false, start: 3 });
    s.media.readyState = 4;
    s.media.fire("loadeddata");
    s.video.currentTime = 4.5;
    vi.advanceTimersByTime(250);
    expect(s.reports("output-time-sync")).toEqual(expected);
  });

  it("reports nothing of a start at a position before the element stands there", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 10, muted: false });
    // Data enough before its event is handled: the element still plays hidden from 0.
    s.media.readyState = 2;
    s.video.currentTime = 0.1;
    vi.advanceTimersByTime(250);
    expect(s.reports("output-time-sync")).toEqual([]);
    s.media.fire("loadeddata");
    expect(s.video.currentTime).toBe(10);
    s.media.fire("seeked");
    vi.advanceTimersByTime(250);
    expect(s.reports("output-time-sync")).toEqual([{ label: "output-2", time: 10, shownTime: 10, duration: 30, paused: false }]);
  });

  it("hides the hint at once with the first cue, before its picture is revealed", async () => {
    const s = await setup();
    const hint = document.getElementById("hint")!;
    s.send("sync-video", { ...CUE, time: 3, paused: true, muted: true });
    expect(hint.classList.contains("hidden")).toBe(true);
    expect(hint.style.display).toBe("none");
  });

  it("reports the level peak only while heard", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0, muted: true });
    s.ctx!.analyser!.samples = [0.1, -0.6, 0.3];
    vi.advanceTimersByTime(150);
    expect(s.reports("output-audio-level")).toEqual([]);
    s.send("set-muted", { muted: false });
    vi.advanceTimersByTime(150);
    expect(s.reports("output-audio-level")).toHaveLength(1);
    expect((s.reports("output-audio-level")[0] as { peak: number }).peak).toBeCloseTo(0.6, 6);
  });

  it("holds the picture for the given time and plays on, unless a pause, resume or seek came first", async () => {
    const s = await setup();
    s.send("play-video", { ...CUE, trimStart: 0 });
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    s.media.play.mockClear();
    s.send("hold-video", { ms: 200 });
    s.send("hold-video", { ms: 900 }); // one hold at a time
    expect(s.video.paused).toBe(true);
    vi.advanceTimersByTime(199);
    expect(s.media.play).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(s.video.paused).toBe(false);

    s.send("hold-video", { ms: 200 });
    s.send("pause-video");
    vi.advanceTimersByTime(500);
    expect(s.video.paused).toBe(true);

    s.send("resume-video");
    s.send("hold-video", { ms: 200 });
    s.send("seek-video", { time: 3 });
    expect(s.video.paused).toBe(false); // held while playing: plays on from the seek
    s.send("pause-video");
    s.send("hold-video", { ms: 200 }); // a paused element is not held
    s.send("resume-video");
    vi.advanceTimersByTime(500);
    expect(s.video.paused).toBe(false);
  });

  it("answers a seek with the element's time and reports the end of media", async () => {
    const s = await setup();
    s.send("sync-rate-trim", { factor: 1.02 });
    s.send("seek-video", { time: 7.25 });
    expect(s.video.playbackRate).toBe(1);
    s.media.fire("seeked");
    expect(s.reports("output-seeked")).toEqual([{ label: "output-2", time: 7.25 }]);
    s.media.fire("ended");
    expect(s.reports("output-video-ended")).toEqual([{ label: "output-2" }]);
  });

  it("sets the fit mode, with contain for an empty mode", async () => {
    const s = await setup();
    s.send("set-fit-mode", { mode: "cover" });
    expect(s.video.style.objectFit).toBe("cover");
    s.send("set-fit-mode", { mode: "" });
    expect(s.video.style.objectFit).toBe("contain");
  });
});

describe("the prerolled cue", () => {
  const A = { ...CUE, trimStart: 20 };
  /** Prerolls A and lets the element off screen load it and stand paused at its start. */
  async function prerolled(opts: { audio?: boolean } = {}): Promise<Setup> {
    const s = await setup(opts);
    s.send("preroll-video", { src: A.src, trimStart: A.trimStart });
    s.standby.readyState = 2;
    s.standby.fire("loadeddata");
    s.standby.fire("seeked");
    await vi.runOnlyPendingTimersAsync();
    return s;
  }
  const onScreen = (el: HTMLVideoElement) => el.style.opacity !== "0";

  it("waits loaded and paused at its start, off screen and unheard, while the screen element stays as it was", async () => {
    const s = await prerolled();
    const held = s.standby.el as HTMLVideoElement;
    expect(held.getAttribute("src")).toBe(A.src);
    expect(held.currentTime).toBe(20);
    expect(held.paused).toBe(true);
    // Never played: nothing of it is seen, and a hidden play could run on unseen.
    expect(held.play).not.toHaveBeenCalled();
    expect(onScreen(held)).toBe(false);
    expect(s.video.getAttribute("src")).toBeNull();
    // Nothing plays, so the audio context sleeps; GO wakes it.
    await vi.advanceTimersByTimeAsync(SLEEP_AFTER_MS);
    expect(s.ctx!.state).toBe("suspended");
    // Its gate into the chain is shut; the screen element's is open.
    const gates = s.ctx!.gains.slice(4);
    expect(gates.map((g) => g.gain.value)).toEqual([1, 0]);
    expect(s.ctx!.srcAtConnect).toBeNull();
  });

  const B = { ...CUE, src: "http://127.0.0.1:1/media?path=b.mp4", fadeInDuration: 0, muted: false };
  /** A prerolled, with B playing on the screen element. */
  async function prerolledWhilePlaying(): Promise<Setup> {
    const s = await prerolled();
    s.send("play-video", B);
    s.media.readyState = 2;
    s.media.fire("loadeddata");
    expect(s.video.paused).toBe(false);
    return s;
  }

  it("the first cue, held: GO changes nothing on screen before the moment, the hint included", async () => {
    const s = await prerolled();
    const held = s.standby.el as HTMLVideoElement;
    const hint = document.getElementById("hint")!;
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false, at: Date.now() + 30 });
    // A change now would have the page redrawn before the moment, and the play wait behind it.
    expect(hint.style.display).not.toBe("none");
    expect(onScreen(held)).toBe(false);
    await vi.advanceTimersByTimeAsync(30);
    expect(held.paused).toBe(false);
    expect(onScreen(held)).toBe(true);
    expect(hint.style.display).toBe("none");
  });

  it("GO on it only plays, at the moment named, and takes the screen with that play; the sound at once", async () => {
    const s = await prerolledWhilePlaying();
    const held = s.standby.el as HTMLVideoElement;
    const loads = (held.load as ReturnType<typeof vi.fn>).mock.calls.length;
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false, at: Date.now() + 30, start: 4 });
    // Until the moment the cue before stays on screen, as it was, and unheard.
    expect(onScreen(s.video)).toBe(true);
    expect(s.video.getAttribute("src")).toBe(B.src);
    expect(onScreen(held)).toBe(false);
    expect(s.ctx!.gains.slice(4).map((g) => g.gain.value)).toEqual([0, 1]);
    expect(held.paused).toBe(true);
    await vi.advanceTimersByTimeAsync(30);
    expect(held.paused).toBe(false);
    expect(onScreen(held)).toBe(true);
    expect(onScreen(s.video)).toBe(false);
    expect(s.video.getAttribute("src")).toBeNull();
    expect((held.load as ReturnType<typeof vi.fn>).mock.calls.length).toBe(loads);
    expect(held.currentTime).toBe(20);
    expect(s.ctx!.state).toBe("running");
    // Reports and the end come from the element on screen now.
    await vi.advanceTimersByTimeAsync(250);
    expect(s.reports("output-time-sync").at(-1)).toMatchObject({ time: 20, start: 4 });
    s.standby.fire("ended");
    s.media.fire("ended");
    expect(s.reports("output-video-ended")).toHaveLength(1);
  });

  it.each<[string, (s: Setup) => void, boolean]>([
    ["a pause", (s) => s.send("pause-video"), true],
    ["a seek", (s) => s.send("seek-video", { time: 25 }), false],
    ["a stop", (s) => s.send("stop-video"), true],
    ["a preroll of the next cue", (s) => s.send("preroll-video", { src: B.src, trimStart: 0 }), false],
  ])("%s before the moment ends the wait: the cue taken is on screen, the one before stopped", async (_name, act, paused) => {
    const s = await prerolledWhilePlaying();
    const held = s.standby.el as HTMLVideoElement;
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false, at: Date.now() + 30 });
    act(s);
    expect(onScreen(held)).toBe(true);
    expect(onScreen(s.video)).toBe(false);
    // Emptied, or holding the next cue: it plays no more.
    expect(s.video.paused).toBe(true);
    await vi.advanceTimersByTimeAsync(30);
    expect(held.paused).toBe(paused);
  });

  it.each<[string, { src?: string; trimStart?: number }]>([
    ["another file", { src: "http://127.0.0.1:1/media?path=b.mp4" }],
    ["the same file from another position", { trimStart: 5 }],
  ])("GO on %s loads it on the screen element and keeps the prerolled cue", async (_name, other) => {
    const s = await prerolled();
    const held = s.standby.el as HTMLVideoElement;
    s.send("play-video", { ...A, ...other, fadeInDuration: 0, muted: false });
    expect(s.video.getAttribute("src")).toBe(other.src ?? A.src);
    expect(onScreen(s.video)).toBe(true);
    expect(onScreen(held)).toBe(false);
    expect(held.getAttribute("src")).toBe(A.src);
    // Still there for a later GO on it.
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false });
    expect(onScreen(held)).toBe(true);
  });

  it("a preroll that failed to load is not taken", async () => {
    const s = await prerolled();
    Object.defineProperty(s.standby.el, "error", { value: { code: 4, message: "" }, configurable: true });
    s.standby.fire("error");
    const lines = s.reports("output-debug-log").map((p) => (p as { msg: string }).msg);
    expect(lines.some((l) => l.endsWith("[Output] media error 4 on the element held off screen"))).toBe(true);
    expect(document.getElementById("error-msg")!.style.display).toBe("");
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false });
    expect(s.video.getAttribute("src")).toBe(A.src);
    expect(onScreen(s.video)).toBe(true);
  });

  it("GO while it still loads plays it once it stands at its start, unseen until then", async () => {
    const s = await setup();
    s.send("preroll-video", { src: A.src, trimStart: A.trimStart });
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false, at: Date.now() + 30 });
    const held = s.standby.el as HTMLVideoElement;
    expect(held.style.visibility).toBe("hidden");
    s.standby.readyState = 2;
    s.standby.fire("loadeddata");
    s.standby.fire("seeked");
    await vi.advanceTimersByTimeAsync(30);
    expect(onScreen(held)).toBe(true);
    expect(held.style.visibility).toBe("");
    expect(held.currentTime).toBe(20);
    expect(held.paused).toBe(false);
  });

  it("on the element path the prerolled element stays hard-muted until it is on screen", async () => {
    const s = await prerolled({ audio: false });
    const held = s.standby.el as HTMLVideoElement;
    expect(held.muted).toBe(true);
    s.send("play-video", { ...A, fadeInDuration: 0, muted: false });
    expect(held.muted).toBe(false);
    expect(s.video.muted).toBe(true);
  });
});
