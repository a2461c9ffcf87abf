// The rows a long list draws: those in view and a few on each side, so a list of thousands of
// cues costs what fits on the screen. Every row has the same height; row i lies at i x height.

/** The height of a row until one has been measured (10 px padding around 22 px buttons). */
export const DEFAULT_ROW_HEIGHT = 42;
/** Rows drawn beyond each edge of the view, so a scroll of a few rows finds them there. */
export const OVERSCAN_ROWS = 10;

export interface RowRange {
  /** The first row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
}

/**
 * The rows [start, end) drawn when the rows' top lies `scrollTop` px above the view's top and the
 * view is `viewHeight` px high. A view not laid out (no height) draws every row.
 */
export function rowRange(count: number, rowHeight: number, scrollTop: number, viewHeight: number, overscan = OVERSCAN_ROWS): RowRange {
  if (!(viewHeight > 0) || !(rowHeight > 0)) return { start: 0, end: count };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const last = Math.ceil((Math.max(0, scrollTop) + viewHeight) / rowHeight);
  const clamp = (i: number) => Math.min(count, Math.max(0, i));
  return { start: clamp(first - overscan), end: clamp(last + overscan) };
}

export const sameRange = (a: RowRange, b: RowRange) => a.start === b.start && a.end === b.end;

/**
 * The indices drawn, in order, each once: the range and the `pinned` rows outside it (the
 * selected row, an open fade popup's row, the row whose note is edited, the held row), which
 * stay drawn wherever the list is scrolled so that what they hold is never dropped.
 */
export function drawnRows(range: RowRange, pinned: readonly (number | null)[], count: number): number[] {
  const extra = [
    ...new Set(pinned.filter((i): i is number => i !== null && i >= 0 && i < count && (i < range.start || i >= range.end))),
  ].sort((a, b) => a - b);
  const out: number[] = [];
  let k = 0;
  for (; k < extra.length && extra[k] < range.start; k++) out.push(extra[k]);
  for (let i = range.start; i < Math.min(range.end, count); i++) out.push(i);
  for (; k < extra.length; k++) out.push(extra[k]);
  return out;
}
