// The shared frame of every modal dialog: a full-window backdrop ("dialog-overlay", which also
// turns the keyboard shortcuts off) holding the box; a click on the backdrop calls onBackdrop,
// a click inside the box goes no further.
import type { ReactNode } from "react";

export interface DialogFrameProps {
  /** Extra class of the box beside "dialog-box". */
  boxClass?: string;
  onBackdrop?: () => void;
  children: ReactNode;
}

export function DialogFrame({ boxClass, onBackdrop, children }: DialogFrameProps) {
  return (
    <div className="dialog-overlay" onClick={() => onBackdrop?.()}>
      <div className={boxClass ? `dialog-box ${boxClass}` : "dialog-box"} onClick={(e) => e.stopPropagation()}>
        {children}
      </div>
    </div>
  );
}

export function DialogIcon({ className }: { className?: string }) {
  return <div className={className ? `dialog-icon ${className}` : "dialog-icon"}>!</div>;
}
