// The playlist column: the loading overlay, the empty state or the rows of the cues, the scrub
// preview of the selected row and the note editor's state. Only the rows in view (and a few
// beyond) are drawn, each at its own place in a block as high as the whole list, so the cost of
// a render or a scroll is that of a screenful whatever the list's length.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Cue } from "../model/cue";
import type { FadeKey } from "./FadePopup";
import { PlaylistItem } from "./PlaylistItem";
import { DEFAULT_ROW_HEIGHT, drawnRows, rowRange, sameRange } from "./rowWindow";

export interface PlaylistProps {
  playlist: readonly Cue[];
  selectedIndex: number;
  playingIndex: number;
  dragIndex: number | null;
  dragOverIndex: number | null;
  isDraggingItem: boolean;
  fadePopupIndex: number | null;
  missingIds: ReadonlySet<string>;
  unsupportedIds: ReadonlySet<string>;
  transcodingId: string | null;
  transcodePercent: number;
  /** Every cue converting now, shown or not: none of them offers Convert again. */
  convertingIds?: ReadonlySet<string>;
  isLoading: boolean;
  setSelectedIndex: (index: number) => void;
  playVideo: (index: number) => void;
  handleItemPointerDown: (e: ReactPointerEvent, index: number) => void;
  toggleLink: (index: number) => void;
  setFadePopupIndex: (index: number | null) => void;
  updateFade: (index: number, key: FadeKey, value: number) => void;
  importFiles: () => void;
  onScrubPreview: (seconds: number | null) => void;
  onConvert: (id: string) => void;
  updateNotes: (index: number, text: string) => void;
  /** Queues the playability test of a cue whose row is shown; answers its withdrawal. */
  testPlayable?: (cue: Cue) => () => void;
  /** Hears the rows on screen, [start, end), whenever they change. */
  onRowsInView?: (start: number, end: number) => void;
}

/** The classes of the reorder target: the line goes below it when moving down. */
export function dragOverClass(index: number, dragIndex: number | null, dragOverIndex: number | null): string | null {
  if (index !== dragOverIndex) return null;
  return dragIndex !== null && dragIndex < index ? "drag-over drag-below" : "drag-over drag-above";
}

const NOTHING = { start: 0, end: 0 };

