// Keeps a floating menu inside the window: once drawn, a menu that would reach past the left or
// right edge (less 8 px) is shifted back in; a menu wider than the window keeps its left edge in.
import { useLayoutEffect, type RefObject } from "react";

export const WINDOW_MARGIN_PX = 8;

/** The horizontal shift that brings the span [left, right] inside [0, width] less the margin. */
export function shiftInside(left: number, right: number, width: number): number {
  if (left - WINDOW_MARGIN_PX < 0) return WINDOW_MARGIN_PX - left;
  const over = right - (width - WINDOW_MARGIN_PX);
  return over > 0 ? Math.max(-over, WINDOW_MARGIN_PX - left) : 0;
}

export function useInsideWindow(open: boolean, ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const menu = ref.current;
    if (!open || !menu) return;
    menu.style.translate = "";
    const box = menu.getBoundingClientRect();
    const dx = shiftInside(box.left, box.right, window.innerWidth);
    if (dx !== 0) menu.style.translate = `${dx}px 0`;
  }, [open, ref]);
}
