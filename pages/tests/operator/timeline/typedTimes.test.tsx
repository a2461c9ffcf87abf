import { createRef } from "react";
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Timecode } from "../../../src/operator/timeline/Timecode";
import { TimelineBar, type TimelineBarProps } from "../../../src/operator/timeline/TimelineBar";

/** Types `text` into the open field and ends it with `how`; a blur always follows, as when the field goes. */
function type(field: HTMLElement, text: string, how: "Enter" | "Escape" | "blur") {
  fireEvent.change(field, { target: { value: text } });
  if (how !== "blur") fireEvent.keyDown(field, { key: how });
  fireEvent.blur(field);
}

describe("typing the current time", () => {
  it.each([
    ["0:05:00", "Enter", [5]],
    ["0:05:00", "blur", [5]],
    ["0:05:00", "Escape", []],
    ["0:11:00", "Enter", []],
    ["-1", "Enter", []],
    ["abc", "Enter", []],
  ] as const)("%j ended by %s seeks to %j, once at most", (text, how, seeks) => {
    const seekTo = vi.fn();
    render(<Timecode value={2} duration={10} seekTo={seekTo} startTimecodeDrag={() => {}} timecodeDOMRef={createRef()} />);
    fireEvent.doubleClick(screen.getByText("0:02:00"));
    const field = document.querySelector<HTMLInputElement>(".timecode-edit")!;
    expect(field.value).toBe("0:02:00");
    type(field, text, how);
    expect(seekTo.mock.calls).toEqual(seeks.map((t) => [t]));
    expect(document.querySelector(".timecode-edit")).toBeNull();
  });

  it("opens no field while the duration is unknown", () => {
    render(<Timecode value={0} duration={0} seekTo={() => {}} startTimecodeDrag={() => {}} timecodeDOMRef={createRef()} />);
    fireEvent.doubleClick(screen.getByText("0:00:00"));
    expect(document.querySelector(".timecode-edit")).toBeNull();
  });
});

describe("typing a trim point", () => {
  function bar(updateTrim: TimelineBarProps["updateTrim"]) {
    const p = {
      duration: 10,
      timeDisplay: 0,
      timePercent: 0,
      hoverTime: null,
      timelineRef: createRef<HTMLDivElement>(),
      wasActuallyDraggingRef: { current: false },
      isDraggingTrimHandle: null,
      handleTimelinePointerDown: () => {},
      handleTimelinePointerMove: () => {},
      handleTimelinePointerLeave: () => {},
      startMarkerDrag: () => {},
      startTrimDrag: () => {},
      startTimecodeDrag: () => {},
      currentMarkers: [],
      currentItem: { trimStart: 2, trimEnd: 8 },
      updateTrim,
      setContextMenu: () => {},
      handleMarkerContextMenu: () => {},
      seekTo: () => {},
      timecodeDOMRef: createRef<HTMLDivElement>(),
      progressDOMRef: createRef<HTMLDivElement>(),
      cursorDOMRef: createRef<HTMLDivElement>(),
    } satisfies TimelineBarProps;
    render(<TimelineBar {...p} />);
    return (handle: "start" | "end") => {
      fireEvent.doubleClick(document.querySelector(`.trim-handle-${handle}`)!);
      return document.querySelector<HTMLInputElement>(".trim-edit-input");
    };
  }

  it("is refused while the trims are locked, and commits once after the unlock", () => {
    const updateTrim = vi.fn();
    const open = bar(updateTrim);
    expect(open("start")).toBeNull();
    fireEvent.click(screen.getByText("Trim"));
    const field = open("end")!;
    expect(field.value).toBe("0:08:00");
    type(field, "0:09:98", "Enter");
    expect(updateTrim.mock.calls).toEqual([["trimEnd", null]]);
    type(open("start")!, "0:09:00", "Enter");
    expect(updateTrim.mock.calls[1]).toEqual(["trimStart", 7.9]);
    type(open("start")!, "0:05:00", "Escape");
    expect(updateTrim).toHaveBeenCalledTimes(2);
    expect(document.querySelector(".trim-edit-input")).toBeNull();
  });
});
