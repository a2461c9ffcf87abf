// The right column: PREVIEW (a still of the selected cue at its trim start or at the scrub
// time) above LIVE (the program under the black fade overlay) with its unseen twin, which holds
// the selected cue prerolled (the two swap roles at GO), and the hidden element that preloads the
// cue after the playing one.
import { useEffect, useRef, useState, type RefObject } from "react";
import { shownFrameOf } from "../../shared/shownFrame";
import { setStreamedSource } from "../../shared/streamedSource";
import { afterNextPaint } from "../afterPaint";
import { isAudioOnly } from "../intake/mediaFiles";
import type { Cue } from "../model/cue";
import { emptyElement } from "../playback/cueElement";

export interface PreviewPanelProps {
  selectedIndex: number;
  playingIndex: number;
  playlist: readonly Cue[];
  videoRef: RefObject<HTMLVideoElement | null>;
  preloadRef: RefObject<HTMLVideoElement | null>;
  /** The LIVE element's twin; `liveSlot` (0 or 1): which of the two elements is LIVE. */
  standbyRef: RefObject<HTMLVideoElement | null>;
  liveSlot: number;
  outputOpen: boolean;
  overlayRef: RefObject<HTMLDivElement | null>;
  handleVideoEnd: () => void;
  setDuration: (seconds: number) => void;
  /** The LIVE element's play and pause events. */
  livePaused: (paused: boolean) => void;
  scrubTime: number | null;
  onFormatError: (id: string) => void;
  onFormatSuccess: (id: string) => void;
}

const NEAR = 0.05;

/**
 * Keeps one element on the latest target with at most one seek running: a target that comes
 * during a seek waits, and only the newest waiting one is sought when the seek completes.
 */
export class SeekCoalescer {
  private seeking = false;
  private pending: number | null = null;
  constructor(private readonly el: { currentTime: number }) {}

  request(target: number): void {
    if (this.seeking) {
      this.pending = target;
      return;
    }
    if (Math.abs(this.el.currentTime - target) < NEAR) return;
    this.seeking = true;
    this.el.currentTime = target;
  }

  seeked(): void {
    this.seeking = false;
    const next = this.pending;
    this.pending = null;
    if (next !== null) this.request(next);
  }
}

function PreviewVideo({ cue, target, onError, onLoaded }: { cue: Cue; target: number; onError: () => void; onLoaded: () => void }) {
  const ref = useRef<HTMLVideoElement>(null);
  const coalescer = useRef<SeekCoalescer | null>(null);
  useEffect(() => {
    const el = ref.current;
    if (el) {
      coalescer.current = new SeekCoalescer(el);
      if (el.getAttribute("src") !== cue.src) setStreamedSource(el, cue.src);
    }
    // A still left behind would go on loading until the page's memory is collected: one for
    // each row that the selection passed over, at work beside the next key. (An element still in
    // the page is one that strict mode only pretends to unmount.)
    return () => {
      if (el && !el.isConnected) emptyElement(el);
    };
  }, [cue.src]);
  useEffect(() => {
    if (ref.current?.getAttribute("src")) coalescer.current?.request(target);
  }, [target]);
  return (
    <video
      ref={ref}
      className="video-player"
      muted
      crossOrigin="anonymous"
      preload="auto"
      onError={onError}
      onLoadedData={onLoaded}
      onLoadedMetadata={(e) => {
        if (cue.trimStart > 0) e.currentTarget.currentTime = cue.trimStart;
      }}
      onSeeked={() => coalescer.current?.seeked()}
    />
  );
}

/**
 * `value` as it was at the last paint: a change is taken once the frame that shows it has been
 * drawn, and a newer change drops one not taken yet. The still follows the selection so: making a
 * media element costs more than a frame, and keys held down pass over the rows without making
 * one per row.
 */
function useAfterPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => afterNextPaint(() => setShown(() => value)), [value]);
  return shown;
}

