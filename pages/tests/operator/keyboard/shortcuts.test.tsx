import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useKeyboardShortcuts, type KeyboardShortcutsArgs } from "../../../src/operator/keyboard/useKeyboardShortcuts";

type Ops = { [K in keyof KeyboardShortcutsArgs]: KeyboardShortcutsArgs[K] };

function Harness(props: Ops) {
  useKeyboardShortcuts(props);
  return <input aria-label="field" />;
}

/** The selection the page would hold: each step applied to the one before, none rendered between. */
function selection(from: number) {
  const chosen: number[] = [];
  const set = vi.fn((step: (i: number) => number) => void chosen.push(step(chosen.at(-1) ?? from)));
  return { set, chosen };
}

function setup(over: Partial<Ops> = {}) {
  const selected = selection(over.selectedIndex ?? 1);
  const ops: Ops = {
    playlist: [1, 2, 3],
    selectedIndex: 1,
    setSelectedIndex: selected.set,
    contextMenu: null,
    setContextMenu: vi.fn(),
    showLoopMenu: false,
    setShowLoopMenu: vi.fn(),
    exportProject: vi.fn(),
    outputOpen: false,
    openOutput: vi.fn(),
    closeOutput: vi.fn(),
    moveItem: vi.fn(),
    playVideo: vi.fn(),
    togglePlayPause: vi.fn(),
    stop: vi.fn(),
    toggleLink: vi.fn(),
    addMarker: vi.fn(),
    requestDelete: vi.fn(),
    restartMedia: vi.fn(),
    fadeToBlack: vi.fn(),
    ...over,
  };
  const view = render(<Harness {...ops} />);
  const press = (key: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { ops, press, view, chosen: selected.chosen };
}

describe("the key table", () => {
  it.each([
    ["ArrowUp", { ctrlKey: true }, "moveItem", [1, "up"]],
    ["ArrowDown", { ctrlKey: true }, "moveItem", [1, "down"]],
    ["Enter", {}, "playVideo", [1]],
    ["Delete", {}, "requestDelete", [1]],
    [" ", {}, "togglePlayPause", []],
    ["Escape", {}, "stop", []],
    ["B", { shiftKey: true }, "fadeToBlack", []],
    ["l", { ctrlKey: true }, "toggleLink", [1]],
    ["M", {}, "addMarker", []],
    ["r", { ctrlKey: true }, "restartMedia", []],
    ["s", { ctrlKey: true }, "exportProject", []],
    ["F5", { shiftKey: true }, "openOutput", []],
  ] as const)("%j %j -> %s", (key, mods, op, args) => {
    const { ops, press } = setup();
    expect(press(key, mods)).toBe(true);
    expect(ops[op]).toHaveBeenCalledWith(...args);
  });

  it("Ctrl+Shift+S does not save, and B with Ctrl does not fade", () => {
    const { ops, press } = setup();
    expect(press("S", { ctrlKey: true, shiftKey: true })).toBe(false);
    press("b", { ctrlKey: true });
    expect(ops.exportProject).not.toHaveBeenCalled();
    expect(ops.fadeToBlack).not.toHaveBeenCalled();
  });

  it("F5 closes the outputs while they are open", () => {
    const { ops, press } = setup({ outputOpen: true });
    press("F5");
    expect(ops.closeOutput).toHaveBeenCalled();
    expect(ops.openOutput).not.toHaveBeenCalled();
  });

  it("arrows step the selection, every key counting before a render; at the ends it stays; with none both select the first cue", () => {
    const keys = setup({ selectedIndex: 0 });
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp"]) expect(keys.press(key)).toBe(true);
    expect(keys.chosen).toEqual([1, 2, 2, 1]);
    keys.view.unmount();
    const none = setup({ selectedIndex: -1 });
    none.press("ArrowDown");
    none.view.unmount();
    const none2 = setup({ selectedIndex: -1 });
    none2.press("ArrowUp");
    expect([none.chosen, none2.chosen]).toEqual([[0], [0]]);
    // L without a selection ends the handling and keeps the default.
    expect(none2.press("l")).toBe(false);
    expect(none2.ops.toggleLink).not.toHaveBeenCalled();
  });

  it("with an empty playlist only Escape on the menu, Ctrl+S and F5 act; the rest keep their default", () => {
    const { ops, press } = setup({ playlist: [], selectedIndex: -1 });
    for (const key of [" ", "Enter", "ArrowDown", "b", "l", "m", "r", "Delete"]) expect(press(key)).toBe(false);
    expect(press("s", { ctrlKey: true })).toBe(true);
    expect(press("F5")).toBe(true);
    for (const op of ["togglePlayPause", "playVideo", "setSelectedIndex", "fadeToBlack", "addMarker", "restartMedia"] as const)
      expect(ops[op]).not.toHaveBeenCalled();
  });

  it("Escape with the marker menu open closes only the menu and keeps the default", () => {
    const { ops, press } = setup({ contextMenu: { x: 0 } });
    expect(press("Escape")).toBe(false);
    expect(ops.setContextMenu).toHaveBeenCalledWith(null);
    expect(ops.stop).not.toHaveBeenCalled();
  });
});

describe("when keys are ignored", () => {
  it("every key goes to a focused text field, Escape included", () => {
    const { ops, press, view } = setup();
    view.getByLabelText("field").focus();
    for (const key of ["Escape", " ", "Enter", "Delete"]) expect(press(key)).toBe(false);
    expect(ops.stop).not.toHaveBeenCalled();
    expect(ops.playVideo).not.toHaveBeenCalled();
  });

  it("nothing acts while a modal dialog's backdrop is in the page", () => {
    const { ops, press } = setup();
    const overlay = document.createElement("div");
    overlay.className = "dialog-overlay";
    document.body.append(overlay);
    expect(press(" ")).toBe(false);
    overlay.remove();
    press(" ");
    expect(ops.togglePlayPause).toHaveBeenCalledTimes(1);
  });
});

it("a click anywhere closes the marker menu and the loop menu while one is open", () => {
  const { ops } = setup({ showLoopMenu: true });
  fireEvent.click(document.body);
  expect(ops.setContextMenu).toHaveBeenCalledWith(null);
  expect(ops.setShowLoopMenu).toHaveBeenCalledWith(false);
});
