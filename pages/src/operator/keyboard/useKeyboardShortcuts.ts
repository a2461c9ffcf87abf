// The window's key handler, installed once for the page's life; it reads the latest state and
// operations through mirrors. It also closes the marker menu and the loop menu on any click.
import { useEffect, useRef } from "react";
import { ignoresKeys, matchShortcut, type ShortcutAction } from "./shortcuts";
import { useOutsideClose } from "../useOutsideClose";

export interface KeyboardShortcutsArgs {
  playlist: readonly unknown[];
  selectedIndex: number;
  /** Given the step from the selection of the moment, so keys that come before a render all count. */
  setSelectedIndex: (step: (index: number) => number) => void;
  contextMenu: unknown | null;
  setContextMenu: (menu: null) => void;
  showLoopMenu: boolean;
  setShowLoopMenu: (open: boolean) => void;
  exportProject: () => unknown;
  outputOpen: boolean;
  openOutput: () => unknown;
  closeOutput: () => unknown;
  moveItem: (index: number, direction: "up" | "down") => void;
  playVideo: (index: number) => void;
  togglePlayPause: () => void;
  stop: () => void;
  toggleLink: (index: number) => void;
  addMarker: () => void;
  requestDelete: (index: number) => void;
  restartMedia: () => void;
  fadeToBlack: () => void;
}

function perform(action: ShortcutAction, a: KeyboardShortcutsArgs): void {
  const sel = a.selectedIndex;
  switch (action.kind) {
    case "closeMarkerMenu":
      return a.setContextMenu(null);
    case "save":
      return void a.exportProject();
    case "toggleOutput":
      return void (a.outputOpen ? a.closeOutput() : a.openOutput());
    case "moveUp":
      return a.moveItem(sel, "up");
    case "moveDown":
      return a.moveItem(sel, "down");
    case "selectNext": {
      const last = a.playlist.length - 1;
      return a.setSelectedIndex((i) => Math.min(i + 1, last));
    }
    case "selectPrevious":
      return a.setSelectedIndex((i) => Math.max(i - 1, 0));
    case "go":
      return a.playVideo(sel);
    case "delete":
      return a.requestDelete(sel);
    case "playPause":
      return a.togglePlayPause();
    case "stop":
      return a.stop();
    case "fadeToBlack":
      return a.fadeToBlack();
    case "toggleLink":
      return a.toggleLink(sel);
    case "addMarker":
      return a.addMarker();
    case "restart":
      return a.restartMedia();
  }
}

export function useKeyboardShortcuts(args: KeyboardShortcutsArgs): void {
  const mirror = useRef(args);
  mirror.current = args;

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (ignoresKeys(document)) return;
      const a = mirror.current;
      const match = matchShortcut(e, {
        cueCount: a.playlist.length,
        selectedIndex: a.selectedIndex,
        markerMenuOpen: a.contextMenu !== null,
      });
      if (!match) return;
      if (match.preventDefault) e.preventDefault();
      if (!match.action) return;
      // The frame that shows the key's change is asked for as the key comes: a page left alone
      // for a moment lets its frame clock stop, and it takes about a frame to start again, which
      // it now does while the change is worked out rather than after.
      requestAnimationFrame(() => {});
      perform(match.action, a);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const menuOpen = args.contextMenu !== null || args.showLoopMenu;
  // Any click closes them: their own items stop the click when they act themselves.
  useOutsideClose(menuOpen, null, () => {
    mirror.current.setContextMenu(null);
    mirror.current.setShowLoopMenu(false);
  });
}
