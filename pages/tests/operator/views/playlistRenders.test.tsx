// How often rows render: the list's own props and callbacks must keep each row's inputs equal
// unless its cue or its state changed, or every change would draw the whole list again.
import { act, render } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { newCue, type Cue } from "../../../src/operator/model/cue";
import { Playlist, type PlaylistProps } from "../../../src/operator/views/Playlist";

const renders = new Map<number, number>();
vi.mock("../../../src/operator/views/PlaylistItem", async (original) => {
  const real = await original<typeof import("../../../src/operator/views/PlaylistItem")>();
  const { memo } = await import("react");
  const Counted = (p: Parameters<typeof real.PlaylistItemView>[0]) => {
    renders.set(p.index, (renders.get(p.index) ?? 0) + 1);
    return real.PlaylistItemView(p);
  };
  return { ...real, PlaylistItem: memo(Counted) };
});

const none = () => {};
const stable = { setSelectedIndex: none, playVideo: none, handleItemPointerDown: none, toggleLink: none, setFadePopupIndex: none };

function Harness({ initial, expose }: { initial: Cue[]; expose: (set: { list: (l: Cue[]) => void; select: (i: number) => void; tick: () => void }) => void }) {
  const [playlist, setPlaylist] = useState(initial);
  const [selectedIndex, setSelectedIndex] = useState(0);
  const [, setTick] = useState(0);
  expose({ list: setPlaylist, select: setSelectedIndex, tick: () => setTick((t) => t + 1) });
  const p: PlaylistProps = {
    playlist,
    selectedIndex,
    playingIndex: -1,
    dragIndex: null,
    dragOverIndex: null,
    isDraggingItem: false,
    fadePopupIndex: null,
    missingIds: EMPTY,
    unsupportedIds: EMPTY,
    transcodingId: null,
    transcodePercent: 0,
    isLoading: false,
    ...stable,
    updateFade: none,
    importFiles: none,
    onScrubPreview: none,
    onConvert: none,
    updateNotes: none,
  };
  return <Playlist {...p} />;
}
const EMPTY = new Set<string>();

describe("rows render only when their own inputs change", () => {
  it("a parent's render, a change of one cue and a move of the selection redraw only the rows concerned", () => {
    const list = Array.from({ length: 30 }, (_, i) => newCue(`/m/${i}.mp4`, `src-${i}`));
    let set!: Parameters<Parameters<typeof Harness>[0]["expose"]>[0];
    render(<Harness initial={list} expose={(s) => (set = s)} />);
    const since = () => {
      const out = [...renders.entries()].filter(([, n]) => n > 0).map(([i]) => i).sort((a, b) => a - b);
      renders.clear();
      return out;
    };
    since();
    act(() => set.tick());
    expect(since()).toEqual([]);
    act(() => set.list(list.map((c, i) => (i === 7 ? { ...c, notes: "changed" } : c))));
    expect(since()).toEqual([7]);
    act(() => set.select(1));
    expect(since()).toEqual([0, 1]);
  });
});
