// The update offer of the operator window: one check each time the window is built, the install
// with its progress, then the restart into the new version.
import { useCallback, useEffect, useRef, useState } from "react";
import { getShell, type UpdateInfo } from "../../shared/shell";
import { applyDownloadEvent, type DownloadCounters } from "./downloadProgress";

export type UpdateStatus = "idle" | "downloading" | "installing" | "error";

export interface AvailableUpdate {
  version: string;
  /** The release notes; empty when the release has none. */
  notes: string;
}

export interface Updater {
  available: AvailableUpdate | null;
  status: UpdateStatus;
  /** Whole percent 0..100, or -1 while the download's size is unknown. */
  progress: number;
  install: () => void;
  dismiss: () => void;
}

export function useUpdater(): Updater {
  const [available, setAvailable] = useState<AvailableUpdate | null>(null);
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [progress, setProgress] = useState(0);
  const handle = useRef<UpdateInfo | null>(null);
  // Held by the window: the start-up effect may run twice, the check runs once.
  const checked = useRef(false);
  // One attempt at a time, even when a button is pressed twice before the dialog redraws.
  const installing = useRef(false);

  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    (async () => getShell().updater.check())().then(
      (update) => {
        if (!update) return;
        handle.current = update;
        setAvailable({ version: update.version, notes: update.body ?? "" });
      },
      (error: unknown) => console.warn("[updater] check skipped:", error),
    );
  }, []);

  const install = useCallback(() => {
    if (!handle.current || installing.current) return;
    installing.current = true;
    setStatus("downloading");
    setProgress(-1);
    const counters: DownloadCounters = { received: 0, total: 0 };
    (async () => {
      const shell = getShell();
      await shell.updater.downloadAndInstall((event) => {
        const step = applyDownloadEvent(counters, event);
        if (step.kind === "progress") setProgress(step.progress);
        else if (step.kind === "installing") setStatus("installing");
      });
      await shell.process.restart();
    })()
      .catch((error: unknown) => {
        console.error("[updater] install failed:", error);
        setStatus("error");
      })
      .finally(() => {
        installing.current = false;
      });
  }, []);

  const dismiss = useCallback(() => {
    setAvailable(null);
    setStatus("idle");
  }, []);

  return { available, status, progress, install, dismiss };
}
