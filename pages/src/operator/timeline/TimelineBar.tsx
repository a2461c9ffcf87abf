// The timeline of the current cue: the trim lock and the current time, the bar with the played
// part, cursor, trimmed regions, trim handles and their editors, markers and the hover time,
// and the cue's length.
import { useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import type { ContextMenuState } from "../markers/useMarkers";
import type { MarkerLike } from "../markers/markerOps";
import { TimeField, Timecode, type TimeFieldProps } from "./Timecode";
import { formatTime } from "./timecode";
import { hasTrim, percentOf, trimPercents, typedTrimEnd, typedTrimStart, type TrimmedCue } from "./trim";
import type { TimelineState, TrimHandle, TrimKey } from "./useTimeline";

export interface TimelineBarProps
  extends Pick<
    TimelineState,
    | "timeDisplay"
    | "timePercent"
    | "hoverTime"
    | "timelineRef"
    | "wasActuallyDraggingRef"
    | "isDraggingTrimHandle"
    | "handleTimelinePointerDown"
    | "handleTimelinePointerMove"
    | "handleTimelinePointerLeave"
    | "startMarkerDrag"
    | "startTrimDrag"
    | "startTimecodeDrag"
  > {
  duration: number;
  currentMarkers: readonly MarkerLike[];
  currentItem: TrimmedCue | null;
  updateTrim: (key: TrimKey, value: number | null) => void;
  setContextMenu: (menu: ContextMenuState | null) => void;
  handleMarkerContextMenu: (event: ReactMouseEvent, index: number) => void;
  /** The window's seek. */
  seekTo: (t: number) => void;
  timecodeDOMRef: RefObject<HTMLDivElement | null>;
  progressDOMRef: RefObject<HTMLDivElement | null>;
  cursorDOMRef: RefObject<HTMLDivElement | null>;
}

const LOCKED_TITLE = "Trim verrouillé";

function TrimEditor({ pct, ...field }: { pct: number } & Omit<TimeFieldProps, "className">) {
  return (
    <div className="trim-edit-popup" style={{ left: `${pct}%` }} onPointerDown={(e) => e.stopPropagation()}>
      <TimeField className="trim-edit-input" {...field} />
    </div>
  );
}

export function TimelineBar(p: TimelineBarProps) {
  const [locked, setLocked] = useState(true);
  const [editor, setEditor] = useState<TrimHandle | null>(null);
  const { duration, currentItem: cue } = p;
  const known = duration > 0;
  const { inPct, outPct } = trimPercents(cue, duration);
  const trimmed = hasTrim(cue);

  const handleClass = (handle: TrimHandle) =>
    [
      "timeline-trim-handle",
      handle === "start" ? "trim-handle-start" : "trim-handle-end",
      p.isDraggingTrimHandle === handle ? "dragging" : "",
      trimmed ? "active" : "",
      locked ? "trim-locked" : "",
    ]
      .filter(Boolean)
      .join(" ");

  const outTime = cue ? cue.trimEnd ?? duration : duration;
  const handleTitle = (handle: TrimHandle) => {
    if (locked) return LOCKED_TITLE;
    return handle === "start"
      ? `Trim In: ${formatTime(cue?.trimStart ?? 0)} — Double-click to edit`
      : `Trim Out: ${formatTime(outTime)} — Double-click to edit`;
  };

  const commitTrim = (handle: TrimHandle, t: number | null) => {
    if (!cue) return;
    if (handle === "start") {
      const v = typedTrimStart(t, cue, duration);
      if (v !== null) p.updateTrim("trimStart", v);
    } else {
      const v = typedTrimEnd(t, cue, duration);
      if (v !== undefined) p.updateTrim("trimEnd", v);
    }
  };

  const handle = (which: TrimHandle, pct: number) => (
    <div
      className={handleClass(which)}
      style={{ left: `${pct}%` }}
      title={handleTitle(which)}
      onPointerDown={(e) => {
        if (locked) return;
        p.startTrimDrag(e, which);
      }}
      onDoubleClick={(e) => {
        e.stopPropagation();
        if (!locked && known) setEditor(which);
      }}
    >
      <div className="trim-handle-grip" />
    </div>
  );

  return (
    <div className="timeline-bar">
      <div className="timecode-stack">
        <button
          className={locked ? "trim-lock-btn locked" : "trim-lock-btn"}
          title={locked ? LOCKED_TITLE : "Verrouiller les trims"}
          onClick={() => setLocked((l) => !l)}
        >
          Trim
        </button>
        <Timecode
          value={p.timeDisplay}
          duration={duration}
          seekTo={p.seekTo}
          startTimecodeDrag={p.startTimecodeDrag}
          timecodeDOMRef={p.timecodeDOMRef}
        />
      </div>
      <div
        ref={p.timelineRef}
        className="timeline"
        onPointerDown={p.handleTimelinePointerDown}
        onPointerMove={p.handleTimelinePointerMove}
        onPointerLeave={p.handleTimelinePointerLeave}
      >
        {known && inPct > 0 && <div className="timeline-trim-region" style={{ left: 0, width: `${inPct}%` }} />}
        {known && outPct < 100 && (
          <div className="timeline-trim-region" style={{ left: `${outPct}%`, width: `${100 - outPct}%` }} />
        )}
        <div ref={p.progressDOMRef} className="timeline-progress" style={{ width: `${p.timePercent}%` }} />
        <div ref={p.cursorDOMRef} className="timeline-cursor" style={{ left: `${p.timePercent}%` }} />
        {known && handle("start", inPct)}
        {editor === "start" && (
          <TrimEditor
            pct={inPct}
            initial={formatTime(cue?.trimStart ?? 0)}
            onCommit={(t) => commitTrim("start", t)}
            onClose={() => setEditor(null)}
          />
        )}
        {known && handle("end", outPct)}
        {editor === "end" && (
          <TrimEditor
            pct={outPct}
            initial={formatTime(outTime)}
            onCommit={(t) => commitTrim("end", t)}
            onClose={() => setEditor(null)}
          />
        )}
        {p.currentMarkers.map((m, i) => (
          <div
            key={i}
            className={m.type === "fade" ? "timeline-marker marker-fade" : "timeline-marker"}
            style={{ left: `${percentOf(m.time, duration)}%` }}
            title={`${m.label} — ${formatTime(m.time)}`}
            onPointerDown={(e) => p.startMarkerDrag(e, i)}
            onClick={(e) => {
              e.stopPropagation();
              if (p.wasActuallyDraggingRef.current) return;
              p.setContextMenu({ x: e.clientX, y: e.clientY - 120, markerIndex: i, editing: null, editValue: "" });
            }}
            onContextMenu={(e) => p.handleMarkerContextMenu(e, i)}
          />
        ))}
        {p.hoverTime !== null && known && (
          <div className="timeline-hover" style={{ left: `${percentOf(p.hoverTime, duration)}%` }}>
            {formatTime(p.hoverTime)}
          </div>
        )}
      </div>
      <div className="timecode">{formatTime(duration)}</div>
    </div>
  );
}
