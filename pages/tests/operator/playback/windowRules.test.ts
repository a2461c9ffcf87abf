// The window-level follow-ups of playback: fade markers, the paused fade-in hold, keep-awake
// and the level meter's sources.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "../../../src/shared/fakeShell";
import { setShell } from "../../../src/shared/shell";
import { createAudioGraph, getAudioGraph, setAudioGraph } from "../../../src/operator/playback/audioGraph";
import { useFadeMarkers, type FadeMarkerInputs } from "../../../src/operator/playback/useFadeMarkers";
import { useLevelMeter } from "../../../src/operator/playback/useLevelMeter";
import { usePausedFadeInHold, type PausedHoldInputs } from "../../../src/operator/playback/usePausedFadeInHold";
import { useKeepAwake } from "../../../src/operator/playback/useSessionSends";
import { LED_COUNT } from "../../../src/operator/views/meter";
import { FakeChainContext } from "./helpers/fakeChain";
import { cue } from "./helpers/playerHarness";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().handle("trigger_native_fade", () => null).handle("set_keep_awake", () => null);
  setShell(shell);
});
afterEach(() => {
  setShell(null);
  setAudioGraph(null);
  vi.useRealTimers();
});

describe("fade markers", () => {
  const start = (change: Partial<FadeMarkerInputs> = {}) => {
    const inputs: FadeMarkerInputs = {
      currentFileId: "a",
      currentTime: 0,
      currentMarkers: [{ time: 5, label: "FD1", type: "fade" }],
      playingIndex: 0,
      isPaused: false,
      loopMode: "none",
      fadeToBlackDuration: 2,
      playbackRate: 1,
      isDraggingMarker: null,
      fadeVolume: vi.fn(),
      scheduleVideoEnd: vi.fn(),
      getOverlayOpacity: () => 0,
      fadeActiveRef: { current: false },
      ...change,
    };
    const hook = renderHook((p: FadeMarkerInputs) => useFadeMarkers(p), { initialProps: inputs });
    const at = (currentTime: number) => hook.rerender({ ...inputs, currentTime });
    return { inputs, hook, at };
  };

  it("fires once as a fade to black that ends the cue", () => {
    const { inputs, at } = start();
    at(4.9);
    at(5.2);
    at(5.3);
    expect(inputs.fadeVolume).toHaveBeenCalledTimes(1);
    expect(inputs.fadeVolume).toHaveBeenCalledWith(1, 0, 0, 1, 2, true);
    expect(inputs.scheduleVideoEnd).not.toHaveBeenCalled();
    at(1);
    at(5.1);
    expect(inputs.fadeVolume).toHaveBeenCalledTimes(2);
  });

  it("in a loop mode keeps the cue and ends it by timer after the fade", () => {
    const { inputs, at } = start({ loopMode: "playlist" });
    at(5.1);
    expect(inputs.fadeVolume).toHaveBeenCalledWith(1, 0, 0, 1, 2, false);
    expect(inputs.scheduleVideoEnd).toHaveBeenCalledWith(2000);
  });

  it("does not fire a marker added under the playhead", () => {
    const { inputs, hook } = start({ currentMarkers: [], currentTime: 7 });
    hook.result.current.markFired(7);
    hook.rerender({ ...inputs, currentTime: 7.1, currentMarkers: [{ time: 7, label: "FD1", type: "fade" }] });
    expect(inputs.fadeVolume).not.toHaveBeenCalled();
  });
});

describe("paused inside the fade-in zone", () => {
  it("holds the picture black inside the zone and shows it past the zone", () => {
    const inputs: PausedHoldInputs = {
      isDraggingTimeline: false,
      isPaused: true,
      currentTime: 1,
      playingIndex: 0,
      playlist: [cue("a.mp4", { trimStart: 0.5, fadeIn: 2 })],
      setOverlayOpacity: vi.fn(),
      fadeActiveRef: { current: false },
    };
    const { rerender } = renderHook((p: PausedHoldInputs) => usePausedFadeInHold(p), { initialProps: inputs });
    expect(inputs.setOverlayOpacity).toHaveBeenLastCalledWith(1);
    expect(inputs.fadeActiveRef.current).toBe(true);
    rerender({ ...inputs, currentTime: 2.5, isDraggingTimeline: true });
    expect(inputs.fadeActiveRef.current).toBe(true);
    rerender({ ...inputs, currentTime: 2.5 });
    expect(inputs.setOverlayOpacity).toHaveBeenLastCalledWith(0);
    expect(inputs.fadeActiveRef.current).toBe(false);
    expect(shell.callsOf("trigger_native_fade")).toEqual([
      { outputLabel: "all", targetOpacity: 1, durationMs: 0 },
      { outputLabel: "all", targetOpacity: 0, durationMs: 0 },
    ]);
  });
});

