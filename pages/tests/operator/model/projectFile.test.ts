import { describe, expect, it } from "vitest";
import { effectiveDuration, effectiveEnd, nameOfPath } from "../../../src/operator/model/cue";
import {
  cueFromEntry,
  isCompatibleProject,
  keptEntries,
  markersFromEntry,
  serializeProject,
  stripBom,
} from "../../../src/operator/model/projectFile";
import { cue } from "./fixtures";

const EXPECTED = `{
  "version": 1,
  "playlist": [
    {
      "name": "intro é.mp4",
      "path": "C:\\\\show\\\\intro é.mp4",
      "linked": true,
      "duration": 12.345,
      "fadeIn": 0.5,
      "fadeOut": 0,
      "trimStart": 1,
      "trimEnd": null,
      "notes": "say \\"hi\\"",
      "gainDb": -3,
      "markers": [
        {
          "time": 2.5,
          "label": "M1",
          "type": "marker"
        }
      ]
    },
    {
      "name": "b.wav",
      "path": "/media/b.wav",
      "linked": false,
      "duration": null,
      "fadeIn": 0,
      "fadeOut": 0,
      "trimStart": 0,
      "trimEnd": 7,
      "notes": "",
      "gainDb": 0,
      "markers": []
    }
  ]
}`;

describe("project file text", () => {
  const a = cue({
    id: "a",
    name: "intro é.mp4",
    path: "C:\\show\\intro é.mp4",
    linked: true,
    duration: 12.345,
    fadeIn: 0.5,
    trimStart: 1,
    notes: 'say "hi"',
    gainDb: -3,
  });
  const b = cue({ id: "b", name: "b.wav", path: "/media/b.wav", trimEnd: 7 });

  it("is written exactly, without ids, sources or a final line end", () => {
    const text = serializeProject([a, b], { a: [{ time: 2.5, label: "M1", type: "marker" }] });
    expect(text).toBe(EXPECTED);
  });

  it("writes a non-finite number as null", () => {
    const text = serializeProject([cue({ duration: Infinity, fadeIn: NaN })], {});
    const entry = JSON.parse(text).playlist[0];
    expect(entry.duration).toBeNull();
    expect(entry.fadeIn).toBeNull();
  });

  it("reads back to the same bytes, markers' further keys and order kept", () => {
    const original = JSON.stringify(
      {
        version: 1,
        playlist: [
          {
            name: "x.mov",
            path: "D:/x.mov",
            linked: false,
            duration: 0.1 + 0.2,
            fadeIn: 1,
            fadeOut: 2,
            trimStart: 3,
            trimEnd: 4.25,
            notes: "n",
            gainDb: 12,
            markers: [
              { label: "first", time: 1, colour: "red", extra: { deep: [1, 2] } },
              { time: 2, label: "FD1", type: "fade" },
            ],
          },
        ],
      },
      null,
      2,
    );
    const value = JSON.parse(stripBom("\uFEFF" + original));
    expect(isCompatibleProject(value)).toBe(true);
    const [entry] = keptEntries(value.playlist);
    const loaded = cueFromEntry(entry, "id1", "src");
    expect(serializeProject([loaded], { id1: markersFromEntry(entry)! })).toBe(original);
  });
});

describe("project loader's reading", () => {
  it.each([
    [{ version: 1, playlist: [] }, true],
    [{ version: 1.0, playlist: [] }, true],
    [{ version: 2, playlist: [{ name: "a", path: "b" }] }, false],
    [{ version: "1", playlist: [] }, false],
    [{ playlist: [] }, false],
    [{ version: 1, playlist: {} }, false],
    [[1, 2], false],
    [5, false],
    ["text", false],
  ])("%j compatible: %s", (value, ok) => {
    expect(isCompatibleProject(value)).toBe(ok);
  });

  it("throws for a top level of null, so OPEN reports a damaged file", () => {
    expect(() => isCompatibleProject(null)).toThrow();
  });

  it("skips entries without a non-empty name or path, and throws on a null entry", () => {
    const kept = keptEntries([
      { name: "a", path: "p" },
      { name: "", path: "p" },
      { name: "a" },
      { name: 3, path: "p" },
      "text",
      7,
      { name: "b", path: "q" },
    ]);
    expect(kept.map((e) => e.name)).toEqual(["a", "b"]);
    expect(() => keptEntries([{ name: "a", path: "p" }, null])).toThrow();
  });

  it("takes numbers without limits and defaults every value of the wrong kind", () => {
    const c = cueFromEntry(
      { name: "a", path: "p", linked: "yes", duration: "12", fadeIn: -2, fadeOut: null, trimStart: 99, trimEnd: "x", notes: 5, gainDb: 40 },
      "id",
      "src",
    );
    expect(c).toMatchObject({ linked: false, duration: null, fadeIn: -2, fadeOut: 0, trimStart: 99, trimEnd: null, notes: "", gainDb: 40 });
  });

  it("keeps only well-formed markers, and none gives no list", () => {
    const entry = {
      name: "a",
      path: "p",
      markers: [
        { time: 1, label: "keep" },
        { time: 2, label: "fade", type: "fade" },
        { time: 3, label: "null type", type: null },
        { time: "4", label: "text time" },
        { time: 5, label: "bad type", type: "cue" },
        null,
        "marker",
      ],
    };
    expect(markersFromEntry(entry)!.map((m) => m.label)).toEqual(["keep", "fade"]);
    expect(markersFromEntry({ name: "a", path: "p", markers: [null] })).toBeNull();
    expect(markersFromEntry({ name: "a", path: "p" })).toBeNull();
  });
});

describe("cue timing", () => {
  it.each([
    // duration, trimStart, trimEnd, effective duration
    [null, 0, null, null],
    [60, 0, null, 60],
    [60, 10, 50, 40],
    [60, 10, 90, 50],
    [60, 70, null, 0],
    [60, 30, 20, 0],
  ])("duration %s trimmed %s..%s lasts %s", (duration, trimStart, trimEnd, expected) => {
    expect(effectiveDuration({ duration, trimStart, trimEnd })).toBe(expected);
  });

  it("ends at the trim end or the media's end, whichever comes first", () => {
    expect(effectiveEnd({ trimEnd: 20 }, 30)).toBe(20);
    expect(effectiveEnd({ trimEnd: 40 }, 30)).toBe(30);
    expect(effectiveEnd({ trimEnd: null }, 30)).toBe(30);
  });

  it("names a cue after the last component of either slash", () => {
    expect(nameOfPath("C:\\a/b\\clip.mp4")).toBe("clip.mp4");
    expect(nameOfPath("/media/x/song.mp3")).toBe("song.mp3");
    expect(nameOfPath("plain.wav")).toBe("plain.wav");
  });
});
