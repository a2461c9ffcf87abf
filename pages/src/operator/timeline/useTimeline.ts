// Pointer work of the timeline: scrubbing, hover time, dragging the timecode, the markers and
// the trim handles. Window listeners exist only while a drag runs; handlers read mirrors of
// the latest values so they are not renewed at every change.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type Dispatch,
  type PointerEvent as ReactPointerEvent,
  type SetStateAction,
} from "react";
import { updateList, withMarkerAt } from "../markers/markerOps";
import type { MarkersMap } from "../model/cue";
import {
  dragTrimEnd,
  dragTrimStart,
  percentOf,
  pointerToTime,
  releaseTrimEnd,
  releaseTrimStart,
  shownTime,
  timecodeDragTime,
  type TrimmedCue,
} from "./trim";

export type TrimKey = "trimStart" | "trimEnd";
export type TrimHandle = "start" | "end";

export interface UseTimelineArgs {
  duration: number;
  currentTime: number;
  setCurrentTime: (t: number) => void;
  displayTime: number;
  setDisplayTime: (t: number) => void;
  /** The engine's seek. */
  seekTo: (t: number) => void;
  isDraggingTimeline: boolean;
  setIsDraggingTimeline: (on: boolean) => void;
  isDraggingMarker: number | null;
  setIsDraggingMarker: (index: number | null) => void;
  currentFileId: string | null;
  setMarkers: Dispatch<SetStateAction<MarkersMap>>;
  currentItem: TrimmedCue | null;
  updateTrim: (key: TrimKey, value: number | null) => void;
  /** A cue is in LIVE. */
  isPlaying: boolean;
  markDirty: () => void;
}

type Drag =
  | { kind: "scrub" }
  | { kind: "timecode"; startX: number; startTime: number }
  | { kind: "marker"; index: number; pressX: number; pressY: number }
  // `value`: the point this drag last wrote; the release reads it, since the cue handed in may
  // not have been rendered with that write yet.
  | { kind: "trim"; handle: TrimHandle; value?: number };

function capture(e: ReactPointerEvent) {
  const el = e.currentTarget as Element;
  try {
    el.setPointerCapture?.(e.pointerId);
  } catch {
    // A pointer that is no longer active cannot be captured; the window listeners still follow it.
  }
}

export function useTimeline(args: UseTimelineArgs) {
  const mirror = useRef(args);
  mirror.current = args;
  const timelineRef = useRef<HTMLDivElement | null>(null);
  const wasActuallyDraggingRef = useRef(false);
  const [hoverTime, setHoverTime] = useState<number | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const movedRef = useRef(false);
  const dragTimeRef = useRef(0);

  const begin = (d: Drag | null) => {
    dragRef.current = d;
    setDrag(d);
  };

  const timeAt = useCallback((clientX: number) => {
    const bar = timelineRef.current?.getBoundingClientRect() ?? null;
    return pointerToTime(clientX, bar, mirror.current.duration);
  }, []);

  const moveTo = (t: number) => {
    dragTimeRef.current = t;
    mirror.current.setCurrentTime(t);
  };

  const handleTimelinePointerDown = useCallback(
    (e: ReactPointerEvent) => {
      const a = mirror.current;
      if (a.isDraggingMarker !== null || dragRef.current?.kind === "trim" || !a.isPlaying) return;
      capture(e);
      a.setIsDraggingTimeline(true);
      moveTo(timeAt(e.clientX));
      begin({ kind: "scrub" });
    },
    [timeAt],
  );

  const handleTimelinePointerMove = useCallback((e: ReactPointerEvent) => setHoverTime(timeAt(e.clientX)), [timeAt]);
  const handleTimelinePointerLeave = useCallback(() => setHoverTime(null), []);

  const startTimecodeDrag = useCallback((startX: number, startTime: number) => {
    const a = mirror.current;
    if (!a.isPlaying) return;
    a.setIsDraggingTimeline(true);
    moveTo(startTime);
    begin({ kind: "timecode", startX, startTime });
  }, []);

  const startMarkerDrag = useCallback((e: ReactPointerEvent, index: number) => {
    e.stopPropagation();
    e.preventDefault();
    capture(e);
    mirror.current.setIsDraggingMarker(index);
    movedRef.current = false;
    begin({ kind: "marker", index, pressX: e.clientX, pressY: e.clientY });
  }, []);

  const startTrimDrag = useCallback((e: ReactPointerEvent, handle: TrimHandle) => {
    e.stopPropagation();
    e.preventDefault();
    capture(e);
    begin({ kind: "trim", handle });
  }, []);

  useEffect(() => {
    if (!drag) return;
    const onMove = (e: PointerEvent) => {
      const a = mirror.current;
      const d = dragRef.current;
      if (!d) return;
      if (d.kind === "scrub") moveTo(timeAt(e.clientX));
      else if (d.kind === "timecode") moveTo(timecodeDragTime(d.startTime, d.startX, e.clientX, a.duration));
      else if (d.kind === "marker") {
        if (!a.currentFileId) return;
        if (!movedRef.current) {
          if (Math.abs(e.clientX - d.pressX) > 5) {
            movedRef.current = true;
            wasActuallyDraggingRef.current = true;
          }
          return;
        }
        const time = timeAt(e.clientX);
        a.setMarkers((map) => updateList(map, a.currentFileId!, (list) => withMarkerAt(list, d.index, { time })));
        a.markDirty();
      } else {
        const cue = a.currentItem;
        if (!cue) return;
        const t = timeAt(e.clientX);
        d.value = d.handle === "start" ? dragTrimStart(t, cue, a.duration) : dragTrimEnd(t, cue, a.duration);
        a.updateTrim(d.handle === "start" ? "trimStart" : "trimEnd", d.value);
      }
    };
    const onUp = () => {
      const a = mirror.current;
      const d = dragRef.current;
      if (!d) return;
      if (d.kind === "scrub" || d.kind === "timecode") {
        const t = dragTimeRef.current;
        a.setDisplayTime(t);
        a.seekTo(t);
        a.setIsDraggingTimeline(false);
      } else if (d.kind === "marker") {
        a.setIsDraggingMarker(null);
        movedRef.current = false;
        setTimeout(() => (wasActuallyDraggingRef.current = false), 10);
      } else if (a.currentItem) {
        const cue = a.currentItem;
        if (d.handle === "start") {
          const trimStart = d.value ?? cue.trimStart;
          if (releaseTrimStart(trimStart) !== trimStart) a.updateTrim("trimStart", 0);
        } else {
          const trimEnd = d.value ?? cue.trimEnd;
          if (trimEnd !== null && releaseTrimEnd(trimEnd, a.duration) === null) a.updateTrim("trimEnd", null);
        }
      }
      begin(null);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, [drag, args.duration, args.currentFileId, timeAt]);

  const base = args.isDraggingTimeline ? args.currentTime : args.displayTime;
  const timeDisplay = shownTime(base, args.currentItem, args.duration);

  return {
    hoverTime,
    timelineRef,
    timeDisplay,
    timePercent: percentOf(timeDisplay, args.duration),
    wasActuallyDraggingRef,
    isDraggingTrimHandle: drag?.kind === "trim" ? drag.handle : null,
    handleTimelinePointerDown,
    handleTimelinePointerMove,
    handleTimelinePointerLeave,
    startMarkerDrag,
    startTimecodeDrag,
    startTrimDrag,
  };
}

export type TimelineState = ReturnType<typeof useTimeline>;
