// The per-marker menu: jump, rename, retime, delete; or, while an edit runs, its text field.
import type { RefObject } from "react";
import type { ContextMenuState } from "./useMarkers";
import type { MarkerLike } from "./markerOps";

export interface MarkerContextMenuProps {
  contextMenu: ContextMenuState;
  currentMarkers: readonly MarkerLike[];
  editInputRef: RefObject<HTMLInputElement | null>;
  setContextMenu: (menu: ContextMenuState | null) => void;
  seekTo: (seconds: number) => void;
  startEditing: (kind: "label" | "time") => void;
  confirmEdit: () => void;
  removeMarker: (index: number) => void;
}

export function MarkerContextMenu({
  contextMenu,
  currentMarkers,
  editInputRef,
  setContextMenu,
  seekTo,
  startEditing,
  confirmEdit,
  removeMarker,
}: MarkerContextMenuProps) {
  const close = () => setContextMenu(null);
  const goTo = () => {
    const marker = currentMarkers[contextMenu.markerIndex];
    if (marker) seekTo(marker.time);
    close();
  };
  return (
    <div
      className="context-menu"
      style={{ left: contextMenu.x, top: contextMenu.y }}
      onClick={(e) => e.stopPropagation()}
    >
      {contextMenu.editing ? (
        <div className="context-edit">
          <input
            ref={editInputRef}
            className="context-input"
            value={contextMenu.editValue}
            placeholder={contextMenu.editing === "label" ? "Name" : "0:00:00"}
            onChange={(e) => setContextMenu({ ...contextMenu, editValue: e.target.value })}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === "Enter") confirmEdit();
              else if (e.key === "Escape") close();
            }}
          />
          <button className="context-confirm" onClick={confirmEdit}>
            ✓
          </button>
        </div>
      ) : (
        <>
          <div className="context-item" onClick={goTo}>
            ▶ Go to
          </div>
          <div className="context-item" onClick={() => startEditing("label")}>
            ✏️ Rename
          </div>
          <div className="context-item" onClick={() => startEditing("time")}>
            🕐 Edit timecode
          </div>
          <div className="context-separator" />
          <div className="context-item danger" onClick={() => removeMarker(contextMenu.markerIndex)}>
            🗑️ Delete
          </div>
        </>
      )}
    </div>
  );
}
