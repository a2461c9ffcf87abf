// App calls useDirtyFlag() with nothing and gets `isDirty` (unsaved changes), `markDirty`
// (every change the operator makes to the playlist or its markers) and `clearDirty` (a
// successful SAVE or load). Changes the page makes by itself call neither.
import { useCallback, useState } from "react";

export function useDirtyFlag() {
  const [isDirty, setIsDirty] = useState(false);
  const markDirty = useCallback(() => setIsDirty(true), []);
  const clearDirty = useCallback(() => setIsDirty(false), []);
  return { isDirty, markDirty, clearDirty };
}
