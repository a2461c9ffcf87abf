import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import { conversions, type ConvertedSource, type ConvertingView } from "../../../src/operator/intake/transcode";
import { cue, installShell, urlOf } from "../model/fixtures";

let fake: FakeShell;
let shown: ConvertingView[];
let converted: [string, ConvertedSource][];
const cues = [cue({ id: "a", path: "C:\\a.wmv" }), cue({ id: "b", path: "C:\\b.wmv" })];

function runner() {
  return conversions({
    findCue: (id) => cues.find((c) => c.id === id),
    show: (v) => shown.push(v),
    running: () => {},
    converted: (id, source) => converted.push([id, source]),
  });
}

/** transcode_media calls that wait for the test to finish them. */
function pendingTranscodes() {
  const jobs = new Map<string, { ok: (path: string) => void; fail: (e: string) => void }>();
  fake.handle(
    "transcode_media",
    ({ itemId }) => new Promise((ok, fail) => jobs.set(itemId as string, { ok, fail })),
  );
  return jobs;
}

const progress = (item_id: string, percent: number) => fake.deliver("transcode-progress", { item_id, percent });
const last = () => shown[shown.length - 1];

beforeEach(() => {
  fake = installShell();
  shown = [];
  converted = [];
  // The copy's metadata probe: a hidden element that fails at once.
  const create = document.createElement.bind(document);
  vi.spyOn(document, "createElement").mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const el = create(tag, options);
    if (tag === "video") {
      Object.defineProperty(el, "load", { value: () => {} });
      queueMicrotask(() => el.dispatchEvent(new Event("error")));
    }
    return el;
  });
});
afterEach(() => vi.restoreAllMocks());

describe("Convert", () => {
  it("shows progress from the first event, then plays the copy; a failed probe leaves no duration", async () => {
    fake.handle("transcode_media", ({ itemId }) => {
      progress(itemId as string, 0);
      progress("other", 80);
      progress(itemId as string, 49.5);
      return "/cache/a.mp4";
    });
    await runner().onConvert("a");
    expect(fake.callsOf("transcode_media")).toEqual([{ inputPath: "C:\\a.wmv", itemId: "a" }]);
    expect(shown).toEqual([
      { transcodingId: "a", transcodePercent: 0 },
      { transcodingId: "a", transcodePercent: 0 },
      { transcodingId: "a", transcodePercent: 50 },
      { transcodingId: null, transcodePercent: 0 },
    ]);
    expect(converted).toEqual([["a", { src: urlOf("/cache/a.mp4"), duration: null }]]);
    expect(fake.callsOf("allow_asset_path").map((a) => a.path)).toEqual(["/cache/a.mp4"]);
    expect(fake.listenerCount("transcode-progress")).toBe(0);
  });

  it("reports a failure in a box and clears the shown state", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.handle("transcode_media", () => Promise.reject("FFmpeg transcoding failed."));
    await runner().onConvert("a");
    expect(error).toHaveBeenCalledWith("[transcode] Failed:", "FFmpeg transcoding failed.");
    expect(fake.dialogs).toEqual([
      { kind: "message", text: "Conversion failed: FFmpeg transcoding failed.", options: { title: "Conversion Error", kind: "error" } },
    ]);
    expect(converted).toEqual([]);
    expect(last()).toEqual({ transcodingId: null, transcodePercent: 0 });
    expect(fake.listenerCount("transcode-progress")).toBe(0);
  });

  it("does not start a second conversion of a cue that is converting, nor one of an unknown cue", async () => {
    const jobs = pendingTranscodes();
    const r = runner();
    const first = r.onConvert("a");
    await vi.waitFor(() => expect(jobs.size).toBe(1));
    await r.onConvert("a");
    await r.onConvert("gone");
    expect(fake.callsOf("transcode_media")).toHaveLength(1);
    jobs.get("a")!.ok("/cache/a.mp4");
    await first;
    const again = r.onConvert("a");
    await vi.waitFor(() => expect(fake.callsOf("transcode_media")).toHaveLength(2));
    jobs.get("a")!.ok("/cache/a.mp4");
    await again;
  });

  it("lets only the shown conversion write and clear the shown state", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const jobs = pendingTranscodes();
    const r = runner();
    const a = r.onConvert("a");
    await vi.waitFor(() => expect(jobs.has("a")).toBe(true));
    const b = r.onConvert("b");
    await vi.waitFor(() => expect(jobs.has("b")).toBe(true));
    progress("b", 10);
    progress("a", 90);
    expect(last()).toEqual({ transcodingId: "b", transcodePercent: 10 });
    jobs.get("a")!.fail("FFmpeg error: x");
    await a;
    expect(last()).toEqual({ transcodingId: "b", transcodePercent: 10 });
    progress("b", 60);
    expect(last()).toEqual({ transcodingId: "b", transcodePercent: 60 });
    jobs.get("b")!.ok("/cache/b.mp4");
    await b;
    expect(last()).toEqual({ transcodingId: null, transcodePercent: 0 });
    expect(converted.map(([id]) => id)).toEqual(["b"]);
  });
});
