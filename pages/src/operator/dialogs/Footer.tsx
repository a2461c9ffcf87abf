// The window's footer: the settings button and the keyboard-shortcut help list.
import { useEffect, useRef, useState } from "react";
import { SHORTCUT_HELP } from "../keyboard/shortcuts";
import { SettingsDialog } from "./SettingsDialog";

export function Footer() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const helpBtnRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!helpOpen) return;
    const onClick = (e: MouseEvent) => {
      const target = e.target as Node;
      if (menuRef.current?.contains(target) || helpBtnRef.current?.contains(target)) return;
      setHelpOpen(false);
    };
    window.addEventListener("click", onClick);
    return () => window.removeEventListener("click", onClick);
  }, [helpOpen]);

  return (
    <footer className="footer">
      <div className="shortcut-help">
        <button
          className={settingsOpen ? "help-btn settings-btn active" : "help-btn settings-btn"}
          title="Settings"
          onClick={() => setSettingsOpen(true)}
        >
          ⚙
        </button>
        <button
          ref={helpBtnRef}
          className={helpOpen ? "help-btn active" : "help-btn"}
          title="Keyboard shortcuts"
          onClick={(e) => {
            e.stopPropagation();
            setHelpOpen((open) => !open);
          }}
        >
          ?
        </button>
        {helpOpen && (
          <div ref={menuRef} className="shortcut-menu">
            <div className="shortcut-menu-title">Keyboard shortcuts</div>
            <div className="shortcut-menu-separator" />
            {SHORTCUT_HELP.map((row) => (
              <div key={row.keys} className="shortcut-row">
                <kbd className="shortcut-key">{row.keys}</kbd>
                <span className="shortcut-action">{row.action}</span>
              </div>
            ))}
          </div>
        )}
      </div>
      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} />}
    </footer>
  );
}
