// App calls useUnsupportedIds() with nothing and gets `unsupportedIds` (ids of cues the web view
// is taken not to play) with its operations: `onProbeError` (for usePlaylist), `onFormatError`
// and `onFormatSuccess` (for the PREVIEW pane), and `removeUnsupported` (for a finished
// conversion, useTranscode). Adding a present id or removing an absent one keeps the same set.
import { useCallback, useState } from "react";

export function useUnsupportedIds() {
  const [unsupportedIds, setUnsupportedIds] = useState<ReadonlySet<string>>(() => new Set());
  const addUnsupported = useCallback(
    (id: string) => setUnsupportedIds((set) => (set.has(id) ? set : new Set(set).add(id))),
    [],
  );
  const removeUnsupported = useCallback(
    (id: string) =>
      setUnsupportedIds((set) => {
        if (!set.has(id)) return set;
        const next = new Set(set);
        next.delete(id);
        return next;
      }),
    [],
  );
  return {
    unsupportedIds,
    onProbeError: addUnsupported,
    onFormatError: addUnsupported,
    onFormatSuccess: removeUnsupported,
    removeUnsupported,
  };
}
