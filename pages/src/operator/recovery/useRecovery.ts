// App calls useRecovery({ loadProjectObject, serializeProject, playlist, markers, markDirty })
// and gets `recoveryOffer` (the stored session on offer, for the "Session recovery" dialog, else
// null), `recoverySettled`, and the dialog's answers `restore` and `discard`. Once settled it
// stores the playlist 2 s after its last change and removes the stored state while the playlist
// is empty. A Restore that does not apply keeps the stored state until the operator changes the
// playlist or its markers, so the next start offers it again. The clean close calls
// `stopAutosave` before it removes the stored state.
import { useCallback, useEffect, useRef, useState } from "react";
import { getShell } from "../../shared/shell";
import type { Cue, MarkersMap } from "../model/cue";
import { AUTOSAVE_DELAY_MS, autosaveStep, operatorContent, recoveryOfferOf, type RecoveryOffer } from "./recoveryState";

export interface UseRecoveryArgs {
  loadProjectObject: (value: unknown) => Promise<boolean>;
  serializeProject: (playlist: Cue[], markers: MarkersMap) => string;
  playlist: Cue[];
  markers: MarkersMap;
  markDirty: () => void;
}

/** The start-up read, shared by every mount of the root component in one page life. */
let startupRead: Promise<string | null> | null = null;
let pendingSave: ReturnType<typeof setTimeout> | null = null;
let stopped = false;

function cancelPendingSave(): void {
  if (pendingSave !== null) clearTimeout(pendingSave);
  pendingSave = null;
}

/** The window closes cleanly: a pending save is dropped and nothing is stored any more. */
export function stopAutosave(): void {
  stopped = true;
  cancelPendingSave();
}

const quietly = (p: Promise<unknown>) => void p.catch(() => {});

export function useRecovery({ loadProjectObject, serializeProject, playlist, markers, markDirty }: UseRecoveryArgs) {
  const [recoveryOffer, setRecoveryOffer] = useState<RecoveryOffer | null>(null);
  const [recoverySettled, setRecoverySettled] = useState(false);
  const latest = useRef({ loadProjectObject, serializeProject, playlist, markers, markDirty });
  latest.current = { loadProjectObject, serializeProject, playlist, markers, markDirty };
  /** The operator content at a Restore that did not apply; the stored state is kept while it holds. */
  const held = useRef<string | null>(null);

  useEffect(() => {
    let alive = true;
    startupRead ??= getShell()
      .invoke<string | null>("restore_app_state")
      .catch(() => null);
    void startupRead.then((text) => {
      if (!alive) return;
      const offer = recoveryOfferOf(text);
      if (offer) setRecoveryOffer(offer);
      else setRecoverySettled(true);
    });
    return () => {
      alive = false;
    };
  }, []);

  const restore = useCallback(async (): Promise<void> => {
    const offer = recoveryOffer;
    if (!offer) return;
    setRecoveryOffer(null);
    let applied = false;
    try {
      applied = await latest.current.loadProjectObject(offer.project);
      if (applied) latest.current.markDirty();
    } finally {
      if (!applied) held.current = operatorContent(latest.current.playlist, latest.current.markers);
      setRecoverySettled(true);
    }
  }, [recoveryOffer]);

  const discard = useCallback(() => {
    setRecoveryOffer(null);
    setRecoverySettled(true);
    quietly(getShell().invoke("clear_app_state"));
  }, []);

  useEffect(() => {
    const step = autosaveStep(recoverySettled, playlist);
    if (step === "wait" || stopped) return;
    if (held.current !== null) {
      if (operatorContent(playlist, markers) === held.current) return;
      held.current = null;
    }
    if (step === "clear") {
      quietly(getShell().invoke("clear_app_state"));
      return;
    }
    const timer = setTimeout(() => {
      pendingSave = null;
      quietly(getShell().invoke("save_app_state", { stateJson: latest.current.serializeProject(playlist, markers) }));
    }, AUTOSAVE_DELAY_MS);
    pendingSave = timer;
    return () => {
      clearTimeout(timer);
      if (pendingSave === timer) pendingSave = null;
    };
  }, [recoverySettled, playlist, markers]);

  return { recoveryOffer, recoverySettled, restore, discard };
}
