import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { contextMenuPlace, nextMarkerLabel } from "../../../src/operator/markers/markerOps";
import { useMarkers, type UseMarkersArgs } from "../../../src/operator/markers/useMarkers";

function setup(over: Partial<UseMarkersArgs> = {}) {
  const markDirty = vi.fn();
  const args: UseMarkersArgs = { currentFileId: "a", getCurrentTime: () => 4, duration: 60, markDirty, ...over };
  const hook = renderHook((p: UseMarkersArgs) => useMarkers(p), { initialProps: args });
  return { hook, markDirty, args };
}

describe("marker numbering", () => {
  it("counts only the markers of the requested type; loaded ones without type count as marker", () => {
    const list = [{ time: 1, label: "x" }, { time: 2, label: "FD1", type: "fade" as const }];
    expect(nextMarkerLabel(list, "marker")).toBe("M2");
    expect(nextMarkerLabel(list, "fade")).toBe("FD2");
    expect(nextMarkerLabel([], "fade")).toBe("FD1");
  });

  it("labels are counts: deleting M1 and adding gives a second M2", () => {
    const { hook } = setup();
    act(() => hook.result.current.addMarker());
    act(() => hook.result.current.addMarker("fade"));
    act(() => hook.result.current.addMarker());
    expect(hook.result.current.currentMarkers.map((m) => m.label)).toEqual(["M1", "FD1", "M2"]);
    act(() => hook.result.current.removeMarker(0));
    act(() => hook.result.current.addMarker());
    expect(hook.result.current.currentMarkers.map((m) => m.label)).toEqual(["FD1", "M2", "M2"]);
    expect(hook.result.current.currentMarkers[2]).toEqual({ time: 4, label: "M2", type: "marker" });
  });

  it("without a current cue nothing is added and nothing is marked dirty", () => {
    const { hook, markDirty } = setup({ currentFileId: null });
    act(() => hook.result.current.addMarker());
    expect(hook.result.current.markers).toEqual({});
    expect(markDirty).not.toHaveBeenCalled();
  });

  it("removing or renaming a marker that no longer exists changes nothing and marks nothing", () => {
    const { hook, markDirty } = setup();
    act(() => hook.result.current.addMarker());
    markDirty.mockClear();
    act(() => hook.result.current.removeMarker(3));
    act(() => hook.result.current.renameMarker(3, "x"));
    expect(hook.result.current.currentMarkers.map((m) => m.label)).toEqual(["M1"]);
    expect(markDirty).not.toHaveBeenCalled();
  });
});

describe("retiming", () => {
  async function retime(text: string, duration: number) {
    const { hook, args } = setup({ duration });
    act(() => hook.result.current.addMarker());
    act(() => hook.result.current.setContextMenu({ x: 0, y: 0, markerIndex: 0, editing: "time", editValue: text }));
    act(() => hook.result.current.confirmEdit());
    hook.rerender(args);
    return hook.result.current;
  }

  it.each([
    ["9:59:59:99", 60, 60],
    ["-2", 60, 0],
    ["0:30:00", 60, 30],
    // Before the duration is known a typed time is kept, not turned into 0.
    ["0:30:00", 0, 30],
    ["nonsense", 60, 4],
  ])("%j on a %s s cue -> %s s", async (text, duration, want) => {
    const state = await retime(text, duration);
    expect(state.currentMarkers[0].time).toBe(want);
    expect(state.contextMenu).toBeNull();
  });

  it("a confirmed empty rename leaves an empty label", () => {
    const { hook } = setup();
    act(() => hook.result.current.addMarker());
    act(() => hook.result.current.setContextMenu({ x: 0, y: 0, markerIndex: 0, editing: "label", editValue: "" }));
    act(() => hook.result.current.confirmEdit());
    expect(hook.result.current.currentMarkers[0].label).toBe("");
  });
});

it("a right-click menu at the bottom-right corner stays 160 px from the right and 188 px from the bottom", () => {
  expect(contextMenuPlace(1000, 700, 1000, 700)).toEqual({ x: 840, y: 512 });
  expect(contextMenuPlace(2, 10, 1000, 700)).toEqual({ x: 8, y: 8 });
});
