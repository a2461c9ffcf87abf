// The window's footer: the settings button and the keyboard-shortcut help list.
import { useRef, useState } from "react";
import { useOutsideClose } from "../useOutsideClose";
import { SHORTCUT_HELP } from "../keyboard/shortcuts";
import { SettingsDialog } from "./SettingsDialog";

export function Footer() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const helpBtnRef = useRef<HTMLButtonElement>(null);

  useOutsideClose(helpOpen, [menuRef, helpBtnRef], () => setHelpOpen(false));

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
