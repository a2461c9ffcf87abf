import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { prewarmMedia, prewarmOffset, totalFromContentRange } from "../../../src/operator/intake/prewarm";
import { usePrewarm } from "../../../src/operator/intake/usePrewarm";
import { cue } from "../model/fixtures";

const MB100 = 100_000_000;

/** A media server answering every range with 206 and the file's size. */
function serveFile(total: number, status = 206) {
  const ranges: string[] = [];
  const fetchMock = vi.fn(async (_src: string, init: RequestInit) => {
    const range = (init.headers as Record<string, string>).Range;
    ranges.push(range);
    const [first, last] = range.slice(6).split("-").map(Number);
    return new Response(new Uint8Array(16), {
      status,
      headers: { "content-range": `bytes ${first}-${Math.min(last, total - 1)}/${total}` },
    });
  });
  vi.stubGlobal("fetch", fetchMock);
  return ranges;
}
afterEach(() => vi.unstubAllGlobals());

const signal = () => new AbortController().signal;

describe("reads ahead", () => {
  it.each([
    ["an audio cue without trim: its first chunk", "song.mp3", 0, ["bytes=0-4194303"]],
    ["a video cue without trim: nothing", "clip.mp4", 0, []],
    ["a video cue trimmed at 30 of 60 s: the chunk there too", "clip.mp4", 30, ["bytes=0-4194303", "bytes=48951424-53145727"]],
    ["a cue trimmed into its first chunk: only that", "clip.mp4", 0.5, ["bytes=0-4194303"]],
    ["an .m4a cue without trim: nothing", "voice.m4a", 0, []],
  ])("%s", async (_, name, trimStart, expected) => {
    const ranges = serveFile(MB100);
    await prewarmMedia({ name, src: "http://127.0.0.1:1/media?path=x", trimStart, duration: 60 }, signal());
    expect(ranges).toEqual(expected);
  });

  it("stops after a failed first read", async () => {
    const ranges = serveFile(MB100, 404);
    await prewarmMedia({ name: "clip.mp4", src: "s", trimStart: 30, duration: 60 }, signal());
    expect(ranges).toHaveLength(1);
  });

  it("is silent when aborted", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new DOMException("aborted", "AbortError"))));
    const c = new AbortController();
    c.abort();
    await expect(prewarmMedia({ name: "a.mp3", src: "s", trimStart: 0, duration: 1 }, c.signal)).resolves.toBeUndefined();
  });

  it.each([
    [30, 60, MB100, 48_951_424],
    [120, 60, MB100, MB100 - 1_048_576],
    [0.001, 60, MB100, 0],
    [0, 60, MB100, null],
    [10, null, MB100, null],
    [10, 0, MB100, null],
    [10, 60, 0, null],
  ])("trim %s of %s s in %s bytes starts reading at %s", (trimStart, duration, total, offset) => {
    expect(prewarmOffset(trimStart, duration, total)).toBe(offset);
  });

  it.each([
    ["bytes 0-4194303/100000000", 100_000_000],
    ["bytes 0-9/10  ", 10],
    ["bytes 0-9/*", null],
    ["bytes 0-0/0", null],
    [null, null],
  ])("reads the size of %j as %s", (header, total) => {
    expect(totalFromContentRange(header)).toBe(total);
  });

});

describe("reads ahead of the selection", () => {
  const cues = [cue({ name: "a.mp3" }), cue({ name: "b.mp3" }), cue({ name: "c.mp3" })];
  const none = new Set<string>();
  const props = (selectedIndex: number, playingIndex = -1, missingIds = none) => ({
    playlist: cues,
    selectedIndex,
    playingIndex,
    missingIds,
    unsupportedIds: none,
  });

  it("start when the selection rests for 1 s on a playable cue that is not playing", async () => {
    vi.useFakeTimers();
    try {
      const ranges = serveFile(MB100);
      const { rerender } = renderHook((p) => usePrewarm(p), { initialProps: props(0) });
      await vi.advanceTimersByTimeAsync(900);
      rerender(props(1));
      await vi.advanceTimersByTimeAsync(999);
      expect(ranges).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(ranges).toEqual(["bytes=0-4194303"]);

      rerender(props(2, 2));
      rerender(props(2, -1, new Set([cues[2].id])));
      await vi.advanceTimersByTimeAsync(2_000);
      expect(ranges).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
