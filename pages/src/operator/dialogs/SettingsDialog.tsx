// The settings dialog: two sections still to come; Escape, Close and the backdrop close it.
import { DialogFrame } from "./DialogFrame";
import { useDialogKeys } from "./useDialogKeys";

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  useDialogKeys({ Escape: onClose });
  return (
    <DialogFrame boxClass="settings-dialog" onBackdrop={onClose}>
      <div className="settings-title">Settings</div>
      {["Language", "Shortcuts"].map((name, i) => (
        <div key={name} className={i === 1 ? "settings-section settings-section-last" : "settings-section"}>
          <div className="settings-section-header">{name}</div>
          <div className="settings-coming-soon">Coming soon</div>
        </div>
      ))}
      <div className="dialog-buttons">
        <button className="dialog-btn dialog-btn-primary" onClick={onClose}>
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
