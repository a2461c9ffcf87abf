import { act, renderHook, waitFor } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue, MarkersMap } from "../../../src/operator/model/cue";
import { LOAD_CONCURRENCY } from "../../../src/operator/model/loadProject";
import { serializeProject } from "../../../src/operator/model/projectFile";
import { useDirtyFlag } from "../../../src/operator/model/useDirtyFlag";
import { useProject } from "../../../src/operator/model/useProject";
import { cue, installShell, urlOf } from "./fixtures";

function useHarness(initial: Cue[]) {
  const [playlist, setPlaylist] = useState(initial);
  const [markers, setMarkers] = useState<MarkersMap>({});
  const [selectedIndex, setSelectedIndex] = useState(initial.length ? 1 : -1);
  const [playingIndex, setPlayingIndex] = useState(initial.length ? 0 : -1);
  const dirty = useDirtyFlag();
  const project = useProject({
    playlist,
    markers,
    setPlaylist,
    setMarkers,
    setSelectedIndex,
    setPlayingIndex,
    setPlayingId: () => {},
    setCurrentTime: () => {},
    setDuration: () => {},
    clearDirty: dirty.clearDirty,
    markDirty: dirty.markDirty,
  });
  return { playlist, markers, selectedIndex, playingIndex, ...dirty, ...project };
}

const entry = (name: string, extra: object = {}) => ({ name, path: `C:\\show\\${name}`, ...extra });
const projectText = (playlist: unknown[], version: unknown = 1) => JSON.stringify({ version, playlist }, null, 2);

let fake: FakeShell;
beforeEach(() => {
  fake = installShell();
});

function messages() {
  return fake.dialogs.filter((d) => d.kind === "message").map((d) => ({ text: d.text, ...(d.options as object) }));
}

describe("SAVE", () => {
  it("writes the project text to the chosen path and clears the dirty flag", async () => {
    const cues = [cue({ id: "a" }), cue({ id: "b" })];
    const { result } = renderHook(() => useHarness(cues));
    act(() => result.current.markDirty());
    fake.dialogAnswers.push("D:\\shows\\night.vantor");
    await act(async () => expect(await result.current.exportProject()).toBe(true));
    expect(fake.dialogs[0].options).toEqual({
      filters: [{ name: "Vantor Project", extensions: ["vantor"] }],
      defaultPath: "project.vantor",
    });
    expect(fake.files.get("D:\\shows\\night.vantor")).toBe(serializeProject(cues, {}));
    expect(result.current.isDirty).toBe(false);
  });

  it.each([
    ["a name with a dot", "C:\\Show 12.05", "C:\\Show 12.05.vantor"],
    ["the extension in capitals", "C:\\SHOW.VANTOR", "C:\\SHOW.VANTOR"],
  ])("saves %s under the project extension", async (_, chosen, written) => {
    fake.dialogAnswers.push(chosen);
    const { result } = renderHook(() => useHarness([cue()]));
    await act(async () => void (await result.current.exportProject()));
    expect([...fake.files.keys()]).toEqual([written]);
  });

  it("asks before the extended name replaces a file", async () => {
    fake.files.set("C:\\Show 12.05.vantor", "older");
    fake.dialogAnswers.push("C:\\Show 12.05", false);
    const { result } = renderHook(() => useHarness([cue()]));
    await act(async () => expect(await result.current.exportProject()).toBe(false));
    expect(fake.files.get("C:\\Show 12.05.vantor")).toBe("older");
  });

  it("answers false and writes nothing when the dialog is cancelled", async () => {
    const { result } = renderHook(() => useHarness([cue()]));
    act(() => result.current.markDirty());
    await act(async () => expect(await result.current.exportProject()).toBe(false));
    expect(fake.files.size).toBe(0);
    expect(result.current.isDirty).toBe(true);
  });

  it("shows a failed write, keeps the dirty flag and rejects", async () => {
    const { result } = renderHook(() => useHarness([cue()]));
    act(() => result.current.markDirty());
    fake.fs.writeTextFile = async () => {
      throw "No space left on device";
    };
    fake.dialogAnswers.push("D:\\x.vantor");
    await act(async () => {
      await expect(result.current.exportProject()).rejects.toBe("No space left on device");
    });
    expect(messages()).toEqual([{ text: "Save failed: No space left on device", title: "Save Error", kind: "error" }]);
    expect(result.current.isDirty).toBe(true);
  });
});

