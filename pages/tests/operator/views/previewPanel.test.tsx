// The PREVIEW pane as the selection moves over the rows: its still follows once the selection is
// painted, and each still it drops stops loading at once.
import { act, render } from "@testing-library/react";
import { StrictMode, createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Cue } from "../../../src/operator/model/cue";
import { PreviewPanel } from "../../../src/operator/views/PreviewPanel";
import { cue } from "../model/fixtures";

let loads: HTMLMediaElement[];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  loads = [];
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(function (this: HTMLMediaElement) {
    loads.push(this);
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function panel(playlist: Cue[], selectedIndex: number) {
  const props = {
    playingIndex: -1,
    playlist,
    videoRef: createRef<HTMLVideoElement>(),
    preloadRef: createRef<HTMLVideoElement>(),
    standbyRef: createRef<HTMLVideoElement>(),
    liveSlot: 0,
    outputOpen: false,
    overlayRef: createRef<HTMLDivElement>(),
    handleVideoEnd: () => {},
    setDuration: () => {},
    livePaused: () => {},
    scrubTime: null,
    onFormatError: () => {},
    onFormatSuccess: () => {},
  };
  // Strict mode, as the page runs: its pretended unmount must not empty the still on screen.
  const view = render(
    <StrictMode>
      <PreviewPanel {...props} selectedIndex={selectedIndex} />
    </StrictMode>,
  );
  return {
    select: (index: number) =>
      view.rerender(
        <StrictMode>
          <PreviewPanel {...props} selectedIndex={index} />
        </StrictMode>,
      ),
  };
}
const still = () => document.querySelector<HTMLVideoElement>(".preview-section-preview video");
const painted = () => act(() => vi.advanceTimersByTimeAsync(20));

describe("the PREVIEW still", () => {
  it("follows the selection after its paint, and the still it drops is emptied at once", async () => {
    const cues = [cue(), cue(), cue()];
    const { select } = panel(cues, 0);
    await painted();
    const first = still()!;
    expect(first.getAttribute("src")).toBe(cues[0].src);
    expect(loads).not.toContain(first);

    // Two keys before a paint: the middle row never gets a still.
    select(1);
    select(2);
    expect(still()).toBe(first);
    await painted();
    const last = still()!;
    expect(last).not.toBe(first);
    expect(last.getAttribute("src")).toBe(cues[2].src);
    expect(first.hasAttribute("src")).toBe(false);
    expect(loads).toEqual([first]);
  });
});
