// Shown by GO on a cue whose file is missing: locate it, remove the cue, or cancel.
import { MISSING_FILE_BUTTONS, MISSING_FILE_HEADING, MISSING_FILE_TEXT } from "../missing/missingTexts";
import { DialogFrame, DialogIcon } from "./DialogFrame";
import { useDialogKeys } from "./useDialogKeys";

export interface MissingFileDialogProps {
  fileName: string;
  onLocate: () => void;
  onRemove: () => void;
  onCancel: () => void;
}

export function MissingFileDialog({ fileName, onLocate, onRemove, onCancel }: MissingFileDialogProps) {
  useDialogKeys({ Enter: onLocate, Escape: onCancel });
  return (
    <DialogFrame onBackdrop={onCancel}>
      <DialogIcon />
      <h3>{MISSING_FILE_HEADING}</h3>
      <p>
        <strong>{fileName}</strong>
        {MISSING_FILE_TEXT}
      </p>
      <div className="dialog-buttons">
        <button className="dialog-btn dialog-btn-primary" onClick={onLocate}>
          {MISSING_FILE_BUTTONS.locate}
        </button>
        <button className="dialog-btn dialog-btn-danger" onClick={onRemove}>
          {MISSING_FILE_BUTTONS.remove}
        </button>
        <button className="dialog-btn" onClick={onCancel}>
          {MISSING_FILE_BUTTONS.cancel}
        </button>
      </div>
    </DialogFrame>
  );
}
