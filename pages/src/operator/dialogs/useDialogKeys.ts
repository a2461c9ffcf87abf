// Keys answered by a modal dialog: taken at the window in the capturing phase, before any other
// listener, with the default suppressed and the event stopped, so a key never acts twice. The
// newest handlers are read through a mirror; the listener lives as long as the dialog.
import { useEffect, useRef } from "react";

export type DialogKeys = Partial<Record<"Enter" | "Escape", () => void>>;

export function useDialogKeys(keys: DialogKeys): void {
  const mirror = useRef(keys);
  mirror.current = keys;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const handler = mirror.current[e.key as keyof DialogKeys];
      if (!handler) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      handler();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
