// Asked by a project load when some of its files are missing: load what exists, or cancel.
// Enter continues only when something can be loaded; Escape and the backdrop cancel.
import type { MissingMediaInfo } from "../model/loadProject";
import { MISSING_BULLET, missingMediaTexts } from "../missing/missingTexts";
import { DialogFrame, DialogIcon } from "./DialogFrame";
import { useDialogKeys } from "./useDialogKeys";

export interface MissingMediaDialogProps extends MissingMediaInfo {
  onContinue: () => void;
  onCancel: () => void;
}

export function MissingMediaDialog(p: MissingMediaDialogProps) {
  const texts = missingMediaTexts(p);
  useDialogKeys(texts.continueLabel ? { Enter: p.onContinue, Escape: p.onCancel } : { Escape: p.onCancel });
  return (
    <DialogFrame boxClass="missing-media-dialog" onBackdrop={p.onCancel}>
      <DialogIcon className="missing-media-icon" />
      <h3>{texts.heading}</h3>
      <p>{texts.text}</p>
      <div className="missing-media-list">
        {p.missingFiles.map((name, i) => (
          <div key={i} className="missing-media-item">
            <span className="missing-media-bullet">{MISSING_BULLET}</span>
            <span className="missing-media-name">{name}</span>
          </div>
        ))}
      </div>
      <div className="missing-media-hint">{texts.hint}</div>
      <div className="dialog-buttons">
        {texts.continueLabel && (
          <button className="dialog-btn dialog-btn-primary" onClick={p.onContinue}>
            {texts.continueLabel}
          </button>
        )}
        <button className="dialog-btn" onClick={p.onCancel}>
          {texts.cancelLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
