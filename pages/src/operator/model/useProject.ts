// App calls useProject({ playlist, markers, setPlaylist, setMarkers, setSelectedIndex,
// setPlayingIndex, setPlayingId, setCurrentTime, setDuration, clearDirty, markDirty }) and gets
// `exportProject` (SAVE: true once written, false when the save dialog was cancelled; a failed
// write shows "Save Error", keeps the dirty flag and rejects), `importProject` (OPEN),
// `loadProjectObject` (value) (also the recovery's Restore), `missingMediaDialog` (the
// MissingMediaDialog's props while a load waits for it, else null) and `isLoading` (OPEN reads
// and loads a project file).
import { useCallback, useRef, useState } from "react";
import { getShell } from "../../shared/shell";
import { addMediaPaths, pathsOf } from "../intake/importFiles";
import { isMediaFile, MEDIA_EXTENSIONS } from "../intake/mediaFiles";
import type { Cue, MarkersMap } from "./cue";
import { loadProject, type MissingMediaInfo } from "./loadProject";
import type { Setter } from "./playlistOps";
import { serializeProject, stripBom } from "./projectFile";

export const IMPORT_ERROR_TEXT = "Unable to load the project. The file may be corrupted or in an incompatible format.";
export const IMPORT_ERROR_TITLE = "Import Error";
export const SAVE_ERROR_TITLE = "Save Error";

const PROJECT_FILTER = { name: "Vantor Project", extensions: ["vantor"] };
/** m4a is in none of OPEN's filters. */
const OPEN_MEDIA = MEDIA_EXTENSIONS.map((ext) => ext.slice(1)).filter((ext) => ext !== "m4a");

/** The path a project is saved at: the chosen one, with ".vantor" added when it does not end so. */
export function projectPath(chosen: string): string {
  return chosen.toLowerCase().endsWith(".vantor") ? chosen : `${chosen}.vantor`;
}

export interface MissingMediaDialogState extends MissingMediaInfo {
  onContinue: () => void;
  onCancel: () => void;
}

export interface UseProjectArgs {
  playlist: Cue[];
  markers: MarkersMap;
  setPlaylist: Setter<Cue[]>;
  setMarkers: (markers: MarkersMap) => void;
  setSelectedIndex: Setter<number>;
  setPlayingIndex: (index: number) => void;
  setPlayingId: (id: string | null) => void;
  setCurrentTime: (t: number) => void;
  setDuration: (d: number) => void;
  clearDirty: () => void;
  markDirty: () => void;
}

export function useProject(args: UseProjectArgs) {
  const [missingMediaDialog, setMissingMediaDialog] = useState<MissingMediaDialogState | null>(null);
  const [isLoading, setIsLoading] = useState(false);
  const latest = useRef(args);
  latest.current = args;
  const loading = useRef(false);

  const loadProjectObject = useCallback(
    (value: unknown) =>
      loadProject(value, {
        askMissing: (info) =>
          new Promise<boolean>((resolve) => {
            const answer = (goOn: boolean) => {
              setMissingMediaDialog(null);
              resolve(goOn);
            };
            setMissingMediaDialog({ ...info, onContinue: () => answer(true), onCancel: () => answer(false) });
          }),
        apply: (playlist, markers) => {
          const a = latest.current;
          a.setPlaylist(playlist);
          a.setMarkers(markers);
          a.setSelectedIndex(playlist.length ? 0 : -1);
          a.setPlayingIndex(-1);
          a.setPlayingId(null);
          a.setCurrentTime(0);
          a.setDuration(0);
          a.clearDirty();
        },
      }),
    [],
  );

  const exportProject = useCallback(async (): Promise<boolean> => {
    const shell = getShell();
    const chosen = await shell.dialog.save({ filters: [PROJECT_FILTER], defaultPath: "project.vantor" });
    if (!chosen) return false;
    // The dialog adds the extension only to a name without a dot ("Show 12.05"): a project
    // saved without it would be hidden by OPEN's filter. The dialog asked about replacing the
    // name as typed, so the extended name is asked about here.
    const path = projectPath(chosen);
    if (path !== chosen && (await shell.fs.exists(path).catch(() => false))) {
      const replace = await shell.dialog.confirm(`${path} already exists. Do you want to replace it?`, { title: "Save", kind: "warning" });
      if (!replace) return false;
    }
    const { playlist, markers } = latest.current;
    try {
      await shell.fs.writeTextFile(path, serializeProject(playlist, markers));
    } catch (e) {
      await shell.dialog.message(`Save failed: ${e}`, { title: SAVE_ERROR_TITLE, kind: "error" });
      throw e;
    }
    latest.current.clearDirty();
    return true;
  }, []);

  const importProject = useCallback(async (): Promise<void> => {
    if (loading.current) return;
    const shell = getShell();
    const paths = pathsOf(
      await shell.dialog.open({
        multiple: true,
        filters: [
          { name: "All Supported", extensions: ["vantor", ...OPEN_MEDIA] },
          PROJECT_FILTER,
          { name: "Media Files", extensions: OPEN_MEDIA },
        ],
      }),
    );
    const project = paths.find((p) => p.toLowerCase().endsWith(".vantor"));
    if (project === undefined) {
      await addMediaPaths(paths.filter(isMediaFile), "all-or-nothing", latest.current);
      return;
    }
    loading.current = true;
    setIsLoading(true);
    try {
      const value: unknown = JSON.parse(stripBom(await shell.fs.readTextFile(project)));
      await loadProjectObject(value);
    } catch (e) {
      console.error("Failed to import project:", e);
      await shell.dialog.message(IMPORT_ERROR_TEXT, { title: IMPORT_ERROR_TITLE, kind: "error" });
    } finally {
      loading.current = false;
      setIsLoading(false);
    }
  }, [loadProjectObject]);

  return { exportProject, importProject, loadProjectObject, missingMediaDialog, isLoading };
}
