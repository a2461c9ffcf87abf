import { act, renderHook } from "@testing-library/react";
import type { PointerEvent as ReactPointerEvent } from "react";
import { describe, expect, it, vi } from "vitest";
import { useTimeline, type UseTimelineArgs } from "../../../src/operator/timeline/useTimeline";

// A 100 px bar at x = 0 over a 10 s cue: x pixels are x / 10 seconds.
function setup(cue: { trimStart: number; trimEnd: number | null }) {
  const updateTrim = vi.fn();
  const args: UseTimelineArgs = {
    duration: 10,
    currentTime: 0,
    setCurrentTime: () => {},
    displayTime: 0,
    setDisplayTime: () => {},
    seekTo: () => {},
    isDraggingTimeline: false,
    setIsDraggingTimeline: () => {},
    isDraggingMarker: null,
    setIsDraggingMarker: () => {},
    currentFileId: "a",
    setMarkers: () => {},
    // Held as it was at the press: the window has not rendered the drag's writes yet.
    currentItem: cue,
    updateTrim,
    isPlaying: true,
    markDirty: () => {},
  };
  const hook = renderHook(() => useTimeline(args));
  const bar = document.createElement("div");
  bar.getBoundingClientRect = () => ({ left: 0, width: 100 }) as DOMRect;
  hook.result.current.timelineRef.current = bar;
  const press = { currentTarget: bar, pointerId: 1, stopPropagation() {}, preventDefault() {} } as unknown as ReactPointerEvent;
  const drag = (handle: "start" | "end", x: number) => {
    act(() => hook.result.current.startTrimDrag(press, handle));
    act(() => {
      window.dispatchEvent(new MouseEvent("pointermove", { clientX: x }));
      window.dispatchEvent(new MouseEvent("pointerup", { clientX: x }));
    });
  };
  return { drag, updateTrim };
}

describe("trim handle release", () => {
  it("snaps the In point the drag last wrote, not the one the cue held at the press", () => {
    const { drag, updateTrim } = setup({ trimStart: 5, trimEnd: null });
    drag("start", 0.5);
    expect(updateTrim.mock.calls).toEqual([
      ["trimStart", 0.05],
      ["trimStart", 0],
    ]);
  });

  it("drops the Out point the drag brought near the end, and keeps one away from it", () => {
    const near = setup({ trimStart: 0, trimEnd: 5 });
    near.drag("end", 99.5);
    expect(near.updateTrim.mock.calls).toEqual([
      ["trimEnd", 9.95],
      ["trimEnd", null],
    ]);
    const away = setup({ trimStart: 0, trimEnd: 9.95 });
    away.drag("end", 50);
    expect(away.updateTrim.mock.calls).toEqual([["trimEnd", 5]]);
  });
});
