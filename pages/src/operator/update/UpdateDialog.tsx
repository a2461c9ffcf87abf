// The offer of a newer release, its download and install. Modal, but it answers no key and
// ignores clicks on its backdrop: the operator decides with the buttons. Release notes are text.
import { DialogFrame } from "../dialogs/DialogFrame";
import type { UpdateStatus } from "./useUpdater";

export interface UpdateDialogProps {
  version: string;
  notes: string;
  status: UpdateStatus;
  progress: number;
  onInstall: () => void;
  onLater: () => void;
}

function progressLabel(status: UpdateStatus, progress: number): string {
  if (status === "installing") return "Installing \u2014 Vantor will restart";
  return progress >= 0 ? `Downloading ${progress}%` : "Downloading";
}

export function UpdateDialog({ version, notes, status, progress, onInstall, onLater }: UpdateDialogProps) {
  const busy = status === "downloading" || status === "installing";
  const failed =
    status === "error" ? " The update could not be installed \u2014 you can retry or continue with the current version." : "";
  return (
    <DialogFrame boxClass="update-dialog">
      <h3>Update available</h3>
      <p>{`Vantor ${version} is ready to install.${failed}`}</p>
      {status === "idle" && notes !== "" && <div className="update-notes">{notes}</div>}
      {busy && (
        <div className="update-progress">
          <div className="update-progress-track">
            <div
              className={progress < 0 ? "update-progress-fill indeterminate" : "update-progress-fill"}
              style={progress < 0 ? undefined : { width: `${progress}%` }}
            />
          </div>
          <div className="update-progress-label">{progressLabel(status, progress)}</div>
        </div>
      )}
      {!busy && (
        <div className="dialog-buttons">
          <button className="dialog-btn dialog-btn-primary" onClick={onInstall}>
            {status === "error" ? "Retry" : "Update now"}
          </button>
          <button className="dialog-btn" onClick={onLater}>
            Later
          </button>
        </div>
      )}
    </DialogFrame>
  );
}
