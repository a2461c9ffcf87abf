// App calls useRecovery({ loadProjectObject, serializeProject, playlist, markers, markDirty })
// and gets `recoveryOffer` (the stored session on offer, for the "Session recovery" dialog, else
// null), `recoverySettled`, and the dialog's answers `restore` and `discard`. Each window reads
// the stored state when it mounts (once, also when mounted twice), so a window rebuilt after a
// fault offers the last autosave again; nothing is stored or removed before the operator has
// answered. A stored state that cannot be read is kept aside (`clear_app_state` with `keepAside`)
// and the operator is told once. Once settled it stores the playlist 2 s after its last change
// and removes the stored state while the playlist is empty. A Restore that does not apply keeps
// the stored state until the operator changes the playlist or its markers, so the next start
// offers it again. The window's teardown stores a save still pending; the clean close calls
// `stopAutosave` before it removes the stored state.
import { useCallback, useEffect, useRef, useState } from "react";
import { getShell } from "../../shared/shell";
import type { Cue, MarkersMap } from "../model/cue";
import {
  AUTOSAVE_DELAY_MS,
  autosaveStep,
  operatorContent,
  storedStateOf,
  UNREADABLE_TITLE,
  unreadableMessage,
  type RecoveryOffer,
  type StoredState,
} from "./recoveryState";

export interface UseRecoveryArgs {
  loadProjectObject: (value: unknown) => Promise<boolean>;
  serializeProject: (playlist: Cue[], markers: MarkersMap) => string;
  playlist: Cue[];
  markers: MarkersMap;
  markDirty: () => void;
}

let pendingSave: ReturnType<typeof setTimeout> | null = null;
let stopped = false;
/** The operator hears about an unreadable stored state once per page life. */
let toldUnreadable = false;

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

/** The start-up answer; an unreadable state was kept aside first (`keptAs` null: it could not be). */
type StartupAnswer =
  | Exclude<StoredState, { kind: "unreadable" }>
  | { kind: "unreadable"; keptAs: string | null; error: string | null };

async function readStoredState(): Promise<StartupAnswer> {
  const shell = getShell();
  let state: StoredState;
  try {
    state = storedStateOf(await shell.invoke<string | null>("restore_app_state"));
  } catch {
    state = { kind: "unreadable" };
  }
  if (state.kind !== "unreadable") return state;
  try {
    const keptAs = await shell.invoke<unknown>("clear_app_state", { keepAside: true });
    if (typeof keptAs === "string") return { kind: "unreadable", keptAs, error: null };
    return { kind: "unreadable", keptAs: null, error: "nothing was kept" };
  } catch (e) {
    return { kind: "unreadable", keptAs: null, error: String(e) };
  }
}

export function useRecovery({ loadProjectObject, serializeProject, playlist, markers, markDirty }: UseRecoveryArgs) {
  const [recoveryOffer, setRecoveryOffer] = useState<RecoveryOffer | null>(null);
  const [recoverySettled, setRecoverySettled] = useState(false);
  const latest = useRef({ loadProjectObject, serializeProject, playlist, markers, markDirty });
  latest.current = { loadProjectObject, serializeProject, playlist, markers, markDirty };
  /** The operator content while a stored state is kept (a Restore that did not apply, an unreadable state left in place). */
  const held = useRef<string | null>(null);
  /** This window's start-up read: one per window, shared by its two mounts in strict mode. */
  const startupRead = useRef<Promise<StartupAnswer> | null>(null);
  const mounted = useRef(true);

  // Declared first, so that at the teardown `mounted` is false before the autosave's cleanup runs.
  useEffect(() => {
    let alive = true;
    mounted.current = true;
    startupRead.current ??= readStoredState();
    void startupRead.current.then((answer) => {
      if (!alive) return;
      if (answer.kind === "offer") return setRecoveryOffer(answer.offer);
      if (answer.kind === "unreadable") {
        if (answer.keptAs === null) held.current = operatorContent(latest.current.playlist, latest.current.markers);
        if (!toldUnreadable) {
          toldUnreadable = true;
          quietly(getShell().dialog.message(unreadableMessage(answer.keptAs, answer.error), { title: UNREADABLE_TITLE, kind: "warning" }));
        }
      }
      setRecoverySettled(true);
    });
    return () => {
      alive = false;
      mounted.current = false;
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
    const save = () => {
      pendingSave = null;
      quietly(getShell().invoke("save_app_state", { stateJson: latest.current.serializeProject(playlist, markers) }));
    };
    const timer = setTimeout(save, AUTOSAVE_DELAY_MS);
    pendingSave = timer;
    return () => {
      clearTimeout(timer);
      if (pendingSave !== timer) return;
      pendingSave = null;
      // The window goes (a fault rebuilds it): what it would have stored is stored now.
      if (!mounted.current && !stopped) save();
    };
  }, [recoverySettled, playlist, markers]);

  return { recoveryOffer, recoverySettled, restore, discard };
}
