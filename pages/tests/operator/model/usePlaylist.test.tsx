import { act, renderHook, waitFor } from "@testing-library/react";
import type { PointerEvent as ReactPointerEvent } from "react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue } from "../../../src/operator/model/cue";
import { updateCueById } from "../../../src/operator/model/playlistOps";
import { PROBE_REPORT_MS, usePlaylist } from "../../../src/operator/model/usePlaylist";
import { cue, installShell } from "./fixtures";

let fake: FakeShell;
beforeEach(() => {
  fake = installShell();
  fake.handle("native_open", () => ({ duration: 30 }));
});

function useHarness(initial: Cue[], playing: number, selected: number) {
  const [playlist, setPlaylist] = useState(initial);
  const [selectedIndex, setSelectedIndex] = useState(selected);
  const [playingIndex, setPlayingIndex] = useState(playing);
  const [dirtyCount, setDirtyCount] = useState(0);
  const ops = usePlaylist({
    playlist,
    setPlaylist,
    selectedIndex,
    setSelectedIndex,
    playingIndex,
    setPlayingIndex,
    markDirty: () => setDirtyCount((n) => n + 1),
    onProbeError: vi.fn(),
  });
  return { playlist, setPlaylist, selectedIndex, playingIndex, dirtyCount, ...ops };
}

const four = () => [0, 1, 2, 3].map((i) => cue({ id: `c${i}` }));
const ids = (list: Cue[]) => list.map((c) => c.id);

/** Playlist rows as the view draws them, so the gesture can find the row under the pointer. */
function rows(n: number) {
  document.body.innerHTML = Array.from({ length: n }, (_, i) => `<div class="playlist-item" data-index="${i}"><button class="link-btn"></button><span>row</span></div>`).join("");
  let under: Element | null = null;
  document.elementFromPoint = () => under;
  return {
    over: (i: number | null) => (under = i === null ? null : document.querySelector(`[data-index="${i}"] span`)),
    press: (i: number, selector = "span") =>
      ({ target: document.querySelector(`[data-index="${i}"] ${selector}`), preventDefault: vi.fn() }) as unknown as ReactPointerEvent,
  };
}

describe("playlist operations", () => {
  it("drags cue 0 onto row 3 while cue 2 plays: the playing cue moves to index 1", () => {
    const { result } = renderHook(() => useHarness(four(), 2, 0));
    const ui = rows(4);
    const press = ui.press(0);
    act(() => result.current.handleItemPointerDown(press, 0));
    expect(press.preventDefault).toHaveBeenCalled();
    expect(result.current).toMatchObject({ dragIndex: 0, isDraggingItem: true });
    act(() => {
      ui.over(3);
      window.dispatchEvent(new MouseEvent("pointermove"));
      ui.over(null);
      window.dispatchEvent(new MouseEvent("pointermove"));
    });
    expect(result.current.dragOverIndex).toBe(3);
    act(() => void window.dispatchEvent(new MouseEvent("pointerup")));
    expect(ids(result.current.playlist)).toEqual(["c1", "c2", "c3", "c0"]);
    expect(result.current).toMatchObject({ playingIndex: 1, selectedIndex: 3, dirtyCount: 1, dragIndex: null, isDraggingItem: false });
  });

  it("a cancelled drag reorders nothing, then or at the next release", () => {
    const { result } = renderHook(() => useHarness(four(), -1, 0));
    const ui = rows(4);
    act(() => result.current.handleItemPointerDown(ui.press(0), 0));
    act(() => {
      ui.over(2);
      window.dispatchEvent(new MouseEvent("pointermove"));
      window.dispatchEvent(new MouseEvent("pointercancel"));
    });
    expect(result.current).toMatchObject({ dragIndex: null, dragOverIndex: null, isDraggingItem: false });
    act(() => void window.dispatchEvent(new MouseEvent("pointerup")));
    expect(ids(result.current.playlist)).toEqual(["c0", "c1", "c2", "c3"]);
    expect(result.current.dirtyCount).toBe(0);
  });

  it("ignores a press on the link button, and a release without a target changes nothing", () => {
    const { result } = renderHook(() => useHarness(four(), -1, 0));
    const ui = rows(4);
    act(() => result.current.handleItemPointerDown(ui.press(1, ".link-btn"), 1));
    expect(result.current.isDraggingItem).toBe(false);
    act(() => result.current.handleItemPointerDown(ui.press(1), 1));
    act(() => {
      ui.over(1);
      window.dispatchEvent(new MouseEvent("pointermove"));
      window.dispatchEvent(new MouseEvent("pointerup"));
    });
    expect(result.current).toMatchObject({ dirtyCount: 0, isDraggingItem: false });
  });

  it("moves, links and notes with the dirty flag, and leaves it alone when nothing happens", () => {
    const { result } = renderHook(() => useHarness(four(), 3, 0));
    act(() => result.current.moveItem(3, "down"));
    act(() => result.current.moveItem(4, "up"));
    act(() => result.current.toggleLink(3));
    expect(result.current.dirtyCount).toBe(0);
    act(() => result.current.moveItem(3, "up"));
    expect(result.current).toMatchObject({ playingIndex: 2, selectedIndex: 2, dirtyCount: 1 });
    act(() => result.current.toggleLink(0));
    act(() => result.current.updateNotes(1, result.current.playlist[1].notes));
    expect(result.current.playlist[0].linked).toBe(true);
    expect(result.current.dirtyCount).toBe(3);
  });

  type Ops = ReturnType<typeof useHarness>;
  it.each<[string, (r: Ops) => void, (list: Cue[]) => boolean]>([
    ["a link", (r) => r.toggleLink(0), (list) => list[0].linked],
    ["a note", (r) => r.updateNotes(0, "x"), (list) => list[0].notes === "x"],
    ["a move", (r) => r.moveItem(0, "down"), (list) => ids(list)[0] === "c1"],
  ])("%s, a conversion's new source and a link in one frame all land", (_, operation, landed) => {
    const { result } = renderHook(() => useHarness(four(), -1, 0));
    act(() => {
      result.current.setPlaylist((list) => updateCueById(list, "c0", () => ({ src: "converted" })));
      operation(result.current);
      result.current.toggleLink(2);
    });
    const list = result.current.playlist;
    expect(list.find((c) => c.id === "c0")?.src).toBe("converted");
    expect(list.find((c) => c.id === "c2")?.linked).toBe(true);
    expect(landed(list)).toBe(true);
  });

  it("fills unknown durations from the probe without the dirty flag", async () => {
    const cues = [cue({ path: "/a.mp4" }), cue({ path: "/b.mp4", duration: 12 })];
    fake.files.set("/a.mp4", "").set("/b.mp4", "");
    const { result } = renderHook(() => useHarness(cues, -1, 0));
    await waitFor(() => expect(result.current.playlist.map((c) => c.duration)).toEqual([30, 12]));
    expect(result.current.dirtyCount).toBe(0);
  });

  it("writes the durations found together, not the list once per cue", async () => {
    vi.useFakeTimers();
    try {
      const cues = Array.from({ length: 6 }, (_, i) => cue({ path: `/d/${i}.mp4` }));
      cues.forEach((c) => fake.files.set(c.path, ""));
      const seen = new Set<Cue[]>();
      const { result } = renderHook(() => {
        const h = useHarness(cues, -1, 0);
        seen.add(h.playlist);
        return h;
      });
      await act(() => vi.advanceTimersByTimeAsync(PROBE_REPORT_MS - 1));
      expect(result.current.playlist).toBe(cues);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(result.current.playlist.map((c) => c.duration)).toEqual(cues.map(() => 30));
      expect(seen.size).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
