// Index arithmetic of the playlist operations. Each takes the list with the playing and the
// selected index and answers the new ones, or null when the operation does nothing (so the
// caller leaves the dirty flag alone too).
import type { Cue } from "./cue";

/** A state setter that takes a value or an update of the previous value. */
export type Setter<T> = (value: T | ((previous: T) => T)) => void;

export interface PlaylistIndices {
  playlist: Cue[];
  playingIndex: number;
  selectedIndex: number;
}

export type Direction = "up" | "down";

/**
 * Swaps the cue at `index` with its neighbour; nothing when either lies outside the list. The
 * playing index follows the cue that plays; the selection goes to the target.
 */
export function moveItem(state: PlaylistIndices, index: number, direction: Direction): PlaylistIndices | null {
  const { playlist, playingIndex } = state;
  const target = direction === "up" ? index - 1 : index + 1;
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < playlist.length;
  if (!inside(index) || !inside(target)) return null;
  const next = playlist.slice();
  [next[index], next[target]] = [next[target], next[index]];
  return {
    playlist: next,
    playingIndex: playingIndex === index ? target : playingIndex === target ? index : playingIndex,
    selectedIndex: target,
  };
}

/** Where an index lands after the cue at `from` was taken out and inserted at `to`. */
export function indexAfterDrag(p: number, from: number, to: number): number {
  if (p === from) return to;
  if (from < p && to >= p) return p - 1;
  if (from > p && to <= p) return p + 1;
  return p;
}

/** The drag reorder: the cue at `from` moves to `to`; both indices follow their cues. */
export function dragReorder(state: PlaylistIndices, from: number, to: number): PlaylistIndices | null {
  const { playlist } = state;
  const inside = (i: number) => i >= 0 && i < playlist.length;
  if (from === to || !inside(from) || !inside(to)) return null;
  const next = playlist.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return {
    playlist: next,
    playingIndex: indexAfterDrag(state.playingIndex, from, to),
    selectedIndex: indexAfterDrag(state.selectedIndex, from, to),
  };
}

export interface Removal extends PlaylistIndices {
  /** The removed cue was the playing one: the caller stops playback. */
  stopsPlayback: boolean;
}

/**
 * Takes cue k out. A cue playing below it keeps playing under its new index; the selection
 * stays on its index, which now holds the next cue, or moves to the new last cue (-1 when empty).
 */
export function removeItem(state: PlaylistIndices, k: number): Removal | null {
  const { playlist, playingIndex, selectedIndex } = state;
  if (!Number.isInteger(k) || k < 0 || k >= playlist.length) return null;
  return {
    playlist: playlist.filter((_, i) => i !== k),
    stopsPlayback: k === playingIndex,
    playingIndex: k === playingIndex ? -1 : k < playingIndex ? playingIndex - 1 : playingIndex,
    selectedIndex: Math.min(selectedIndex, playlist.length - 2),
  };
}

/** Flips `linked`; the last cue cannot be linked. */
export function toggleLink(playlist: Cue[], index: number): Cue[] | null {
  if (index < 0 || index >= playlist.length - 1) return null;
  return updateCueAt(playlist, index, { linked: !playlist[index].linked });
}

/** The list with the cue at `index` changed; null for an index outside the list. */
export function updateCueAt(playlist: Cue[], index: number, change: Partial<Cue>): Cue[] | null {
  if (index < 0 || index >= playlist.length) return null;
  return playlist.map((cue, i) => (i === index ? { ...cue, ...change } : cue));
}

/** The list with the cue of `id` changed; the same list when no cue has that id or `change` answers null. */
export function updateCueById(playlist: Cue[], id: string, change: (cue: Cue) => Partial<Cue> | null): Cue[] {
  const i = playlist.findIndex((c) => c.id === id);
  const patch = i < 0 ? null : change(playlist[i]);
  return patch ? playlist.map((cue, j) => (j === i ? { ...cue, ...patch } : cue)) : playlist;
}

export interface AppendTarget {
  setPlaylist: Setter<Cue[]>;
  setSelectedIndex: Setter<number>;
  markDirty: () => void;
}

/** Appends new cues at the end; when nothing was selected the first cue becomes selected. */
export function appendCues(target: AppendTarget, cues: Cue[]): void {
  if (!cues.length) return;
  target.setPlaylist((list) => [...list, ...cues]);
  target.setSelectedIndex((s) => (s < 0 ? 0 : s));
  target.markDirty();
}
