// The key table of the operator window, as pure functions: which keys are ignored, which row a
// key matches, and the help list that the footer shows.

export type ShortcutAction =
  | { kind: "closeMarkerMenu" }
  | { kind: "save" }
  | { kind: "toggleOutput" }
  | { kind: "moveUp" }
  | { kind: "moveDown" }
  | { kind: "selectNext" }
  | { kind: "selectPrevious" }
  | { kind: "go" }
  | { kind: "delete" }
  | { kind: "playPause" }
  | { kind: "stop" }
  | { kind: "fadeToBlack" }
  | { kind: "toggleLink" }
  | { kind: "addMarker" }
  | { kind: "restart" };

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export interface ShortcutContext {
  cueCount: number;
  selectedIndex: number;
  markerMenuOpen: boolean;
}

/** The matched row: its action (none for L without a selection) and whether the default goes. */
export interface ShortcutMatch {
  action: ShortcutAction | null;
  preventDefault: boolean;
}

const FIELD_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

/** Keys typed into a field, or while any modal dialog is in the page, are left alone. */
export function ignoresKeys(doc: Document): boolean {
  const focused = doc.activeElement;
  if (focused && FIELD_TAGS.has(focused.tagName)) return true;
  return doc.querySelector(".dialog-overlay") !== null;
}

const act = (action: ShortcutAction, preventDefault = true): ShortcutMatch => ({ action, preventDefault });

/** The first row of the table that matches, or null when no row does. */
export function matchShortcut(e: KeyLike, ctx: ShortcutContext): ShortcutMatch | null {
  const { key } = e;
  if (key === "Escape" && ctx.markerMenuOpen) return act({ kind: "closeMarkerMenu" }, false);
  if (key === "s" && e.ctrlKey) return act({ kind: "save" });
  if (key === "F5") return act({ kind: "toggleOutput" });
  if (ctx.cueCount < 1) return null;
  if (key === "ArrowUp" && e.ctrlKey) return act({ kind: "moveUp" });
  if (key === "ArrowDown" && e.ctrlKey) return act({ kind: "moveDown" });
  if (key === "ArrowDown") return act({ kind: "selectNext" });
  if (key === "ArrowUp") return act({ kind: "selectPrevious" });
  if (key === "Enter") return act({ kind: "go" });
  if (key === "Delete") return act({ kind: "delete" });
  if (key === " ") return act({ kind: "playPause" });
  if (key === "Escape") return act({ kind: "stop" });
  if ((key === "b" || key === "B") && !e.ctrlKey && !e.altKey && !e.metaKey) return act({ kind: "fadeToBlack" });
  if (key === "l" || key === "L") {
    return ctx.selectedIndex >= 0 ? act({ kind: "toggleLink" }) : { action: null, preventDefault: false };
  }
  if (key === "m" || key === "M") return act({ kind: "addMarker" });
  if (key === "r" || key === "R") return act({ kind: "restart" });
  return null;
}

/** The list of the footer's "?" menu, in its order. */
export const SHORTCUT_HELP: readonly { keys: string; action: string }[] = [
  { keys: "↑ ↓", action: "Navigate playlist" },
  { keys: "Ctrl + ↑ ↓", action: "Move item" },
  { keys: "Enter", action: "Play selected" },
  { keys: "Space", action: "Play / Pause" },
  { keys: "R", action: "Restart media" },
  { keys: "Esc", action: "Stop" },
  { keys: "Del", action: "Remove item" },
  { keys: "L", action: "Link / Unlink" },
  { keys: "M", action: "Add marker" },
  { keys: "F5", action: "Toggle output" },
  { keys: "Ctrl + S", action: "Save project" },
];