export function Playlist(p: PlaylistProps) {
  const [editingNotes, setEditingNotes] = useState<number | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const scrubBarRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<number | null>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const { onScrubPreview } = p;
  const count = p.playlist.length;

  // The view: the scroll position over the rows and the list's height; kept as it was while the
  // rows it draws stay the same, so a scroll within them renders nothing.
  const [rowHeight, setRowHeight] = useState(DEFAULT_ROW_HEIGHT);
  // Unmeasured until the first layout: nothing but the pinned rows is drawn before it, so a list
  // mounted long is never drawn whole.
  const [view, setView] = useState<{ top: number; height: number | null }>({ top: 0, height: null });
  const shape = useRef({ count, rowHeight });
  shape.current = { count, rowHeight };
  const readView = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const next = { top: list.scrollTop - (rowsRef.current?.offsetTop ?? 0), height: list.clientHeight };
    setView((old) => {
      const { count: n, rowHeight: h } = shape.current;
      const same =
        old.height === next.height && sameRange(rowRange(n, h, old.top, old.height), rowRange(n, h, next.top, next.height));
      return same ? old : next;
    });
  }, []);
  useLayoutEffect(() => {
    readView();
    const list = listRef.current;
    if (!list || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(readView);
    observer.observe(list);
    return () => observer.disconnect();
  }, [readView]);
  // Rows share one height, taken from the first row drawn once the page has laid one out.
  const measured = useRef(false);
  useLayoutEffect(() => {
    if (measured.current) return;
    const h = rowsRef.current?.firstElementChild?.getBoundingClientRect().height ?? 0;
    if (h > 0) {
      measured.current = true;
      setRowHeight(h);
    }
  });
  useLayoutEffect(readView, [count, rowHeight, readView]);

  /** The rows the view holds, with `overscan` more on each side; none before the first layout. */
  const rowsAround = (overscan?: number) =>
    view.height === null ? NOTHING : rowRange(count, rowHeight, view.top, view.height, overscan);
  const inView = rowsAround(0);
  const { onRowsInView } = p;
  useEffect(() => onRowsInView?.(inView.start, inView.end), [inView.start, inView.end, onRowsInView]);

  // The selected row is always drawn, so it can be found and brought into view.
  useLayoutEffect(() => {
    if (p.selectedIndex < 0) return;
    const row = listRef.current?.querySelector<HTMLElement>(`[data-index="${p.selectedIndex}"]`);
    row?.scrollIntoView?.({ block: "nearest" });
    readView();
  }, [p.selectedIndex, readView]);

  const cancelFrame = () => {
    if (frameRef.current !== null) cancelAnimationFrame(frameRef.current);
    frameRef.current = null;
  };
  useEffect(() => cancelFrame, []);

  const onScrubMove = useCallback(
    (e: ReactPointerEvent<HTMLDivElement>, item: Cue) => {
      if (item.duration === null) return;
      const row = e.currentTarget.getBoundingClientRect();
      const bar = scrubBarRef.current;
      if (bar) {
        bar.style.left = `${e.clientX - row.left}px`;
        bar.style.display = "block";
      }
      const fraction = row.width > 0 ? Math.max(0, Math.min(1, (e.clientX - row.left) / row.width)) : 0;
      const duration = item.duration;
      cancelFrame();
      frameRef.current = requestAnimationFrame(() => {
        frameRef.current = null;
        onScrubPreview(fraction * duration);
      });
    },
    [onScrubPreview],
  );
  const onScrubLeave = useCallback(() => {
    cancelFrame();
    if (scrubBarRef.current) scrubBarRef.current.style.display = "none";
    onScrubPreview(null);
  }, [onScrubPreview]);

  const drawn = drawnRows(rowsAround(), [p.selectedIndex, p.fadePopupIndex, editingNotes, p.dragIndex], count);

  return (
    <div className="playlist" ref={listRef} onScroll={readView}>
      {p.isLoading && (
        <div className="playlist-loading-overlay">
          <div className="loading-spinner" />
          <div className="loading-text">Loading...</div>
        </div>
      )}
      {p.playlist.length === 0 ? (
        <div className="empty-state">
          <div>Drop your media here</div>
          <div>Video &amp; Audio</div>
          <div className="empty-hint" onClick={p.importFiles}>
            or click here to import
          </div>
        </div>
      ) : (
        <div className="playlist-rows" ref={rowsRef} style={{ position: "relative", height: count * rowHeight }}>
          {drawn.map((i) => {
            const item = p.playlist[i];
            const isSelected = i === p.selectedIndex;
            const isMissing = p.missingIds.has(item.id);
            const isUnsupported = p.unsupportedIds.has(item.id);
            const isTranscoding = item.id === p.transcodingId;
            const scrubs = isSelected && p.fadePopupIndex === null && !isMissing && !isUnsupported && !isTranscoding;
            return (
              <PlaylistItem
                key={item.id}
                item={item}
                index={i}
                top={i * rowHeight}
                isSelected={isSelected}
                isPlaying={i === p.playingIndex}
                isMissing={isMissing}
                isUnsupported={isUnsupported}
                isTranscoding={isTranscoding}
                isConverting={isTranscoding || !!p.convertingIds?.has(item.id)}
                isDragging={i === p.dragIndex}
                dragOverClass={dragOverClass(i, p.dragIndex, p.dragOverIndex)}
                // Only the converting row hears the percent, so a progress event redraws that row alone.
                transcodePercent={isTranscoding ? p.transcodePercent || 0 : 0}
                playlistLength={p.playlist.length}
                fadePopupIndex={p.fadePopupIndex}
                isDraggingItem={p.isDraggingItem}
                editingNotes={editingNotes}
                setEditingNotes={setEditingNotes}
                scrubBarRef={scrubBarRef}
                onScrubMove={scrubs ? onScrubMove : undefined}
                onScrubLeave={scrubs ? onScrubLeave : undefined}
                setSelectedIndex={p.setSelectedIndex}
                playVideo={p.playVideo}
                handleItemPointerDown={p.handleItemPointerDown}
                toggleLink={p.toggleLink}
                setFadePopupIndex={p.setFadePopupIndex}
                updateFade={p.updateFade}
                onConvert={p.onConvert}
                updateNotes={p.updateNotes}
                testPlayable={p.testPlayable}
              />
            );
          })}
        </div>
      )}
    </div>
  );
}
