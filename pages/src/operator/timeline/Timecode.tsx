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

export interface TimeFieldProps {
  className: string;
  /** The text the field opens with. */
  initial: string;
  /** The typed time, or null when the text does not read as one. */
  onCommit: (t: number | null) => void;
  onClose: () => void;
}

/**
 * A time typed in place, focused with its text selected at the next animation frame. Enter or
 * the loss of focus commits, Escape closes without committing; whichever comes first ends it, so
 * the blur that follows an Enter commits nothing twice. Its keys reach no shortcut.
 */
export function TimeField({ className, initial, onCommit, onClose }: TimeFieldProps) {
  const [text, setText] = useState(initial);
  const inputRef = useRef<HTMLInputElement>(null);
  const closed = useRef(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      inputRef.current?.focus();
      inputRef.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  const finish = (commit: boolean) => {
    if (closed.current) return;
    closed.current = true;
    if (commit) onCommit(parseTimecode(text));
    onClose();
  };
  return (
    <input
      ref={inputRef}
      className={className}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
    />
  );
}

export function Timecode({ value, duration, seekTo, startTimecodeDrag, timecodeDOMRef }: TimecodeProps) {
  const [editing, setEditing] = useState(false);
  const press = useRef<{ x: number; dragged: boolean } | null>(null);

  if (editing) {
    return (
      <TimeField
        className="timecode timecode-edit"
        initial={formatTime(value)}
        onCommit={(t) => {
          if (t !== null && t >= 0 && t <= duration) seekTo(t);
        }}
        onClose={() => setEditing(false)}
      />
    );
  }
  return (
    <div
      ref={timecodeDOMRef}
      className="timecode timecode-interactive"
      title="Double-click to edit • Drag to scrub"
      onDoubleClick={() => {
        if (duration > 0) setEditing(true);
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