describe("OPEN of a project", () => {
  it("asks about missing files, and Continue loads every kept entry", async () => {
    const text = projectText([
      entry("a.mp4", { duration: 10, markers: [{ time: 1, label: "M1" }] }),
      entry("b.mp4"),
      entry("c.mp4"),
      { name: "", path: "skipped" },
    ]);
    fake.files.set("C:\\p.vantor", "\uFEFF" + text);
    fake.files.set("C:\\show\\a.mp4", "");
    fake.files.set("C:\\show\\c.mp4", "");
    fake.handle("get_cached_transcode", ({ inputPath }) => (inputPath === "C:\\show\\c.mp4" ? "/cache/c.mp4" : null));
    fake.dialogAnswers.push(["C:\\clip.mp4", "C:\\p.vantor"]);
    const { result } = renderHook(() => useHarness([cue(), cue()]));
    act(() => result.current.markDirty());

    let open!: Promise<void>;
    act(() => void (open = result.current.importProject()));
    await waitFor(() => expect(result.current.missingMediaDialog).not.toBeNull());
    expect(result.current.missingMediaDialog).toMatchObject({ missingFiles: ["b.mp4"], availableCount: 2, totalCount: 3 });
    expect(result.current.isLoading).toBe(true);

    await act(async () => {
      result.current.missingMediaDialog!.onContinue();
      await open;
    });
    const { playlist, markers } = result.current;
    expect(playlist.map((c) => c.name)).toEqual(["a.mp4", "b.mp4", "c.mp4"]);
    expect(playlist.map((c) => c.src)).toEqual([urlOf("C:\\show\\a.mp4"), urlOf("C:\\show\\b.mp4"), urlOf("/cache/c.mp4")]);
    expect(playlist[2].path).toBe("C:\\show\\c.mp4");
    expect(markers[playlist[0].id]).toEqual([{ time: 1, label: "M1" }]);
    expect(Object.keys(markers)).toHaveLength(1);
    expect(result.current).toMatchObject({ selectedIndex: 0, playingIndex: -1, isDirty: false, isLoading: false, missingMediaDialog: null });
    expect(fake.callsOf("allow_asset_path").map((a) => a.path)).toContain("/cache/c.mp4");
  });

  it("changes nothing when the missing-media question is cancelled", async () => {
    fake.files.set("C:\\p.vantor", projectText([entry("gone.mp4")]));
    fake.dialogAnswers.push("C:\\p.vantor");
    const before = [cue()];
    const { result } = renderHook(() => useHarness(before));
    let open!: Promise<void>;
    act(() => void (open = result.current.importProject()));
    await waitFor(() => expect(result.current.missingMediaDialog).not.toBeNull());
    await act(async () => {
      result.current.missingMediaDialog!.onCancel();
      await open;
    });
    expect(result.current.playlist).toBe(before);
    expect(result.current.isLoading).toBe(false);
    expect(messages()).toEqual([]);
  });

  it("saves a loaded file back to the same bytes", async () => {
    const text = projectText([
      entry("a.mp4", { linked: true, duration: null, fadeIn: 0, fadeOut: 1.5, trimStart: 0, trimEnd: null, notes: "x", gainDb: -1, markers: [{ time: 3, label: "cue", color: "#f00" }] }),
    ]);
    fake.files.set("C:\\p.vantor", text);
    fake.files.set("C:\\show\\a.mp4", "");
    fake.dialogAnswers.push("C:\\p.vantor", "C:\\q.vantor");
    const { result } = renderHook(() => useHarness([]));
    await act(() => result.current.importProject());
    await act(async () => void (await result.current.exportProject()));
    expect(fake.files.get("C:\\q.vantor")).toBe(text);
  });

  it("asks the core about many entries at once, within a bound, and keeps the file's order", async () => {
    const names = Array.from({ length: 2 * LOAD_CONCURRENCY + 5 }, (_, i) => `${i}.mp4`);
    fake.files.set("C:\\p.vantor", projectText(names.map((n) => entry(n))));
    for (const n of names) fake.files.set(`C:\\show\\${n}`, "");
    let inFlight = 0;
    let most = 0;
    fake.handle("get_cached_transcode", async () => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      return null;
    });
    fake.dialogAnswers.push("C:\\p.vantor");
    const { result } = renderHook(() => useHarness([]));
    await act(() => result.current.importProject());
    expect(result.current.playlist.map((c) => c.name)).toEqual(names);
    expect(most).toBeGreaterThan(1);
    expect(most).toBeLessThanOrEqual(LOAD_CONCURRENCY);
  });

  it("asks about every file's presence in one call; one not known in time is asked about alone", async () => {
    const names = ["a.mp4", "slow-here.mp4", "slow-gone.mp4", "gone.mp4"];
    fake.files.set("C:\\p.vantor", projectText(names.map((n) => entry(n))));
    fake.files.set("C:\\show\\a.mp4", "").set("C:\\show\\slow-here.mp4", "");
    fake.unknownExists.add("C:\\show\\slow-here.mp4").add("C:\\show\\slow-gone.mp4");
    const batches: string[][] = [];
    const single: string[] = [];
    const { existsMany, exists } = fake.fs;
    fake.fs.existsMany = (paths) => (batches.push([...paths]), existsMany(paths));
    fake.fs.exists = (path) => (single.push(path), exists(path));
    fake.dialogAnswers.push("C:\\p.vantor");
    const { result } = renderHook(() => useHarness([]));
    let open!: Promise<void>;
    act(() => void (open = result.current.importProject()));
    await waitFor(() => expect(result.current.missingMediaDialog).not.toBeNull());
    expect(result.current.missingMediaDialog).toMatchObject({ missingFiles: ["slow-gone.mp4", "gone.mp4"], availableCount: 2 });
    expect(batches).toEqual([names.map((n) => `C:\\show\\${n}`)]);
    expect(single).toEqual(["C:\\show\\slow-here.mp4", "C:\\show\\slow-gone.mp4"]);
    await act(async () => {
      result.current.missingMediaDialog!.onCancel();
      await open;
    });
  });

  it("an entry whose path is no well-formed text is left out, the others load", async () => {
    fake.files.set("C:\\p.vantor", projectText([entry("a.mp4"), { name: "bad.mp4", path: "C:\\show\\\ud800.mp4" }]));
    fake.files.set("C:\\show\\a.mp4", "");
    fake.dialogAnswers.push("C:\\p.vantor");
    const { result } = renderHook(() => useHarness([]));
    await act(() => result.current.importProject());
    expect(result.current.playlist.map((c) => c.name)).toEqual(["a.mp4"]);
    expect(messages()).toEqual([]);
  });

  it("loads an empty playlist, selecting nothing", async () => {
    fake.files.set("C:\\p.vantor", projectText([]));
    fake.dialogAnswers.push("C:\\p.vantor");
    const { result } = renderHook(() => useHarness([cue()]));
    await act(() => result.current.importProject());
    expect(result.current.playlist).toEqual([]);
    expect(result.current.selectedIndex).toBe(-1);
  });

  const IMPORT_ERROR = {
    text: "Unable to load the project. The file may be corrupted or in an incompatible format.",
    title: "Import Error",
    kind: "error",
  };
  const INCOMPATIBLE = {
    text: "This project file is not compatible with this version of Vantor.",
    title: "Incompatible format",
    kind: "error",
  };
  it.each([
    ["text that is not JSON", "{ not json", IMPORT_ERROR],
    ["a null entry", projectText([entry("a.mp4"), null]), IMPORT_ERROR],
    ["a null top level", "null", IMPORT_ERROR],
    ["version 2", projectText([entry("a.mp4")], 2), INCOMPATIBLE],
    ["version as text", projectText([entry("a.mp4")], "1"), INCOMPATIBLE],
    ["an array top level", "[]", INCOMPATIBLE],
  ])("refuses %s and keeps the playlist", async (_, text, box) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.files.set("C:\\p.vantor", text);
    fake.files.set("C:\\show\\a.mp4", "");
    fake.dialogAnswers.push("C:\\p.vantor");
    const before = [cue()];
    const { result } = renderHook(() => useHarness(before));
    await act(() => result.current.importProject());
    expect(messages()).toEqual([box]);
    expect(result.current.playlist).toBe(before);
    expect(result.current.isLoading).toBe(false);
  });
});

describe("OPEN of media files", () => {
  it("adds the chosen media files as cues and ignores the rest", async () => {
    fake.dialogAnswers.push(["C:\\a.MP4", "C:\\notes.txt", "/m/b.wav"]);
    const { result } = renderHook(() => useHarness([]));
    await act(() => result.current.importProject());
    expect(result.current.playlist.map((c) => [c.name, c.src])).toEqual([
      ["a.MP4", urlOf("C:\\a.MP4")],
      ["b.wav", urlOf("/m/b.wav")],
    ]);
    expect(result.current.selectedIndex).toBe(0);
    expect(result.current.isDirty).toBe(true);
    expect((fake.dialogs[0].options as { filters: unknown }).filters).toEqual([
      { name: "All Supported", extensions: ["vantor", "mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "mp3", "wav", "flac", "aac", "ogg", "wma"] },
      { name: "Vantor Project", extensions: ["vantor"] },
      { name: "Media Files", extensions: ["mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "mp3", "wav", "flac", "aac", "ogg", "wma"] },
    ]);
  });
});
