import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue } from "../../../src/operator/model/cue";
import { missingMediaTexts } from "../../../src/operator/missing/missingTexts";
import { extensionOf } from "../../../src/operator/missing/locate";
import { useMissingFilePrompt } from "../../../src/operator/missing/useMissingFilePrompt";
import { useMissingFiles } from "../../../src/operator/missing/useMissingFiles";
import { cue, installShell, urlOf } from "../model/fixtures";

let fake: FakeShell;
beforeEach(() => {
  fake = installShell();
});
afterEach(() => vi.useRealTimers());

describe("MissingMediaDialog texts", () => {
  it.each([
    [
      "one of three missing",
      { missingFiles: ["b.mp4"], availableCount: 2, totalCount: 3 },
      {
        heading: "Missing media files",
        text: "1 of 3 media files could not be found at its original location.",
        hint: "You can load the project without the missing files, or cancel and restore them first.",
        continueLabel: "Load available (2)",
      },
    ],
    [
      "two of three missing",
      { missingFiles: ["a", "b"], availableCount: 1, totalCount: 3 },
      { text: "2 of 3 media files could not be found at their original location.", continueLabel: "Load available (1)" },
    ],
    [
      "all missing",
      { missingFiles: ["a", "b"], availableCount: 0, totalCount: 2 },
      {
        heading: "No media files found",
        text: "None of the 2 media files in this project could be found at their original location.",
        hint: "Make sure the media files are accessible, then try again.",
        continueLabel: null,
      },
    ],
    [
      "the only file missing",
      { missingFiles: ["a"], availableCount: 0, totalCount: 1 },
      { text: "None of the 1 media file in this project could be found at its original location.", continueLabel: null },
    ],
  ])("%s", (_, info, expected) => {
    expect(missingMediaTexts(info)).toMatchObject({ cancelLabel: "Cancel", ...expected });
  });
});

describe("watching the files", () => {
  it("marks a deleted file within 3 s and unmarks it when it is back, drawing nothing new for an equal result", async () => {
    vi.useFakeTimers();
    const cues = [cue({ path: "/a.mp4" }), cue({ path: "/b.mp4" }), cue({ path: "/c.mp4" })];
    fake.files.set("/a.mp4", "").set("/b.mp4", "");
    fake.failingExists.add("/c.mp4");
    const { result } = renderHook(() => useMissingFiles(cues).missingIds);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const first = result.current;
    expect([...first]).toEqual([cues[2].id]);

    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(result.current).toBe(first);

    fake.files.delete("/a.mp4");
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect([...result.current].sort()).toEqual([cues[0].id, cues[2].id].sort());

    fake.files.set("/a.mp4", "");
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect([...result.current]).toEqual([cues[2].id]);
  });

  it("checks the latest playlist, and starts over when the ids change", async () => {
    vi.useFakeTimers();
    const a = cue({ path: "/a.mp4" });
    const { result, rerender } = renderHook(({ list }) => useMissingFiles(list).missingIds, { initialProps: { list: [a] } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect([...result.current]).toEqual([a.id]);
    // Locate: same id, new path; the next check of the running watch sees it.
    fake.files.set("/found.mp4", "");
    rerender({ list: [{ ...a, path: "/found.mp4" }] });
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(result.current.size).toBe(0);

    const b = cue({ path: "/b.mp4" });
    rerender({ list: [{ ...a, path: "/found.mp4" }, b] });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect([...result.current]).toEqual([b.id]);
    rerender({ list: [] });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.size).toBe(0);
  });
});

describe("the watch over a long list", () => {
  /** Each existsMany call's paths; the watch makes no exists call of its own. */
  function recordChecks(): string[][] {
    const calls: string[][] = [];
    const existsMany = fake.fs.existsMany.bind(fake.fs);
    fake.fs.existsMany = (paths) => (calls.push([...paths]), existsMany(paths));
    fake.fs.exists = () => Promise.reject("the watch asks in one call");
    return calls;
  }

  it("asks only about the cues about to air and the rows in view, in one call; a row coming into view at once", async () => {
    vi.useFakeTimers();
    const cues = Array.from({ length: 250 }, (_, i) => cue({ path: `/m/${i}.mp4` }));
    for (const c of cues) fake.files.set(c.path, "");
    const calls = recordChecks();
    const { result, rerender } = renderHook(({ list, urgent }) => useMissingFiles(list, urgent), {
      initialProps: { list: cues, urgent: [200] },
    });
    // Until the list tells its view, the whole list counts as shown.
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(calls).toHaveLength(1);
    expect(new Set(calls[0]).size).toBe(250);
    act(() => result.current.onRowsInView(10, 20));
    const onScreen = (list: Cue[], from: number) => [200, ...Array.from({ length: 10 }, (_, k) => from + k)].map((i) => list[i].path);

    // The urgent cue and a shown one are marked at the next check; one off screen is not asked about.
    for (const i of [200, 15, 150]) fake.files.delete(cues[i].path);
    await act(() => vi.advanceTimersByTimeAsync(0));
    calls.length = 0;
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(calls).toEqual([onScreen(cues, 10)]);
    expect([...result.current.missingIds].sort()).toEqual([cues[15].id, cues[200].id].sort());

    // Scrolled to it, the far cue is asked about at once, not at the next check; the mark of a
    // row gone off screen stays as it was.
    act(() => result.current.onRowsInView(145, 155));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect([...result.current.missingIds].sort()).toEqual([cues[15].id, cues[150].id, cues[200].id].sort());

    // A cue added in view is asked about at once too.
    const added = cue({ path: "/m/new.mp4" });
    const list = [...cues.slice(0, 146), added, ...cues.slice(146)];
    calls.length = 0;
    rerender({ list, urgent: [] });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.missingIds.has(added.id)).toBe(true);
    expect(calls).toHaveLength(1);
    expect(calls[0].length).toBeLessThanOrEqual(10);
  });

  it("keeps the last mark of a file not known in time, and counts every file of a failed call missing", async () => {
    vi.useFakeTimers();
    const [slow, gone, fast] = [cue({ path: "/net/a.mp4" }), cue({ path: "/net/b.mp4" }), cue({ path: "/local/c.mp4" })];
    fake.files.set(slow.path, "").set(fast.path, "");
    const calls = recordChecks();
    const { result } = renderHook(() => useMissingFiles([slow, gone, fast]).missingIds);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect([...result.current]).toEqual([gone.id]);

    // The network disk stalls: its files keep their marks, the local one is still watched.
    fake.unknownExists.add(slow.path).add(gone.path);
    fake.files.delete(slow.path);
    fake.files.delete(fast.path);
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect([...result.current].sort()).toEqual([gone.id, fast.id].sort());

    fake.fs.existsMany = () => Promise.reject("File access is not available");
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(result.current.size).toBe(3);
    expect(calls).toHaveLength(2);
  });
});

