import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue } from "../../../src/operator/model/cue";
import { checkPlayable, limiter, playabilityTests, probeDuration, probeMetadata, probePlaylist } from "../../../src/operator/intake/probe";
import { cue, installShell } from "../model/fixtures";

/** A hidden element whose duration and events the test gives; jsdom does not load media. */
interface MediaDriver {
  el: HTMLMediaElement;
  duration: number;
  /** The source it was given, kept after the element let it go. */
  src: string;
  fire(type: string): void;
}
function driveMedia(el: HTMLMediaElement): MediaDriver {
  const d: MediaDriver = { el, duration: NaN, src: "", fire: (type) => el.dispatchEvent(new Event(type)) };
  Object.defineProperty(el, "duration", { get: () => d.duration });
  Object.defineProperty(el, "src", {
    set: (v: string) => {
      d.src = v;
      el.setAttribute("src", v);
    },
  });
  Object.defineProperty(el, "load", { value: vi.fn() });
  return d;
}

let fake: FakeShell;
let media: MediaDriver[];
/** When set, every playability element reports loaded data at once. */
let autoPlayable: boolean;

beforeEach(() => {
  fake = installShell();
  media = [];
  autoPlayable = false;
  const create = document.createElement.bind(document);
  vi.spyOn(document, "createElement").mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const el = create(tag, options);
    if (tag === "video") {
      const d = driveMedia(el as HTMLMediaElement);
      media.push(d);
      queueMicrotask(() => autoPlayable && d.el.preload === "auto" && d.fire("loadeddata"));
    }
    return el;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("hidden media probes", () => {
  it("reads the duration from metadata, then stops the element's loading", async () => {
    const probe = probeMetadata("http://x/a");
    const [d] = media;
    expect([d.el.preload, d.el.getAttribute("src")]).toEqual(["metadata", "http://x/a"]);
    d.duration = 42.5;
    d.fire("loadedmetadata");
    await expect(probe).resolves.toBe(42.5);
    expect(d.el.hasAttribute("src")).toBe(false);
    expect(d.el.load).toHaveBeenCalled();
    expect(d.el.isConnected).toBe(false);
  });

  it("fails on an element error or after 10 s without metadata", async () => {
    vi.useFakeTimers();
    const broken = probeMetadata("http://x/broken");
    media[0].fire("error");
    await expect(broken).rejects.toThrow("Failed to load metadata for: http://x/broken");

    const slow = probeMetadata("http://x/slow");
    const failed = expect(slow).rejects.toThrow("Timeout probing metadata for: http://x/slow");
    await vi.advanceTimersByTimeAsync(9_999);
    media[1].duration = 5;
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    media[1].fire("loadedmetadata");
  });

  it.each([
    ["loadeddata", true],
    ["canplay", true],
    ["error", false],
  ])("counts %s as playable: %s", async (event, playable) => {
    const test = checkPlayable("http://x/a");
    expect(media[0].el.preload).toBe("auto");
    media[0].fire(event);
    await expect(test).resolves.toBe(playable);
    expect(media[0].el.hasAttribute("src")).toBe(false);
  });

  it("counts a file that is silent for 8 s as playable", async () => {
    vi.useFakeTimers();
    const test = checkPlayable("http://x/a");
    let settled = false;
    void test.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(7_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(test).resolves.toBe(true);
  });
});

describe("probeDuration", () => {
  it("takes the core's duration above 0 without a media element", async () => {
    fake.handle("native_open", () => ({ duration: 12.5, width: 0 }));
    await expect(probeDuration("src", "/a.mp4")).resolves.toBe(12.5);
    expect(media).toHaveLength(0);
  });

  it.each([
    ["a duration of 0", () => ({ duration: 0 })],
    ["a failure", () => Promise.reject("ffmpeg.exe not found at: x")],
  ])("falls back to the metadata after %s", async (_, answer) => {
    fake.handle("native_open", answer);
    const probe = probeDuration("src", "/a.mp4");
    await vi.waitFor(() => expect(media).toHaveLength(1));
    media[0].duration = 3;
    media[0].fire("loadedmetadata");
    await expect(probe).resolves.toBe(3);
  });

  it("without a path asks only the metadata", async () => {
    const probe = probeDuration("src");
    media[0].fire("loadedmetadata");
    await probe;
    expect(fake.callsOf("native_open")).toHaveLength(0);
  });
});

const present = (cues: Cue[]) => cues.forEach((c) => fake.files.set(c.path, ""));

describe("probing the playlist", () => {
  function deferredProbes() {
    const pending: { path: string; resolve: (d: number) => void }[] = [];
    fake.handle("native_open", ({ path }) => new Promise((resolve) => pending.push({ path: path as string, resolve: (duration) => resolve({ duration }) })));
    return pending;
  }

  it("probes the unknown durations three at a time, the next as soon as one ends; a known one is not probed", async () => {
    const cues = [1, 2, 3, 4, 5].map((i) => cue({ id: `c${i}`, path: `/m/${i}.mp4` }));
    const known = cue({ id: "known", path: "/m/known.mp4", duration: 9 });
    present([...cues, known]);
    const pending = deferredProbes();
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist([known, ...cues], sink, () => false, new Set(), limiter(3));
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    pending[1].resolve(11);
    await vi.waitFor(() => expect(pending).toHaveLength(4));
    pending[0].resolve(10);
    await vi.waitFor(() => expect(pending).toHaveLength(5));
    pending.slice(2).forEach((p, i) => p.resolve(12 + i));
    await run;
    expect(sink.onDuration.mock.calls.sort()).toEqual([["c1", 10], ["c2", 11], ["c3", 12], ["c4", 13], ["c5", 14]]);
    expect(pending.map((p) => p.path)).not.toContain(known.path);
    expect(media).toHaveLength(0);
    expect(sink.onProbeError).not.toHaveBeenCalled();
  });

  it("skips missing files and reports a cue whose duration no probe finds", async () => {
    fake.handle("native_open", ({ path }) => (path === "/bad.mp4" ? Promise.reject("probe failed") : { duration: 7 }));
    const good = cue({ id: "good", path: "/good.mp4" });
    const gone = cue({ id: "gone", path: "/gone.mp4" });
    const bad = cue({ id: "bad", path: "/bad.mp4" });
    present([good, bad]);
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist([good, gone, bad], sink, () => false, new Set(), limiter(3));
    // bad: its metadata fails too.
    await vi.waitFor(() => expect(media).toHaveLength(1));
    media[0].fire("error");
    await run;
    expect(sink.onDuration.mock.calls).toEqual([["good", 7]]);
    expect(sink.onProbeError.mock.calls).toEqual([["bad"]]);
    expect(fake.callsOf("native_open").map((a) => a.path)).not.toContain("/gone.mp4");
  });

  it("a cancelled run starts no further probe and reports nothing more", async () => {
    const cues = [1, 2, 3, 4].map((i) => cue({ id: `c${i}`, path: `/m/${i}.mp4` }));
    present(cues);
    const pending = deferredProbes();
    let cancelled = false;
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist(cues, sink, () => cancelled, new Set(), limiter(3));
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    cancelled = true;
    pending.forEach((p) => p.resolve(5));
    await run;
    expect(pending).toHaveLength(3);
    expect(sink.onDuration).not.toHaveBeenCalled();
  });

  it("a later run probes only the cues that no run has finished: new, cancelled or back from missing", async () => {
    fake.handle("native_open", () => ({ duration: 4 }));
    const [a, b, c] = [1, 2, 3].map((i) => cue({ id: `r${i}`, path: `/r/${i}.mp4` }));
    present([a, b]);
    const memory = new Set<string>();
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    await probePlaylist([a, c], sink, () => false, memory, limiter(3));
    // Reordered, with b added and c's file now there.
    present([c]);
    const probed = () => fake.callsOf("native_open").map((x) => x.path);
    const before = probed().length;
    await probePlaylist([c, b, a], sink, () => false, memory, limiter(3));
    expect(probed().slice(before).sort()).toEqual([b.path, c.path].sort());
    // A run cancelled midway remembers nothing of the cue it left.
    const d = cue({ id: "r4", path: "/r/4.mp4" });
    present([d]);
    let cancelled = false;
    fake.handle("native_open", () => {
      cancelled = true;
      return { duration: 4 };
    });
    await probePlaylist([a, b, c, d], sink, () => cancelled, memory, limiter(3));
    cancelled = false;
    const again = probed().length;
    await probePlaylist([a, b, c, d], sink, () => false, memory, limiter(3));
    expect(probed().slice(again)).toEqual([d.path]);
  });
});

describe("playability tests of the rows shown", () => {
  const srcs = () => media.map((d) => d.src);

  it("tests a cue once and reports a file that does not play; a missing file is tested when asked again", async () => {
    const onUnplayable = vi.fn();
    const tests = playabilityTests(onUnplayable, new Set(), limiter(3));
    const [plays, broken, gone] = ["plays", "broken", "gone"].map((id) => cue({ id, path: `/t/${id}.mp4`, duration: 5 }));
    fake.files.set(plays.path, "").set(broken.path, "");
    [plays, broken, gone].forEach((c) => tests.request(c));
    await vi.waitFor(() => expect(media).toHaveLength(2));
    media.find((d) => d.el.getAttribute("src") === plays.src)!.fire("canplay");
    media.find((d) => d.el.getAttribute("src") === broken.src)!.fire("error");
    await vi.waitFor(() => expect(onUnplayable.mock.calls).toEqual([["broken"]]));
    // Shown again: nothing is tested twice, but the file that was not there is, now that it is.
    fake.files.set(gone.path, "");
    autoPlayable = true;
    [plays, broken, gone].forEach((c) => tests.request(c));
    await vi.waitFor(() => expect(srcs()).toEqual([plays.src, broken.src, gone.src]));
    // A converted cue (a new source) is a new test.
    tests.request({ ...broken, src: "http://x/copy" });
    await vi.waitFor(() => expect(srcs()).toHaveLength(4));
    expect(onUnplayable).toHaveBeenCalledTimes(1);
  });

  it("makes no element before the rows asking for it are painted", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const tests = playabilityTests(vi.fn(), new Set(), limiter(3));
    const shown = [1, 2].map((i) => cue({ id: `f${i}`, path: `/f/${i}.mp4`, duration: 5 }));
    present(shown);
    shown.forEach((c) => tests.request(c));
    await vi.advanceTimersByTimeAsync(0);
    expect(media).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(20);
    expect(media).toHaveLength(2);
  });

  it("runs three at a time, and a row gone before its test began has it dropped", async () => {
    const tests = playabilityTests(vi.fn(), new Set(), limiter(3));
    const cues = [1, 2, 3, 4, 5].map((i) => cue({ id: `p${i}`, path: `/p/${i}.mp4`, duration: 5 }));
    present(cues);
    const withdraw = cues.map((c) => tests.request(c));
    await vi.waitFor(() => expect(media).toHaveLength(3));
    withdraw[3]();
    // Another row still showing the same cue keeps its test wanted.
    const again = tests.request(cues[4]);
    withdraw[4]();
    media[0].fire("loadeddata");
    await vi.waitFor(() => expect(srcs()).toEqual([cues[0].src, cues[1].src, cues[2].src, cues[4].src]));
    again();
    media.slice(1).forEach((d) => d.fire("loadeddata"));
    await new Promise((r) => setTimeout(r, 5));
    expect(media).toHaveLength(4);
  });
});
