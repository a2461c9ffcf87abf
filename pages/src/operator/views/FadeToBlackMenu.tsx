// The FADE menu: start the fade to black, or set its duration.
import { useEffect, useRef, useState } from "react";
import { FADE_STEP, FADE_TO_BLACK_MIN, stepFadeToBlack, strictNumber } from "./steppers";

export interface FadeToBlackMenuProps {
  isPlaying: boolean;
  fadeToBlackDuration: number;
  setFadeToBlackDuration: (seconds: number) => void;
  markDirty: () => void;
  onFadeToBlack: () => void;
  onClose: () => void;
}

export function FadeToBlackMenu(p: FadeToBlackMenuProps) {
  const [view, setView] = useState<"main" | "duration">("main");
  const [text, setText] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (view !== "duration") return;
    const timer = setTimeout(() => inputRef.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [view]);

  const apply = () => {
    const v = strictNumber(text);
    if (v !== null && v > 0) {
      p.setFadeToBlackDuration(v);
      p.markDirty();
    }
    p.onClose();
  };

  if (view === "main") {
    return (
      <div className="fade-menu" onClick={(e) => e.stopPropagation()}>
        <div
          className={p.isPlaying ? "fade-menu-item fade-menu-confirm" : "fade-menu-item fade-menu-confirm fade-menu-disabled"}
          onClick={() => p.isPlaying && p.onFadeToBlack()}
        >
          {`▶ Start Fade Out — ${p.fadeToBlackDuration}s`}
        </div>
        <div className="fade-menu-separator" />
        <div
          className="fade-menu-item"
          onClick={() => {
            setText(String(p.fadeToBlackDuration));
            setView("duration");
          }}
        >
          Fade duration ›
        </div>
      </div>
    );
  }
  return (
    <div
      className="fade-menu"
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") apply();
        else if (e.key === "Escape") setView("main");
      }}
    >
      <div className="fade-menu-item fade-menu-back" onClick={() => setView("main")}>
        ‹ Fade duration
      </div>
      <div className="fade-menu-separator" />
      <div className="fade-menu-field">
        <label>Duration</label>
        <button className="fade-menu-btn" onClick={() => setText(String(stepFadeToBlack(text, -1)))}>
          −
        </button>
        <input
          ref={inputRef}
          className="fade-menu-input"
          type="number"
          min={FADE_TO_BLACK_MIN}
          step={FADE_STEP}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <button className="fade-menu-btn" onClick={() => setText(String(stepFadeToBlack(text, 1)))}>
          +
        </button>
        <span className="fade-menu-unit">s</span>
      </div>
      <div className="fade-menu-separator" />
      <div className="fade-menu-item fade-menu-confirm" onClick={apply}>
        ✓ Apply
      </div>
    </div>
  );
}