function useHarness(initial: Cue[], removeItem: (i: number) => void) {
  const [playlist, setPlaylist] = useState(initial);
  const markDirty = vi.fn();
  const prompt = useMissingFilePrompt({ playlist, setPlaylist, markDirty, removeItem });
  return { playlist, setPlaylist, ...prompt };
}

describe("MissingFileDialog", () => {
  it.each([
    ["clip.MOV", "MOV"],
    ["archive.tar.gz", "gz"],
    ["noext", null],
    ["trailing.", null],
  ])("the extension of %s is %s", (name, ext) => expect(extensionOf(name)).toBe(ext));

  it("Locate points the cue at the chosen file and keeps everything else", async () => {
    const c = cue({ id: "keep", name: "old.mov", path: "C:\\gone\\old.mov", trimStart: 4, notes: "n", duration: 9 });
    const { result } = renderHook(() => useHarness([cue(), c], vi.fn()));
    act(() => result.current.requestMissingFile(1));
    expect(result.current.missingFilePrompt?.fileName).toBe("old.mov");

    await act(() => result.current.missingFilePrompt!.onLocate());
    expect(fake.dialogs[0].options).toEqual({ multiple: false, filters: [{ name: "Media", extensions: ["mov"] }] });
    expect(result.current.missingFilePrompt).not.toBeNull();

    fake.dialogAnswers.push("D:/new/take2.mov");
    await act(() => result.current.missingFilePrompt!.onLocate());
    expect(result.current.playlist[1]).toEqual({ ...c, name: "take2.mov", path: "D:/new/take2.mov", src: urlOf("D:/new/take2.mov") });
    expect(fake.callsOf("allow_asset_path")).toEqual([{ path: "D:/new/take2.mov" }]);
    expect(result.current.missingFilePrompt).toBeNull();
  });

  it("offers no extension for a name without a dot", async () => {
    const { result } = renderHook(() => useHarness([cue({ name: "README" })], vi.fn()));
    act(() => result.current.requestMissingFile(0));
    await act(() => result.current.missingFilePrompt!.onLocate());
    expect(fake.dialogs[0].options).toMatchObject({ filters: [{ name: "Media", extensions: [] }] });
  });

  it("Remove removes the prompt's cue; Cancel only closes; a vanished cue shows no prompt", () => {
    const removeItem = vi.fn();
    const { result } = renderHook(() => useHarness([cue(), cue()], removeItem));
    act(() => result.current.requestMissingFile(1));
    act(() => result.current.missingFilePrompt!.onRemove());
    expect(removeItem).toHaveBeenCalledWith(1);
    expect(result.current.missingFilePrompt).toBeNull();

    act(() => result.current.requestMissingFile(0));
    act(() => result.current.missingFilePrompt!.onCancel());
    expect(result.current.missingFilePrompt).toBeNull();

    act(() => result.current.requestMissingFile(1));
    act(() => result.current.setPlaylist([cue()]));
    expect(result.current.missingFilePrompt).toBeNull();
  });
});
