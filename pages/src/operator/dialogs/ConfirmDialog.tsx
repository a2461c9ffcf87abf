// A generic question with a confirm and a cancel answer; Enter confirms, Escape and the
// backdrop cancel.
import { DialogFrame, DialogIcon } from "./DialogFrame";
import { useDialogKeys } from "./useDialogKeys";

export interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({
  title,
  message,
  confirmLabel = "OK",
  cancelLabel = "Cancel",
  danger = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  useDialogKeys({ Enter: onConfirm, Escape: onCancel });
  return (
    <DialogFrame onBackdrop={onCancel}>
      <DialogIcon />
      <h3>{title}</h3>
      <p>{message}</p>
      <div className="dialog-buttons">
        <button className={danger ? "dialog-btn dialog-btn-danger" : "dialog-btn dialog-btn-primary"} onClick={onConfirm}>
          {confirmLabel}
        </button>
        <button className="dialog-btn" onClick={onCancel}>
          {cancelLabel}
        </button>
      </div>
    </DialogFrame>
  );
}

/** The removal question's message for a cue name. */
export function deleteMessage(name: string): string {
  return `Remove "${name || "this item"}" from playlist?`;
}

/** The recovery offer's message for the number of stored cues. */
export function recoveryMessage(cueCount: number): string {
  return `Vantor did not shut down cleanly. Restore the last session (${cueCount} cue${cueCount > 1 ? "s" : ""})?`;
}
