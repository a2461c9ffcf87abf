import { describe, expect, it, vi } from "vitest";
import {
  appendCues,
  dragReorder,
  moveItem,
  removeItem,
  toggleLink,
  type PlaylistIndices,
} from "../../../src/operator/model/playlistOps";
import { cue } from "./fixtures";

const list = (n: number) => Array.from({ length: n }, (_, i) => cue({ id: `c${i}` }));
const ids = (s: PlaylistIndices | null) => s?.playlist.map((c) => c.id);
const state = (n: number, playingIndex: number, selectedIndex: number): PlaylistIndices => ({
  playlist: list(n),
  playingIndex,
  selectedIndex,
});

describe("moveItem", () => {
  it.each([
    // index, direction, playing before -> playing after, order after
    [1, "up", 1, 0, ["c1", "c0", "c2"]],
    [1, "up", 0, 1, ["c1", "c0", "c2"]],
    [1, "down", 2, 1, ["c0", "c2", "c1"]],
    [0, "down", -1, -1, ["c1", "c0", "c2"]],
  ] as const)("%s %s with cue %s playing: playing %s", (index, dir, playing, playingAfter, order) => {
    const next = moveItem(state(3, playing, 2), index, dir);
    expect(ids(next)).toEqual(order);
    expect(next!.playingIndex).toBe(playingAfter);
    expect(next!.selectedIndex).toBe(dir === "up" ? index - 1 : index + 1);
  });

  it.each([
    [0, "up"],
    [2, "down"],
    [3, "up"],
    [-1, "down"],
    [5, "up"],
    [1.5, "up"],
  ] as const)("refuses %s %s: source or target outside the list", (index, dir) => {
    expect(moveItem(state(3, 0, 0), index, dir)).toBeNull();
  });
});

describe("drag reorder", () => {
  it.each([
    // from, to, playing -> after, order
    [0, 3, 2, 1, ["c1", "c2", "c3", "c0"]],
    [0, 3, 0, 3, ["c1", "c2", "c3", "c0"]],
    [3, 1, 2, 3, ["c0", "c3", "c1", "c2"]],
    [3, 1, 0, 0, ["c0", "c3", "c1", "c2"]],
    [1, 2, 3, 3, ["c0", "c2", "c1", "c3"]],
  ])("cue %s onto row %s with cue %s playing: playing %s", (from, to, playing, after, order) => {
    const next = dragReorder(state(4, playing, playing), from, to);
    expect(ids(next)).toEqual(order);
    expect(next!.playingIndex).toBe(after);
    expect(next!.selectedIndex).toBe(after);
    expect(next!.playlist[after]?.id).toBe(`c${playing}`);
  });

  it("does nothing onto its own row or outside the list", () => {
    expect(dragReorder(state(3, 0, 0), 1, 1)).toBeNull();
    expect(dragReorder(state(3, 0, 0), 1, 3)).toBeNull();
  });
});

describe("removal", () => {
  it("keeps the playing cue playing when a cue above it goes, selection on its index", () => {
    const next = removeItem(state(3, 2, 0), 0)!;
    expect(ids(next)).toEqual(["c1", "c2"]);
    expect(next).toMatchObject({ playingIndex: 1, selectedIndex: 0, stopsPlayback: false });
  });

  it.each([
    // count, playing, selected, removed -> playing, selected, stops
    [3, 1, 1, 1, -1, 1, true],
    [3, 0, 2, 2, 0, 1, false],
    [1, -1, 0, 0, -1, -1, false],
  ])("%s cues, %s playing, %s selected, remove %s", (n, p, s, k, pAfter, sAfter, stops) => {
    expect(removeItem(state(n, p, s), k)).toMatchObject({ playingIndex: pAfter, selectedIndex: sAfter, stopsPlayback: stops });
  });

  it("ignores an index outside the list", () => {
    expect(removeItem(state(2, -1, 0), 2)).toBeNull();
  });
});

describe("link and append", () => {
  it("links any cue but the last", () => {
    const l = list(2);
    expect(toggleLink(l, 0)![0].linked).toBe(true);
    expect(toggleLink(l, 1)).toBeNull();
  });

  it("selects the first cue only when nothing was selected, and marks the change", () => {
    let playlist = list(0);
    let selected = -1;
    const markDirty = vi.fn();
    const target = {
      setPlaylist: (v: typeof playlist | ((p: typeof playlist) => typeof playlist)) => (playlist = typeof v === "function" ? v(playlist) : v),
      setSelectedIndex: (v: number | ((p: number) => number)) => (selected = typeof v === "function" ? v(selected) : v),
      markDirty,
    };
    appendCues(target, list(2));
    expect([playlist.length, selected]).toEqual([2, 0]);
    selected = 1;
    appendCues(target, list(1));
    expect([playlist.length, selected]).toEqual([3, 1]);
    appendCues(target, []);
    expect(markDirty).toHaveBeenCalledTimes(2);
  });
});
