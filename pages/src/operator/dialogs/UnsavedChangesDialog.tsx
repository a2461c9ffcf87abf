// Asked when the operator window is closed with unsaved changes: Enter saves, Escape and the
// backdrop cancel.
import { DialogFrame, DialogIcon } from "./DialogFrame";
import { useDialogKeys } from "./useDialogKeys";

export interface UnsavedChangesDialogProps {
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

export function UnsavedChangesDialog({ onSave, onDiscard, onCancel }: UnsavedChangesDialogProps) {
  useDialogKeys({ Enter: onSave, Escape: onCancel });
  return (
    <DialogFrame onBackdrop={onCancel}>
      <DialogIcon />
      <h3>Unsaved changes</h3>
      <p>You have unsaved changes that will be lost.</p>
      <div className="dialog-buttons">
        <button className="dialog-btn dialog-btn-primary" onClick={onSave}>
          Save
        </button>
        <button className="dialog-btn dialog-btn-danger" onClick={onDiscard}>
          Don't save
        </button>
        <button className="dialog-btn" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </DialogFrame>
  );
}