it("keeps the machine awake while a cue is on or outputs are open, asking again on every change", () => {
  const { rerender } = renderHook(({ i, open }) => useKeepAwake(i, open), { initialProps: { i: -1, open: false } });
  rerender({ i: 0, open: false });
  rerender({ i: 1, open: false });
  rerender({ i: -1, open: true });
  rerender({ i: -1, open: false });
  expect(shell.callsOf("set_keep_awake").map((a) => a.active)).toEqual([false, true, true, true, false]);
});

describe("the level meter's sources", () => {
  const leds = () => {
    const track = document.createElement("div");
    for (let i = 0; i < LED_COUNT; i++) {
      const led = track.appendChild(document.createElement("div"));
      led.className = "level-led";
      led.dataset.led = String(i);
    }
    return track;
  };
  const lit = (track: HTMLElement) => track.querySelectorAll(".on").length;

  it("reads the chain every 150 ms, then the audible output's reports with a fall every 180 ms", async () => {
    vi.useFakeTimers();
    const ctx = new FakeChainContext();
    setAudioGraph(createAudioGraph(() => ctx as unknown as AudioContext));
    getAudioGraph().attachToGraph(document.createElement("video"));
    ctx.analyser!.samples = [0.5];
    const track = leds();
    const ref = { current: track };
    const { rerender } = renderHook(({ open }) => useLevelMeter(ref, open), { initialProps: { open: false } });
    act(() => vi.advanceTimersByTime(149));
    expect(lit(track)).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(lit(track)).toBe(36);

    rerender({ open: true });
    await act(async () => {});
    act(() => shell.deliver("output-audio-level", { label: "output-1", peak: 1 }));
    expect(lit(track)).toBe(40);
    act(() => vi.advanceTimersByTime(180 * 10));
    expect(lit(track)).toBe(litAfter(10));
  });

  it("rests once dark with nothing playing; a play in the page or an output's report wakes it", async () => {
    vi.useFakeTimers();
    const ctx = new FakeChainContext();
    setAudioGraph(createAudioGraph(() => ctx as unknown as AudioContext));
    const video = document.body.appendChild(document.createElement("video"));
    getAudioGraph().attachToGraph(video);
    ctx.analyser!.samples = [0];
    const track = leds();
    const ref = { current: track };
    const { rerender, unmount } = renderHook(({ open }) => useLevelMeter(ref, open), { initialProps: { open: false } });
    act(() => vi.advanceTimersByTime(2000)); // the context's own sleep included
    expect(vi.getTimerCount()).toBe(0);
    // A cue starts in silence and its sound comes later: the meter reads on while it plays.
    Object.defineProperty(video, "paused", { value: false, configurable: true });
    act(() => void video.dispatchEvent(new Event("play")));
    act(() => vi.advanceTimersByTime(150 * 4));
    ctx.analyser!.samples = [0.5];
    act(() => vi.advanceTimersByTime(150));
    expect(lit(track)).toBe(36);

    rerender({ open: true });
    await act(async () => {});
    act(() => vi.advanceTimersByTime(180 * 60));
    expect(lit(track)).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    act(() => shell.deliver("output-audio-level", { label: "output-1", peak: 1 }));
    act(() => vi.advanceTimersByTime(180 * 10));
    expect(lit(track)).toBe(litAfter(10));
    unmount();
    video.remove();
  });

  const litAfter = (n: number) => Math.round(((20 * Math.log10(0.82 ** n) + 60) / 60) * LED_COUNT);
});
