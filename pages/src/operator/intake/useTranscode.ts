// App calls useTranscode({ playlist, setPlaylist, removeUnsupported }) and gets the shown
// converting state `transcodingId` and `transcodePercent`, `convertingIds` (every cue converting
// now: the playlist offers no Convert for them) and `onConvert` (id) for the Convert button. A
// finished conversion gives its cue the copy's `src` and duration, without the dirty flag.
import { useCallback, useRef, useState } from "react";
import type { Cue } from "../model/cue";
import { updateCueById, type Setter } from "../model/playlistOps";
import { conversions, type ConvertingView } from "./transcode";

export interface UseTranscodeArgs {
  playlist: Cue[];
  setPlaylist: Setter<Cue[]>;
  removeUnsupported: (id: string) => void;
}

export function useTranscode({ playlist, setPlaylist, removeUnsupported }: UseTranscodeArgs) {
  const [view, setView] = useState<ConvertingView>({ transcodingId: null, transcodePercent: 0 });
  const [convertingIds, setConvertingIds] = useState<ReadonlySet<string>>(() => new Set());
  const latest = useRef({ playlist, setPlaylist, removeUnsupported });
  latest.current = { playlist, setPlaylist, removeUnsupported };

  const runner = useRef<ReturnType<typeof conversions> | null>(null);
  runner.current ??= conversions({
    findCue: (id) => latest.current.playlist.find((c) => c.id === id),
    show: setView,
    running: setConvertingIds,
    converted: (id, { src, duration }) => {
      latest.current.setPlaylist((list) => updateCueById(list, id, () => ({ src, duration })));
      latest.current.removeUnsupported(id);
    },
  });
  const onConvert = useCallback((id: string) => runner.current!.onConvert(id), []);

  return { ...view, convertingIds, onConvert };
}
