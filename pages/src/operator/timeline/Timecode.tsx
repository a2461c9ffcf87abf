// The current time: typed on double-click, dragged to scrub. Its text element is also written
// directly by the playback loop (timecodeDOMRef), without a render.
import { useEffect, useRef, useState, type RefObject } from "react";
import { formatTime, parseTimecode } from "./timecode";

export interface TimecodeProps {
  value: number;
  duration: number;
  /** The window's seek. */
  seekTo: (t: number) => void;
  startTimecodeDrag: (startX: number, startTime: number) => void;
  timecodeDOMRef: RefObject<HTMLDivElement | null>;
}

/** Focuses a field and selects its text at the next animation frame. */
export function useFocusSelect(ref: RefObject<HTMLInputElement | null>, active: boolean) {
  useEffect(() => {
    if (!active) return;
    const frame = requestAnimationFrame(() => {
      ref.current?.focus();
      ref.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [ref, active]);
}

export function Timecode({ value, duration, seekTo, startTimecodeDrag, timecodeDOMRef }: TimecodeProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState("");
  const press = useRef<{ x: number; dragged: boolean } | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const closed = useRef(false);
  useFocusSelect(inputRef, editing);

  const close = (commit: boolean) => {
    if (closed.current) return;
    closed.current = true;
    if (commit) {
      const t = parseTimecode(text);
      if (t !== null && t >= 0 && t <= duration) seekTo(t);
    }
    setEditing(false);
  };

  if (editing) {
    return (
      <input
        ref={inputRef}
        className="timecode timecode-edit"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => close(true)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") close(true);
          else if (e.key === "Escape") close(false);
        }}
      />
    );
  }
  return (
    <div
      ref={timecodeDOMRef}
      className="timecode timecode-interactive"
      title="Double-click to edit • Drag to scrub"
      onDoubleClick={() => {
        if (!(duration > 0)) return;
        closed.current = false;
        setText(formatTime(value));
        setEditing(true);
      }}
      onPointerDown={(e) => {
        if (!(duration > 0)) return;
        e.preventDefault();
        press.current = { x: e.clientX, dragged: false };
        try {
          e.currentTarget.setPointerCapture?.(e.pointerId);
        } catch {
          // Capture is a convenience; the window listeners of the drag follow the pointer anyway.
        }
      }}
      onPointerMove={(e) => {
        const p = press.current;
        if (!p || p.dragged || Math.abs(e.clientX - p.x) <= 3) return;
        p.dragged = true;
        startTimecodeDrag(e.clientX, value);
      }}
      onPointerUp={() => (press.current = null)}
    >
      {formatTime(value)}
    </div>
  );
}
