import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue } from "../../../src/operator/model/cue";
import { importFiles, listenFileDrop } from "../../../src/operator/intake/importFiles";
import { installShell, urlOf } from "../model/fixtures";

let fake: FakeShell;
let playlist: Cue[];
let selected: number;
const target = {
  setPlaylist: (v: Cue[] | ((p: Cue[]) => Cue[])) => (playlist = typeof v === "function" ? v(playlist) : v),
  setSelectedIndex: (v: number | ((p: number) => number)) => (selected = typeof v === "function" ? v(selected) : v),
  markDirty: vi.fn(),
};
beforeEach(() => {
  fake = installShell();
  playlist = [];
  selected = -1;
  target.markDirty.mockClear();
});

describe("IMPORT", () => {
  it("adds the chosen files in order, a converted one playing its cached copy", async () => {
    fake.handle("get_cached_transcode", ({ inputPath }) => (inputPath === "C:\\v\\old.avi" ? "/cache/abc.mp4" : null));
    fake.dialogAnswers.push(["C:\\v\\old.avi", "D:/music/song.mp3", "C:\\v\\old.avi", "C:\\readme.txt"]);
    await importFiles(target);
    expect(playlist.map((c) => [c.name, c.path, c.src])).toEqual([
      ["old.avi", "C:\\v\\old.avi", urlOf("/cache/abc.mp4")],
      ["song.mp3", "D:/music/song.mp3", urlOf("D:/music/song.mp3")],
      ["old.avi", "C:\\v\\old.avi", urlOf("/cache/abc.mp4")],
      ["readme.txt", "C:\\readme.txt", urlOf("C:\\readme.txt")],
    ]);
    expect(new Set(playlist.map((c) => c.id)).size).toBe(4);
    expect(playlist[0]).toMatchObject({ linked: false, duration: null, fadeIn: 0, fadeOut: 0, trimStart: 0, trimEnd: null, notes: "", gainDb: 0 });
    expect([selected, target.markDirty.mock.calls.length]).toEqual([0, 1]);
    expect((fake.dialogs[0].options as { filters: unknown }).filters).toEqual([
      { name: "Media", extensions: ["mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "mp3", "wav", "flac", "aac", "m4a", "ogg", "wma"] },
    ]);
  });

  it("adds a file whose permission or copy lookup fails all the same", async () => {
    fake.handle("allow_asset_path", () => Promise.reject("Path must be absolute"));
    fake.handle("get_cached_transcode", () => Promise.reject("boom"));
    fake.dialogAnswers.push("C:\\a.mp4");
    await importFiles(target);
    expect(playlist.map((c) => c.src)).toEqual([urlOf("C:\\a.mp4")]);
  });

  it("does nothing when the dialog is cancelled", async () => {
    await importFiles(target);
    expect(playlist).toEqual([]);
    expect(target.markDirty).not.toHaveBeenCalled();
  });
});

describe("drop", () => {
  it("takes only media files and says nothing about the rest", async () => {
    await listenFileDrop(target);
    fake.deliver("vantor://file-drop", ["C:\\show.vantor", "C:\\folder", "C:\\notes.txt"]);
    await new Promise((r) => setTimeout(r, 0));
    expect(playlist).toEqual([]);
    expect(target.markDirty).not.toHaveBeenCalled();

    fake.deliver("vantor://file-drop", ["C:\\a.WEBM", "C:\\b.txt", "/c.m4a"]);
    await vi.waitFor(() => expect(playlist.map((c) => c.name)).toEqual(["a.WEBM", "c.m4a"]));
  });
});
