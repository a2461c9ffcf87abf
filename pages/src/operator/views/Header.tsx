// The top bar: title with the unsaved mark, cue count and total length, and the file, output,
// removal and tools buttons with their two menus.
import { useRef, useState } from "react";
import { useOutsideClose } from "../useOutsideClose";
import type { Monitor } from "../../shared/shell";
import { formatTime } from "../timeline/timecode";
import { GearIcon } from "./icons";
import { useOnAirPulse } from "./onAirPulse";
import { useInsideWindow } from "./useInsideWindow";

export interface HeaderProps {
  playlistCount: number;
  totalDuration: number;
  selectedIndex: number;
  playingIndex: number;
  monitors: readonly Monitor[];
  selectedMonitors: Iterable<number>;
  appMonitorIndex: number;
  outputOpen: boolean;
  isDirty: boolean;
  isProjectLoading: boolean;
  toggleMonitor: (index: number) => void;
  toggleMonitorOutput: (index: number) => void;
  onConfigureOutput: (index: number) => void;
  refreshMonitors: () => void;
  importFiles: () => void;
  importProject: () => void;
  exportProject: () => void;
  openOutput: () => void;
  closeOutput: () => void;
  onShowCredits: () => void;
  requestDelete: (index: number) => void;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

const TOOLS = ["MIDI", "STREAM DECK", "SOUNDBOARD"];

export function Header(p: HeaderProps) {
  const [displayOpen, setDisplayOpen] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const displayRef = useRef<HTMLDivElement>(null);
  const toolsRef = useRef<HTMLDivElement>(null);
  const glowRef = useRef<HTMLSpanElement>(null);
  useOnAirPulse(glowRef, p.outputOpen);
  useOutsideClose(displayOpen, [displayRef], () => setDisplayOpen(false), "mousedown");
  useOutsideClose(toolsOpen, [toolsRef], () => setToolsOpen(false), "mousedown");
  const displayMenuRef = useRef<HTMLDivElement>(null);
  const toolsMenuRef = useRef<HTMLDivElement>(null);
  useInsideWindow(displayOpen, displayMenuRef);
  useInsideWindow(toolsOpen, toolsMenuRef);

  const selected = [...p.selectedMonitors];
  const others = selected.filter((i) => i !== p.appMonitorIndex);
  const canOpen = others.some((i) => i >= 0 && i < p.monitors.length);
  const deleteDisabled = p.selectedIndex < 0 || p.selectedIndex === p.playingIndex;

  let count = plural(p.playlistCount, "item");
  if (p.playlistCount > 0) count += ` • ${formatTime(p.totalDuration)}`;

  return (
    <header className="header">
      <div className="header-left">
        <h1 title="About" onClick={p.onShowCredits}>
          {p.isDirty ? "Vantor •" : "Vantor"}
        </h1>
        <span className="video-count">{count}</span>
      </div>
      <div className="header-actions">
        <div className="btn-group" data-label="media">
          <button className="output-btn" title="Import media files" onClick={p.importFiles}>
            IMPORT
          </button>
        </div>
        <div className="header-separator" />
        <div className="btn-group" data-label="project">
          <button
            className="output-btn"
            title="Open project or import media files"
            disabled={p.isProjectLoading}
            onClick={p.importProject}
          >
            OPEN
          </button>
          <button className="output-btn" title="Save project (Ctrl+S)" onClick={p.exportProject}>
            SAVE
          </button>
        </div>
        <div className="header-separator" />
        <div className="btn-group" data-label="output">
          <div className="monitor-dropdown" ref={displayRef}>
            <button
              className="monitor-dropdown-trigger"
              title="Select output displays"
              onClick={() => {
                p.refreshMonitors();
                setDisplayOpen((open) => !open);
              }}
            >
              {p.monitors.length === 0 ? "No display" : plural(others.length, "display")}
            </button>
            {displayOpen && (
              <div className="monitor-dropdown-menu" ref={displayMenuRef}>
                {p.monitors.map((m, i) => {
                  const isApp = i === p.appMonitorIndex;
                  return (
                    <label
                      key={i}
                      className={isApp ? "monitor-dropdown-item monitor-app" : "monitor-dropdown-item"}
                      onClick={isApp ? (e) => e.preventDefault() : undefined}
                    >
                      <input
                        type="checkbox"
                        checked={selected.includes(i)}
                        disabled={isApp}
                        onChange={(e) => {
                          p.toggleMonitor(i);
                          if (p.outputOpen) p.toggleMonitorOutput(i);
                          e.currentTarget.blur();
                        }}
                      />
                      <span>
                        {`${i + 1} — ${m.size.width}x${m.size.height}`}
                        {isApp ? " (app)" : ""}
                      </span>
                      {!isApp && (
                        <button
                          className="monitor-config-btn"
                          title="Configure resolution"
                          onClick={(e) => {
                            e.preventDefault();
                            e.stopPropagation();
                            p.onConfigureOutput(i);
                          }}
                        >
                          <GearIcon />
                        </button>
                      )}
                    </label>
                  );
                })}
              </div>
            )}
          </div>
          <button
            className={p.outputOpen ? "output-btn active" : "output-btn"}
            title="Output display (F5)"
            disabled={!p.outputOpen && !canOpen}
            onClick={p.outputOpen ? p.closeOutput : p.openOutput}
          >
            {p.outputOpen ? "ON AIR" : "OUTPUT"}
            {p.outputOpen && <span ref={glowRef} className="output-glow" />}
          </button>
        </div>
        <div className="header-separator" />
        <div className="btn-group">
          <button
            className="output-btn"
            title="Remove selected media (Del)"
            disabled={deleteDisabled}
            onClick={() => p.requestDelete(p.selectedIndex)}
          >
            DELETE
          </button>
        </div>
        <div className="header-separator" />
        <div className="btn-group tools-dropdown" ref={toolsRef}>
          <button className="output-btn" title="Tools" onClick={() => setToolsOpen((open) => !open)}>
            TOOLS
          </button>
          {toolsOpen && (
            <div className="tools-dropdown-menu" ref={toolsMenuRef}>
              {TOOLS.map((name) => (
                <div key={name} className="tools-dropdown-item disabled">
                  <span>{name}</span>
                  <span className="tools-badge">soon</span>
                </div>
              ))}
            </div>
          )}
        </div>
      </div>
    </header>
  );
}
