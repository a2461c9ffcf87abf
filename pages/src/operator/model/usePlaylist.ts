// App calls usePlaylist({ playlist, setPlaylist, selectedIndex, setSelectedIndex, playingIndex,
// setPlayingIndex, markDirty, onProbeError }) and gets the reorder gesture (`dragIndex`,
// `dragOverIndex`, `isDraggingItem`, `handleItemPointerDown` (event, index)), `toggleLink`
// (index), `updateNotes` (index, text), `moveItem` (index, "up" | "down") and `importFiles` (the
// IMPORT flow) and `testPlayable` (cue; for a row being shown: answers its withdrawal). It also
// listens for files dropped on the window, for the page's life, and probes the durations not known
// yet whenever the sequence of cue ids changes; the durations found are written together, at most
// every PROBE_REPORT_MS, so a long list is not drawn again for each of them.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { importFiles as runImport, listenFileDrop } from "../intake/importFiles";
import { playabilityTests, probePlaylist } from "../intake/probe";
import type { Cue } from "./cue";
import {
  dragReorder,
  moveItem as moveInList,
  toggleLink as toggleInList,
  updateCueAt,
  type Direction,
  type PlaylistIndices,
  type Setter,
} from "./playlistOps";

export interface UsePlaylistArgs {
  playlist: Cue[];
  setPlaylist: Setter<Cue[]>;
  selectedIndex: number;
  setSelectedIndex: Setter<number>;
  playingIndex: number;
  setPlayingIndex: (index: number) => void;
  markDirty: () => void;
  onProbeError: (id: string) => void;
}

export const PROBE_REPORT_MS = 250;

/** The row under a point: the nearest playlist row carrying a `data-index`. */
function rowIndexAt(x: number, y: number): number | null {
  const row = document.elementFromPoint?.(x, y)?.closest(".playlist-item[data-index]");
  const index = row ? Number(row.getAttribute("data-index")) : NaN;
  return Number.isInteger(index) && index >= 0 ? index : null;
}

export function usePlaylist(args: UsePlaylistArgs) {
  const latest = useRef(args);
  latest.current = args;
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [dragOverIndex, setDragOverIndex] = useState<number | null>(null);
  const [isDraggingItem, setIsDraggingItem] = useState(false);

  /**
   * Applies an operation: it is checked against the rendered list (nothing happens, and nothing
   * is marked, when it does nothing there), and the list is written as an update of the current
   * one, so a write landing in the same frame (a probe's duration, a conversion) is kept.
   */
  const commit = useCallback((operation: (state: PlaylistIndices) => PlaylistIndices | null) => {
    const a = latest.current;
    const next = operation(current());
    if (!next) return;
    a.setPlaylist((list) => operation({ ...current(), playlist: list })?.playlist ?? list);
    a.setPlayingIndex(next.playingIndex);
    a.setSelectedIndex(next.selectedIndex);
    a.markDirty();
  }, []);

  const current = (): PlaylistIndices => {
    const { playlist, playingIndex, selectedIndex } = latest.current;
    return { playlist, playingIndex, selectedIndex };
  };

  /** Changes the list alone, as commit does. */
  const change = useCallback((operation: (list: Cue[]) => Cue[] | null) => {
    if (!operation(latest.current.playlist)) return;
    latest.current.setPlaylist((list) => operation(list) ?? list);
    latest.current.markDirty();
  }, []);

  const moveItem = useCallback(
    (index: number, direction: Direction) => commit((state) => moveInList(state, index, direction)),
    [commit],
  );
  const toggleLink = useCallback((index: number) => change((list) => toggleInList(list, index)), [change]);
  const updateNotes = useCallback((index: number, notes: string) => change((list) => updateCueAt(list, index, { notes })), [change]);

  const handleItemPointerDown = useCallback(
    (event: ReactPointerEvent, index: number) => {
      const target = event.target as Element | null;
      if (target?.closest?.(".link-btn, .fade-track-btn")) return;
      event.preventDefault();
      setDragIndex(index);
      setDragOverIndex(null);
      setIsDraggingItem(true);
      let over: number | null = null;
      const onMove = (e: PointerEvent) => {
        const i = rowIndexAt(e.clientX, e.clientY);
        if (i !== null && i !== index && i < latest.current.playlist.length) {
          over = i;
          setDragOverIndex(i);
        }
      };
      // A cancelled pointer ends the drag without a reorder; left listening, the next click
      // anywhere would carry out the abandoned one.
      const end = (e: PointerEvent) => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", end);
        window.removeEventListener("pointercancel", end);
        const to = over;
        if (e.type === "pointerup" && to !== null) commit((state) => dragReorder(state, index, to));
        setDragIndex(null);
        setDragOverIndex(null);
        setIsDraggingItem(false);
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", end);
      window.addEventListener("pointercancel", end);
    },
    [commit],
  );

  const importFiles = useCallback(() => runImport(latest.current), []);

  useEffect(() => {
    const drop = listenFileDrop({
      setPlaylist: (v) => latest.current.setPlaylist(v),
      setSelectedIndex: (v) => latest.current.setSelectedIndex(v),
      markDirty: () => latest.current.markDirty(),
    });
    return () => void drop.then((unlisten) => unlisten()).catch(() => {});
  }, []);

  const [tests] = useState(() => playabilityTests((id) => latest.current.onProbeError(id)));
  const testPlayable = useCallback((cue: Cue) => tests.request(cue), [tests]);

  const found = useRef(new Map<string, number>());
  const reportTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const reportDurations = useCallback(() => {
    reportTimer.current = null;
    const durations = found.current;
    found.current = new Map();
    latest.current.setPlaylist((list) => {
      let changed = false;
      const next = list.map((cue) => {
        const duration = durations.get(cue.id);
        if (duration === undefined || cue.duration !== null) return cue;
        changed = true;
        return { ...cue, duration };
      });
      return changed ? next : list;
    });
  }, []);
  useEffect(
    () => () => {
      if (reportTimer.current !== null) clearTimeout(reportTimer.current);
    },
    [],
  );

  const idSequence = useMemo(() => args.playlist.map((c) => c.id).join("\n"), [args.playlist]);
  useEffect(() => {
    let cancelled = false;
    void probePlaylist(
      latest.current.playlist,
      {
        onDuration: (id, duration) => {
          found.current.set(id, duration);
          reportTimer.current ??= setTimeout(reportDurations, PROBE_REPORT_MS);
        },
        onProbeError: (id) => latest.current.onProbeError(id),
      },
      () => cancelled,
    );
    return () => {
      cancelled = true;
    };
  }, [idSequence, reportDurations]);

  return {
    dragIndex,
    dragOverIndex,
    isDraggingItem,
    handleItemPointerDown,
    toggleLink,
    updateNotes,
    moveItem,
    importFiles,
    testPlayable,
  };
}
