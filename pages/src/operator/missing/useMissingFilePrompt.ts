// App calls useMissingFilePrompt({ playlist, setPlaylist, markDirty, removeItem }), where
// `removeItem` (index) is App's removal of a cue (stopping playback when it plays). It gets
// `requestMissingFile` (index), which GO calls for a missing cue, and, while the prompt's cue
// exists, `missingFilePrompt` with the MissingFileDialog's `fileName`, `onLocate`, `onRemove` and
// `onCancel` (null otherwise). Locate and Remove act on the index stored when the prompt opened.
import { useCallback, useRef, useState } from "react";
import type { Cue } from "../model/cue";
import { updateCueAt, type Setter } from "../model/playlistOps";
import { locateFile } from "./locate";

export interface UseMissingFilePromptArgs {
  playlist: Cue[];
  setPlaylist: Setter<Cue[]>;
  markDirty: () => void;
  removeItem: (index: number) => void;
}

export interface MissingFilePrompt {
  fileName: string;
  onLocate: () => Promise<void>;
  onRemove: () => void;
  onCancel: () => void;
}

export function useMissingFilePrompt(args: UseMissingFilePromptArgs) {
  const [request, setRequest] = useState<{ index: number } | null>(null);
  const latest = useRef(args);
  latest.current = args;

  const requestMissingFile = useCallback((index: number) => setRequest({ index }), []);
  const onCancel = useCallback(() => setRequest(null), []);

  const onLocate = useCallback(async () => {
    if (!request) return;
    const cue = latest.current.playlist[request.index];
    if (!cue) {
      setRequest(null);
      return;
    }
    const found = await locateFile(cue);
    if (!found) return;
    latest.current.setPlaylist((list) => updateCueAt(list, request.index, found) ?? list);
    latest.current.markDirty();
    setRequest(null);
  }, [request]);

  const onRemove = useCallback(() => {
    if (!request) return;
    latest.current.removeItem(request.index);
    setRequest(null);
  }, [request]);

  const cue = request ? args.playlist[request.index] : undefined;
  const missingFilePrompt: MissingFilePrompt | null = cue ? { fileName: cue.name, onLocate, onRemove, onCancel } : null;
  return { requestMissingFile, missingFilePrompt };
}
