// The transport: GO, the fade-to-black, speed and marker menus, restart, play/pause and loop.
import type { MouseEvent as ReactMouseEvent } from "react";
import { MarkerMenu } from "../markers/MarkerMenu";
import type { MarkerType } from "../markers/markerOps";
import { FadeToBlackMenu } from "./FadeToBlackMenu";
import { RATE_MAX, RATE_MIN, RATE_STEP, stepRate } from "./steppers";

export type LoopMode = "none" | "single" | "playlist";

export interface TransportBarProps {
  playingIndex: number;
  isPaused: boolean;
  isFadedOut: boolean;
  loopMode: LoopMode;
  setLoopMode: (mode: LoopMode) => void;
  showLoopMenu: boolean;
  setShowLoopMenu: (open: boolean) => void;
  showFadeMenu: boolean;
  setShowFadeMenu: (open: boolean) => void;
  showMarkerMenu: boolean;
  setShowMarkerMenu: (open: boolean) => void;
  showSpeedMenu: boolean;
  setShowSpeedMenu: (open: boolean) => void;
  fadeToBlackDuration: number;
  setFadeToBlackDuration: (seconds: number) => void;
  togglePlayPause: () => void;
  onFadeToBlack: () => void;
  addMarker: (type: MarkerType) => void;
  markDirty: () => void;
  restartMedia: () => void;
  playbackRate: number;
  setPlaybackRate: (rate: number) => void;
  selectedIndex: number;
  playVideo: (index: number) => void;
}

const PRESETS = [0.5, 1, 1.5, 2, 3];
const LOOP_ITEMS: { mode: LoopMode; text: string }[] = [
  { mode: "none", text: "Off" },
  { mode: "single", text: "Loop media" },
  { mode: "playlist", text: "Loop playlist" },
];

type Popup = "fade" | "speed" | "marker" | "loop";

export function TransportBar(p: TransportBarProps) {
  const playing = p.playingIndex >= 0;
  const setters: Record<Popup, [boolean, (open: boolean) => void]> = {
    fade: [p.showFadeMenu, p.setShowFadeMenu],
    speed: [p.showSpeedMenu, p.setShowSpeedMenu],
    marker: [p.showMarkerMenu, p.setShowMarkerMenu],
    loop: [p.showLoopMenu, p.setShowLoopMenu],
  };
  /** Closes the other three popups, then opens or closes this one; the click stays here. */
  const toggle = (which: Popup) => (e: ReactMouseEvent) => {
    e.stopPropagation();
    for (const [name, [, set]] of Object.entries(setters)) if (name !== which) set(false);
    const [open, set] = setters[which];
    set(!open);
  };
  const rateText = (r: number) => `${r.toFixed(2)}x`;
  const showPause = playing && !p.isPaused;

  return (
    <div className="transport-bar">
      <button
        className="transport-btn go-btn"
        title="Play selected media (Enter)"
        disabled={p.selectedIndex < 0}
        onClick={() => p.playVideo(p.selectedIndex)}
      >
        GO
      </button>
      <div className="transport-separator" />
      <div className="fade-container">
        <button
          className={p.isFadedOut ? "transport-btn fade-btn active" : "transport-btn fade-btn"}
          title="Fade to black"
          onClick={toggle("fade")}
        >
          FADE
        </button>
        {p.showFadeMenu && (
          <FadeToBlackMenu
            isPlaying={playing}
            fadeToBlackDuration={p.fadeToBlackDuration}
            setFadeToBlackDuration={p.setFadeToBlackDuration}
            markDirty={p.markDirty}
            onFadeToBlack={p.onFadeToBlack}
            onClose={() => p.setShowFadeMenu(false)}
          />
        )}
        <div className="speed-container">
          <button
            className={p.playbackRate !== 1 ? "transport-btn speed-btn active" : "transport-btn speed-btn"}
            title="Playback speed"
            onClick={toggle("speed")}
          >
            {p.playbackRate === 1 ? "1x" : rateText(p.playbackRate)}
          </button>
          {p.showSpeedMenu && (
            <div className="speed-menu" onClick={(e) => e.stopPropagation()}>
              <div className="speed-header">Vitesse de lecture</div>
              <div className="speed-display">{rateText(p.playbackRate)}</div>
              <div className="speed-slider-row">
                <button className="speed-step-btn" onClick={() => p.setPlaybackRate(stepRate(p.playbackRate, -1))}>
                  −
                </button>
                <input
                  className="speed-slider"
                  type="range"
                  min={RATE_MIN}
                  max={RATE_MAX}
                  step={RATE_STEP}
                  value={p.playbackRate}
                  onChange={(e) => p.setPlaybackRate(Number(e.target.value))}
                />
                <button className="speed-step-btn" onClick={() => p.setPlaybackRate(stepRate(p.playbackRate, 1))}>
                  +
                </button>
              </div>
              <div className="speed-presets">
                {PRESETS.map((r) => (
                  <button
                    key={r}
                    className={r === p.playbackRate ? "speed-preset active" : "speed-preset"}
                    onClick={() => p.setPlaybackRate(r)}
                  >
                    {r.toFixed(1)}
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>
        <div className="marker-container">
          <button className="transport-btn marker-btn" title="Add marker (M)" onClick={toggle("marker")}>
            +
          </button>
          {p.showMarkerMenu && (
            <MarkerMenu playingIndex={p.playingIndex} onAdd={p.addMarker} onClose={() => p.setShowMarkerMenu(false)} />
          )}
        </div>
        <button className="transport-btn restart-btn" title="Restart media (R)" disabled={!playing} onClick={p.restartMedia}>
          ↺
        </button>
      </div>
      <button className="transport-btn play-btn" title="Play / Pause (Space)" disabled={!playing} onClick={p.togglePlayPause}>
        <img
          className="transport-icon"
          src={showPause ? "/boutonpause.png" : "/boutonplay.png"}
          alt={showPause ? "Pause" : "Play"}
          draggable={false}
        />
      </button>
      <div className="loop-container">
        <button
          className={p.loopMode !== "none" ? "loop-btn active" : "loop-btn"}
          title="Loop mode"
          onClick={toggle("loop")}
        >
          <img className="loop-icon" src="/loop.png" alt="Loop" draggable={false} />
        </button>
        {p.showLoopMenu && (
          <div className="loop-menu" onClick={(e) => e.stopPropagation()}>
            {LOOP_ITEMS.map((item, i) => (
              <div key={item.mode}>
                {i === 1 && <div className="loop-separator" />}
                <div
                  className={item.mode === p.loopMode ? "loop-item selected" : "loop-item"}
                  onClick={() => {
                    p.setLoopMode(item.mode);
                    p.setShowLoopMenu(false);
                  }}
                >
                  {item.text}
                </div>
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
