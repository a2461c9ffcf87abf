// One playlist row: position or state glyph, name, note, Convert, duration and the fade, note
// and link buttons. It renders again only when one of its inputs changes.
import { memo, useEffect, useRef, type CSSProperties, type PointerEvent as ReactPointerEvent, type RefObject, type SyntheticEvent } from "react";
import { effectiveDuration, type Cue } from "../model/cue";
import { formatTime } from "../timeline/timecode";
import { FadePopup, type FadeKey } from "./FadePopup";
import { FadeIcon, NoteIcon } from "./icons";

export interface PlaylistItemProps {
  item: Cue;
  index: number;
  /** The row's place in the list's block of rows (px from its top). */
  top: number;
  isSelected: boolean;
  isPlaying: boolean;
  isMissing: boolean;
  isUnsupported: boolean;
  isTranscoding: boolean;
  /** A conversion of this cue runs, shown or not. */
  isConverting: boolean;
  isDragging: boolean;
  dragOverClass: string | null;
  transcodePercent: number;
  playlistLength: number;
  fadePopupIndex: number | null;
  isDraggingItem: boolean;
  editingNotes: number | null;
  setEditingNotes: (index: number | null) => void;
  scrubBarRef: RefObject<HTMLDivElement | null>;
  onScrubMove?: (e: ReactPointerEvent<HTMLDivElement>, item: Cue) => void;
  onScrubLeave?: () => void;
  setSelectedIndex: (index: number) => void;
  playVideo: (index: number) => void;
  handleItemPointerDown: (e: ReactPointerEvent, index: number) => void;
  toggleLink: (index: number) => void;
  setFadePopupIndex: (index: number | null) => void;
  updateFade: (index: number, key: FadeKey, value: number) => void;
  onConvert: (id: string) => void;
  updateNotes: (index: number, text: string) => void;
  /** Queues the playability test of the shown cue; answers its withdrawal. */
  testPlayable?: (cue: Cue) => () => void;
}

const stop = (e: SyntheticEvent) => e.stopPropagation();
const stopAll = { onClick: stop, onDoubleClick: stop, onPointerDown: stop };

/** The position column: conversion, then a problem, then playing, then the 1-based position. */
export function rowGlyph(p: { index: number; isTranscoding: boolean; isMissing: boolean; isUnsupported: boolean; isPlaying: boolean }): string {
  if (p.isTranscoding) return "⏳";
  if (p.isMissing || p.isUnsupported) return "⚠";
  if (p.isPlaying) return "▶";
  return String(p.index + 1);
}

export function durationText(item: Cue, isTranscoding: boolean, percent: number): string {
  if (isTranscoding) return `${percent}%`;
  const d = effectiveDuration(item);
  if (d === null) return "…";
  const text = formatTime(d);
  return item.trimStart > 0 || item.trimEnd !== null ? `[${text}]` : text;
}

function NoteEditor({ initial, onCommit, onCancel }: { initial: string; onCommit: (text: string) => void; onCancel: () => void }) {
  const done = useRef(false);
  const finish = (commit: boolean, text: string) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      className="item-notes-input"
      defaultValue={initial}
      placeholder="Note..."
      autoFocus
      {...stopAll}
      onBlur={(e) => finish(true, e.currentTarget.value)}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(true, e.currentTarget.value);
        else if (e.key === "Escape") finish(false, "");
      }}
    />
  );
}

export function PlaylistItemView(p: PlaylistItemProps) {
  const anchorRef = useRef<HTMLDivElement>(null);
  const { item, index } = p;
  const isLast = index >= p.playlistLength - 1;
  const fadeActive = item.fadeIn > 0 || item.fadeOut > 0;
  const classes = [
    "playlist-item",
    p.isSelected ? "selected" : "",
    p.isSelected && p.fadePopupIndex !== null ? "popup-open" : "",
    p.isPlaying ? "playing" : "",
    p.isMissing ? "missing" : "",
    p.isUnsupported ? "unsupported" : "",
    p.isTranscoding ? "transcoding" : "",
    p.isDragging ? "dragging" : "",
    p.dragOverClass ?? "",
  ]
    .filter(Boolean)
    .join(" ");
  const editing = p.editingNotes === index;
  // A shown row has its file tested (again once a missing file is back); one that goes withdraws.
  const { testPlayable, isMissing } = p;
  useEffect(() => (isMissing || !testPlayable ? undefined : testPlayable(item)), [item.id, item.src, isMissing, testPlayable]);

  return (
    <div
      className={classes}
      data-index={index}
      style={{
        position: "absolute",
        top: p.top,
        left: 0,
        right: 0,
        ...(p.isTranscoding ? ({ "--transcode-pct": `${p.transcodePercent}%` } as CSSProperties) : {}),
      }}
      onClick={() => !p.isDraggingItem && p.setSelectedIndex(index)}
      onDoubleClick={() => p.playVideo(index)}
      onPointerDown={(e) => p.handleItemPointerDown(e, index)}
      onPointerMove={p.onScrubMove ? (e) => p.onScrubMove!(e, item) : undefined}
      onPointerLeave={p.onScrubLeave}
    >
      {p.isSelected && <div ref={p.scrubBarRef} className="scrub-bar" />}
      <span className="item-index">{rowGlyph(p)}</span>
      <span className="item-name">{item.name}</span>
      {editing ? (
        <NoteEditor
          initial={item.notes}
          onCommit={(text) => {
            p.updateNotes(index, text);
            p.setEditingNotes(null);
          }}
          onCancel={() => p.setEditingNotes(null)}
        />
      ) : (
        item.notes && (
          <span className="item-notes-text" title={item.notes}>
            {item.notes}
          </span>
        )
      )}
      {p.isUnsupported && !p.isConverting && (
        <button
          className="convert-btn"
          title="Convert to compatible format"
          {...stopAll}
          onClick={(e) => {
            e.stopPropagation();
            p.onConvert(item.id);
          }}
        >
          Convert
        </button>
      )}
      <span className="item-duration">{durationText(item, p.isTranscoding, p.transcodePercent)}</span>
      <div className="fade-popup-anchor" ref={anchorRef}>
        <button
          className={fadeActive ? "fade-track-btn active" : "fade-track-btn"}
          title={fadeActive ? `Fade In: ${item.fadeIn}s / Out: ${item.fadeOut}s` : "Set up transitions"}
          {...stopAll}
          onClick={(e) => {
            e.stopPropagation();
            p.setFadePopupIndex(p.fadePopupIndex === index ? null : index);
          }}
        >
          <FadeIcon />
        </button>
        {p.fadePopupIndex === index && (
          <FadePopup
            item={item}
            index={index}
            updateFade={p.updateFade}
            onClose={() => p.setFadePopupIndex(null)}
            anchorRef={anchorRef}
          />
        )}
      </div>
      <button
        className={item.notes ? "note-btn active" : "note-btn"}
        title={item.notes || "Add note"}
        {...stopAll}
        onClick={(e) => {
          e.stopPropagation();
          p.setEditingNotes(editing ? null : index);
        }}
      >
        <NoteIcon />
      </button>
      <button
        className={item.linked ? "link-btn linked" : "link-btn"}
        title={isLast ? "Last item" : item.linked ? "Linked" : "Click to link"}
        disabled={isLast}
        onClick={(e) => {
          e.stopPropagation();
          p.toggleLink(index);
        }}
        onDoubleClick={stop}
      >
        {item.linked ? "🔗" : "⛓️‍💥"}
      </button>
    </div>
  );
}

export const PlaylistItem = memo(PlaylistItemView);
