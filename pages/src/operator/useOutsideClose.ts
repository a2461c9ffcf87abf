// The one "click outside closes" rule of the window's menus and popups: while `open`, a click
// (or a mouse-down, for the header's menus) whose target lies outside every element that
// `inside` names closes it. `inside` takes refs or a CSS selector of the popup's own parts.
import { useEffect, useRef, type RefObject } from "react";

export type Inside = string | readonly RefObject<Element | null>[] | null;

/** Whether the target lies in one of the named elements; `null` names none. */
export function isInside(target: EventTarget | null, inside: Inside): boolean {
  if (!(target instanceof Node) || inside === null) return false;
  if (typeof inside === "string") {
    const el = target instanceof Element ? target : target.parentElement;
    return el?.closest(inside) != null;
  }
  return inside.some((ref) => ref.current?.contains(target) === true);
}

export function useOutsideClose(open: boolean, inside: Inside, close: () => void, event: "click" | "mousedown" = "click"): void {
  const latest = useRef({ inside, close });
  latest.current = { inside, close };
  useEffect(() => {
    if (!open) return;
    const onEvent = (e: MouseEvent) => {
      if (!isInside(e.target, latest.current.inside)) latest.current.close();
    };
    window.addEventListener(event, onEvent);
    return () => window.removeEventListener(event, onEvent);
  }, [open, event]);
}