export function PreviewPanel(p: PreviewPanelProps) {
  const selected = useAfterPaint(p.playlist[p.selectedIndex] ?? null);
  const playing = p.playingIndex >= 0 ? p.playlist[p.playingIndex] ?? null : null;
  const next = playing ? p.playlist[p.playingIndex + 1] ?? null : null;
  // A failure is remembered with the src it happened on, so a new src offers the file again.
  const [previewFailed, setPreviewFailed] = useState<{ id: string; src: string } | null>(null);
  const [liveFailed, setLiveFailed] = useState<{ id: string; src: string } | null>(null);

  const previewHasFailed = !!selected && previewFailed?.id === selected.id && previewFailed.src === selected.src;
  const liveHasFailed = !!playing && liveFailed?.id === playing.id && liveFailed.src === playing.src;
  const target = p.scrubTime ?? selected?.trimStart ?? 0;

  let preview;
  if (!selected) preview = <span className="preview-empty">Select a media</span>;
  else if (isAudioOnly(selected.name))
    preview = (
      <div className="preview-audio-indicator">
        <span className="preview-audio-icon">AUDIO</span>
      </div>
    );
  else if (previewHasFailed) preview = <span className="preview-empty">Format not supported</span>;
  else
    preview = (
      <PreviewVideo
        key={selected.src}
        cue={selected}
        target={target}
        onError={() => {
          setPreviewFailed({ id: selected.id, src: selected.src });
          p.onFormatError(selected.id);
        }}
        onLoaded={() => {
          setPreviewFailed(null);
          p.onFormatSuccess(selected.id);
        }}
      />
    );

  // Both elements stay in the page, so that the twin keeps what it holds; only the LIVE one, while
  // a cue plays and has not failed, is seen (and first in the section). The twin's events are its own.
  const shown = !!playing && !liveHasFailed;
  const liveElement = (slot: number) => {
    if (slot !== p.liveSlot) {
      return (
        <video
          key={slot}
          ref={p.standbyRef}
          className="live-standby"
          muted
          crossOrigin="anonymous"
          preload="auto"
          onLoadedMetadata={(e) => shownFrameOf(e.currentTarget)}
        />
      );
    }
    return (
      <video
        key={slot}
        ref={p.videoRef}
        className={shown ? "video-player" : "live-standby"}
        muted={p.outputOpen}
        crossOrigin="anonymous"
        onEnded={() => playing && p.handleVideoEnd()}
        onError={() => playing && setLiveFailed({ id: playing.id, src: playing.src })}
        onLoadedData={() => setLiveFailed(null)}
        onLoadedMetadata={(e) => {
          // Its picture is measured from where it stands loaded, before it plays.
          shownFrameOf(e.currentTarget);
          if (playing) p.setDuration(e.currentTarget.duration || 0);
        }}
        onPlay={() => p.livePaused(false)}
        onPause={() => p.livePaused(true)}
      />
    );
  };
  const live = (
    <>
      {liveElement(p.liveSlot)}
      {liveElement(1 - p.liveSlot)}
      {!playing && <span className="preview-empty">Press GO to play</span>}
      {playing && liveHasFailed && <span className="preview-empty">Format not supported</span>}
      {shown && isAudioOnly(playing.name) && (
        <div className="program-audio-indicator">
          <span className="preview-audio-icon">AUDIO</span>
        </div>
      )}
    </>
  );

  return (
    <div className="preview">
      <div className="tally-line tally-line-preview" />
      <div className="preview-section preview-section-preview">
        <span className="tally-label tally-label-preview">PREVIEW</span>
        {preview}
      </div>
      <div className="tally-line tally-line-program" />
      <div className="preview-section">
        <span className={playing ? "tally-label tally-label-program active" : "tally-label tally-label-program"}>LIVE</span>
        {live}
        <div ref={p.overlayRef} className="fade-overlay" />
      </div>
      <video
        key={next?.id ?? "none"}
        ref={p.preloadRef}
        className="preload-video"
        src={next?.src}
        muted
        crossOrigin="anonymous"
        preload="metadata"
      />
    </div>
  );
}
