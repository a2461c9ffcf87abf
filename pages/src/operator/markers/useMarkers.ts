// The marker map and the marker operations, all acting on the current cue (the cue in LIVE,
// else the selected one), and the state of the per-marker menu.
import { useCallback, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import type { Marker, MarkersMap } from "../model/cue";
import { formatTime, parseTimecode } from "../timeline/timecode";
import {
  boundMarkerTime,
  contextMenuPlace,
  nextMarkerLabel,
  updateList,
  withMarkerAt,
  withoutMarkerAt,
  type MarkerType,
} from "./markerOps";

export interface ContextMenuState {
  x: number;
  y: number;
  markerIndex: number;
  editing: "label" | "time" | null;
  editValue: string;
}

export interface UseMarkersArgs {
  currentFileId: string | null;
  /** The LIVE element's current time, 0 without one. */
  getCurrentTime: () => number;
  /** The timeline duration. */
  duration: number;
  markDirty: () => void;
}

const NONE: Marker[] = [];

export function useMarkers({ currentFileId, getCurrentTime, duration, markDirty }: UseMarkersArgs) {
  const [markers, setMarkers] = useState<MarkersMap>({});
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const editInputRef = useRef<HTMLInputElement | null>(null);
  const currentMarkers = (currentFileId && markers[currentFileId]) || NONE;

  const rendered = useRef(markers);
  rendered.current = markers;
  /** Applies `update` to the current cue's list; false (nothing marked) when it changes nothing there. */
  const editCurrent = useCallback(
    (update: (list: Marker[]) => Marker[]) => {
      if (!currentFileId) return false;
      const before = rendered.current[currentFileId] ?? NONE;
      if (update(before) === before) return false;
      setMarkers((map) => updateList(map, currentFileId, update));
      return true;
    },
    [currentFileId],
  );

  const addMarker = useCallback(
    (type: MarkerType = "marker") => {
      const time = getCurrentTime();
      if (editCurrent((list) => [...list, { time, label: nextMarkerLabel(list, type), type }])) markDirty();
    },
    [editCurrent, getCurrentTime, markDirty],
  );

  const removeMarker = useCallback(
    (index: number) => {
      if (!editCurrent((list) => withoutMarkerAt(list, index))) return;
      setContextMenu(null);
      markDirty();
    },
    [editCurrent, markDirty],
  );

  const renameMarker = useCallback(
    (index: number, label: string) => {
      if (editCurrent((list) => withMarkerAt(list, index, { label }))) markDirty();
    },
    [editCurrent, markDirty],
  );

  const updateMarkerTime = useCallback(
    (index: number, seconds: number) => {
      const time = boundMarkerTime(seconds, duration);
      if (editCurrent((list) => withMarkerAt(list, index, { time }))) markDirty();
    },
    [editCurrent, duration, markDirty],
  );

  const handleMarkerContextMenu = useCallback((event: ReactMouseEvent | MouseEvent, index: number) => {
    event.preventDefault();
    event.stopPropagation();
    const { x, y } = contextMenuPlace(event.clientX, event.clientY, window.innerWidth, window.innerHeight);
    setContextMenu({ x, y, markerIndex: index, editing: null, editValue: "" });
  }, []);

  const startEditing = useCallback(
    (kind: "label" | "time") => {
      if (!contextMenu) return;
      const marker = currentMarkers[contextMenu.markerIndex];
      if (!marker) return;
      setContextMenu({
        ...contextMenu,
        editing: kind,
        editValue: kind === "label" ? marker.label : formatTime(marker.time),
      });
      setTimeout(() => editInputRef.current?.focus(), 50);
    },
    [contextMenu, currentMarkers],
  );

  const confirmEdit = useCallback(() => {
    if (!contextMenu) return;
    if (contextMenu.editing === "label") renameMarker(contextMenu.markerIndex, contextMenu.editValue);
    else if (contextMenu.editing === "time") {
      const t = parseTimecode(contextMenu.editValue);
      if (t !== null) updateMarkerTime(contextMenu.markerIndex, t);
    }
    setContextMenu(null);
  }, [contextMenu, renameMarker, updateMarkerTime]);

  return {
    markers,
    setMarkers,
    currentMarkers,
    addMarker,
    removeMarker,
    renameMarker,
    updateMarkerTime,
    contextMenu,
    setContextMenu,
    handleMarkerContextMenu,
    startEditing,
    confirmEdit,
    editInputRef,
  };
}
