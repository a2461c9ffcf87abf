// The display-mode dialog of one monitor: four cards, a click only chooses; Apply applies.
import { useState } from "react";
import type { FitMode } from "../../shared/outputProtocol";
import { DialogFrame } from "../dialogs/DialogFrame";

export const DISPLAY_MODES: readonly { mode: FitMode; label: string; desc: string; icon: string }[] = [
  { mode: "contain", label: "Contain", desc: "Fits the entire video, black bars if needed", icon: "\u22A1" },
  { mode: "cover", label: "Cover", desc: "Fills the screen, crops edges", icon: "\u29C8" },
  { mode: "fill", label: "Fill", desc: "Stretches to fill, may distort", icon: "\u25A3" },
  { mode: "none", label: "Original", desc: "Native resolution, centered", icon: "\u25FB" },
];

export interface OutputConfigDialogProps {
  monitorIdx: number;
  currentMode: FitMode;
  onApply: (mode: FitMode) => void;
  onClose: () => void;
}

export function OutputConfigDialog({ monitorIdx, currentMode, onApply, onClose }: OutputConfigDialogProps) {
  const [chosen, setChosen] = useState<FitMode>(currentMode);
  return (
    <DialogFrame boxClass="output-config-dialog" onBackdrop={onClose}>
      <h3>Output {monitorIdx + 1}</h3>
      <div className="output-config-subtitle">Display mode</div>
      <div className="output-config-grid">
        {DISPLAY_MODES.map((m) => (
          <button
            key={m.mode}
            className={m.mode === chosen ? "output-config-card selected" : "output-config-card"}
            onClick={() => setChosen(m.mode)}
          >
            <span className="output-config-card-icon">{m.icon}</span>
            <span className="output-config-card-label">{m.label}</span>
            <span className="output-config-card-desc">{m.desc}</span>
          </button>
        ))}
      </div>
      <div className="dialog-buttons">
        <button className="dialog-btn" onClick={onClose}>
          Cancel
        </button>
        <button
          className="dialog-btn dialog-btn-primary"
          onClick={() => {
            onApply(chosen);
            onClose();
          }}
        >
          Apply
        </button>
      </div>
    </DialogFrame>
  );
}
