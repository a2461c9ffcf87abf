import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import { checkPlayable, probeDuration, probeMetadata, probePlaylist } from "../../../src/operator/intake/probe";
import { cue, installShell } from "../model/fixtures";

/** A hidden element whose duration and events the test gives; jsdom does not load media. */
interface MediaDriver {
  el: HTMLMediaElement;
  duration: number;
  fire(type: string): void;
}
function driveMedia(el: HTMLMediaElement): MediaDriver {
  const d: MediaDriver = { el, duration: NaN, fire: (type) => el.dispatchEvent(new Event(type)) };
  Object.defineProperty(el, "duration", { get: () => d.duration });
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

describe("probing the playlist", () => {
  function deferredProbes() {
    const pending: { path: string; resolve: (d: number) => void }[] = [];
    fake.handle("native_open", ({ path }) => new Promise((resolve) => pending.push({ path: path as string, resolve: (duration) => resolve({ duration }) })));
    return pending;
  }

  it("probes three cues at a time, each batch after the last has ended", async () => {
    autoPlayable = true;
    const cues = [1, 2, 3, 4, 5].map((i) => cue({ id: `c${i}`, path: `/m/${i}.mp4` }));
    cues.forEach((c) => fake.files.set(c.path, ""));
    const pending = deferredProbes();
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist(cues, sink, () => false, new Set());
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    pending[0].resolve(10);
    pending[1].resolve(11);
    await new Promise((r) => setTimeout(r, 5));
    expect(pending).toHaveLength(3);
    pending[2].resolve(12);
    await vi.waitFor(() => expect(pending).toHaveLength(5));
    pending[3].resolve(13);
    pending[4].resolve(14);
    await run;
    expect(sink.onDuration.mock.calls).toEqual([["c1", 10], ["c2", 11], ["c3", 12], ["c4", 13], ["c5", 14]]);
    expect(sink.onProbeError).not.toHaveBeenCalled();
  });

  it("skips missing files, reports failed probes and unplayable files, and keeps known durations", async () => {
    fake.handle("native_open", ({ path }) => (path === "/bad.mp4" ? Promise.reject("probe failed") : { duration: 7 }));
    const known = cue({ id: "known", path: "/known.mp4", duration: 99 });
    const gone = cue({ id: "gone", path: "/gone.mp4" });
    const bad = cue({ id: "bad", path: "/bad.mp4" });
    const unplayable = cue({ id: "unplayable", path: "/x.wmv" });
    for (const c of [known, bad, unplayable]) fake.files.set(c.path, "");
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist([known, gone, bad, unplayable], sink, () => false, new Set());
    // bad: its metadata fails too; the others' playability: known plays, unplayable does not.
    await vi.waitFor(() => expect(media.length).toBeGreaterThanOrEqual(2));
    await vi.waitFor(() => {
      for (const d of media) {
        if (d.el.preload === "metadata") d.fire("error");
        else if (d.el.getAttribute("src") === known.src) d.fire("canplay");
        else if (d.el.getAttribute("src") === unplayable.src) d.fire("error");
      }
      expect(media).toHaveLength(3);
    });
    for (const d of media) if (d.el.getAttribute("src") === unplayable.src) d.fire("error");
    await run;
    expect(sink.onDuration.mock.calls).toEqual([["unplayable", 7]]);
    expect(sink.onProbeError.mock.calls.map((c) => c[0]).sort()).toEqual(["bad", "unplayable"]);
    expect(fake.callsOf("native_open").map((a) => a.path)).not.toContain("/gone.mp4");
  });

  it("a cancelled run starts no further batch and reports nothing more", async () => {
    autoPlayable = true;
    const cues = [1, 2, 3, 4].map((i) => cue({ id: `c${i}`, path: `/m/${i}.mp4` }));
    cues.forEach((c) => fake.files.set(c.path, ""));
    const pending = deferredProbes();
    let cancelled = false;
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    const run = probePlaylist(cues, sink, () => cancelled, new Set());
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    cancelled = true;
    pending.forEach((p) => p.resolve(5));
    await run;
    expect(pending).toHaveLength(3);
    expect(sink.onDuration).not.toHaveBeenCalled();
  });

  it("a later run probes only the cues that no run has finished: new, cancelled or back from missing", async () => {
    autoPlayable = true;
    fake.handle("native_open", () => ({ duration: 4 }));
    const [a, b, c] = [1, 2, 3].map((i) => cue({ id: `r${i}`, path: `/r/${i}.mp4` }));
    fake.files.set(a.path, "").set(b.path, "");
    const memory = new Set<string>();
    const sink = { onDuration: vi.fn(), onProbeError: vi.fn() };
    await probePlaylist([a, c], sink, () => false, memory);
    // Reordered, with b added and c's file now there.
    fake.files.set(c.path, "");
    const probed = () => fake.callsOf("native_open").map((x) => x.path);
    const before = probed().length;
    await probePlaylist([c, b, a], sink, () => false, memory);
    expect(probed().slice(before).sort()).toEqual([b.path, c.path].sort());
    // A run cancelled midway remembers nothing of the cue it left.
    const d = cue({ id: "r4", path: "/r/4.mp4" });
    fake.files.set(d.path, "");
    let cancelled = false;
    fake.handle("native_open", () => {
      cancelled = true;
      return { duration: 4 };
    });
    await probePlaylist([a, b, c, d], sink, () => cancelled, memory);
    cancelled = false;
    const again = probed().length;
    await probePlaylist([a, b, c, d], sink, () => false, memory);
    expect(probed().slice(again)).toEqual([d.path]);
  });
});
