// A cue's fade-in, fade-out and gain editor, fixed on screen beside its row's fade button. It is
// drawn at the window's level (not inside its row, whose parts stack on their own), so it lies
// above every row and pane and takes every click on it.
import { useLayoutEffect, useEffect, useRef, useState, type RefObject, type SyntheticEvent } from "react";
import { createPortal } from "react-dom";
import type { Cue } from "../model/cue";
import { clampGain, FADE_STEP, GAIN_MAX, GAIN_MIN, stepFade, stepGain, strictNumber } from "./steppers";

export type FadeKey = "fadeIn" | "fadeOut" | "gainDb";

export interface FadePopupProps {
  item: Cue;
  index: number;
  updateFade: (index: number, key: FadeKey, value: number) => void;
  onClose: () => void;
  anchorRef: RefObject<HTMLElement | null>;
}

/** Where the popup goes: under its anchor, or above it near the bottom, kept 8 px inside. */
export function placePopup(
  anchor: { top: number; bottom: number; left: number },
  popup: { width: number; height: number },
  win: { width: number; height: number },
): { top: number; left: number } {
  let top = anchor.bottom + 6;
  let left = anchor.left;
  if (top + popup.height > win.height) top = anchor.top - popup.height - 6;
  if (left + popup.width > win.width) left = win.width - popup.width - 8;
  return { top: Math.max(8, top), left: Math.max(8, left) };
}

const stop = (e: SyntheticEvent) => e.stopPropagation();

export function FadePopup({ item, index, updateFade, onClose, anchorRef }: FadePopupProps) {
  const [fields, setFields] = useState({
    fadeIn: String(item.fadeIn),
    fadeOut: String(item.fadeOut),
    gainDb: String(item.gainDb ?? 0),
  });
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const fadeInRef = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const anchor = anchorRef.current?.getBoundingClientRect();
    const box = boxRef.current?.getBoundingClientRect();
    if (!anchor || !box) return setPlace({ top: 8, left: 8 });
    setPlace(placePopup(anchor, box, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchorRef]);

  useEffect(() => {
    const timer = setTimeout(() => fadeInRef.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, []);

  const apply = () => {
    const fadeIn = strictNumber(fields.fadeIn);
    const fadeOut = strictNumber(fields.fadeOut);
    const gain = strictNumber(fields.gainDb);
    if (fadeIn !== null && fadeIn >= 0) updateFade(index, "fadeIn", fadeIn);
    if (fadeOut !== null && fadeOut >= 0) updateFade(index, "fadeOut", fadeOut);
    if (gain !== null) updateFade(index, "gainDb", clampGain(gain));
    onClose();
  };

  const field = (key: FadeKey, label: string, unit: string, step: (text: string, d: 1 | -1) => number, bounds: { min: number; max?: number; step: number }) => (
    <div className="fade-menu-field">
      <label>{label}</label>
      <button className="fade-menu-btn" onClick={() => setFields((f) => ({ ...f, [key]: String(step(f[key], -1)) }))}>
        −
      </button>
      <input
        ref={key === "fadeIn" ? fadeInRef : undefined}
        className="fade-menu-input"
        type="number"
        aria-label={label}
        min={bounds.min}
        max={bounds.max}
        step={bounds.step}
        value={fields[key]}
        onChange={(e) => setFields((f) => ({ ...f, [key]: e.target.value }))}
      />
      <button className="fade-menu-btn" onClick={() => setFields((f) => ({ ...f, [key]: String(step(f[key], 1)) }))}>
        +
      </button>
      <span className="fade-menu-unit">{unit}</span>
    </div>
  );

  const layer = anchorRef.current?.closest(".app") ?? document.body;
  return createPortal(
    <div
      ref={boxRef}
      className="fade-transitions-popup"
      style={{ top: place?.top ?? 0, left: place?.left ?? 0, visibility: place ? "visible" : "hidden" }}
      onClick={stop}
      onDoubleClick={stop}
      onPointerDown={stop}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") apply();
        else if (e.key === "Escape") onClose();
      }}
    >
      {field("fadeIn", "Fade In", "s", stepFade, { min: 0, step: FADE_STEP })}
      {field("fadeOut", "Fade Out", "s", stepFade, { min: 0, step: FADE_STEP })}
      {field("gainDb", "Gain", "dB", stepGain, { min: GAIN_MIN, max: GAIN_MAX, step: 1 })}
      <div className="fade-menu-separator" />
      <div className="fade-menu-item fade-menu-confirm" onClick={apply}>
        ✓ Apply
      </div>
    </div>,
    layer,
  );
}
