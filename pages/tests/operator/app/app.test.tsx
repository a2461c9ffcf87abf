// The operator window as a whole, in jsdom: cues come in by a file drop, the media elements do
// nothing by themselves, and the rows count their renders.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { memo } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import { App } from "../../../src/operator/App";
import { MISSING_FILE_HEADING } from "../../../src/operator/missing/missingTexts";
import { createAudioGraph, setAudioGraph } from "../../../src/operator/playback/audioGraph";
import { FakeChainContext } from "../playback/helpers/fakeChain";
import { installShell } from "../model/fixtures";

const rowRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("../../../src/operator/views/PlaylistItem", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../../src/operator/views/PlaylistItem")>();
  // The row's own memo, with a counter inside it.
  const Counted = (p: Parameters<typeof real.PlaylistItemView>[0]) => {
    rowRenders.count++;
    return real.PlaylistItemView(p);
  };
  return { ...real, PlaylistItem: memo(Counted) };
});

let fake: FakeShell;
let audio: FakeChainContext;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "Date", "performance"] });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  fake = installShell();
  for (const command of ["restore_app_state", "save_app_state", "clear_app_state", "set_keep_awake", "append_debug_log", "trigger_native_fade"])
    fake.handle(command, () => null);
  fake.handle("native_open", () => ({ duration: 30 }));
  audio = new FakeChainContext();
  audio.currentTime = 0;
  setAudioGraph(createAudioGraph(() => audio as unknown as AudioContext));
  // jsdom's media elements cannot play: these stand in, with their events.
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, "paused", { value: true, configurable: true });
    this.dispatchEvent(new Event("pause"));
  });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, "paused", { value: false, configurable: true });
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  });
  rowRenders.count = 0;
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setAudioGraph(null);
});

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

async function windowWith(names: string[]) {
  const paths = names.map((n) => `/show/${n}`);
  for (const p of paths) fake.files.set(p, "");
  const view = render(<App />);
  await flush();
  await act(async () => fake.deliver("vantor://file-drop", paths));
  await flush();
  await flush();
  return view;
}
const rows = () => [...document.querySelectorAll(".playlist-item")];
const selected = () => rows().findIndex((r) => r.classList.contains("selected"));
const go = () => fireEvent.click(screen.getByText("GO"));

describe("GO", () => {
  it("plays the selected cue and selects the next, the first after the last", async () => {
    await windowWith(["a.mp4", "b.mp4"]);
    fireEvent.click(rows()[1]);
    go();
    await flush();
    expect(rows()[1].classList.contains("playing")).toBe(true);
    expect(selected()).toBe(0);
  });

  it("on a missing cue asks for its file and plays nothing", async () => {
    await windowWith(["a.mp4", "gone.mp4"]);
    fake.files.delete("/show/gone.mp4");
    await act(() => vi.advanceTimersByTimeAsync(3_100));
    fireEvent.click(rows()[1]);
    go();
    await flush();
    expect(screen.getByText(MISSING_FILE_HEADING)).toBeTruthy();
    expect(screen.getByText("gone.mp4", { selector: "strong" })).toBeTruthy();
    expect(document.querySelector(".playlist-item.playing")).toBeNull();
  });
});

describe("during playback", () => {
  it("no row renders again on the time updates", async () => {
    await windowWith(["a.mp4", "b.mp4", "c.mp4"]);
    go();
    await flush();
    // The LIVE element: the one that hears the end of the cue, without a source of React's own.
    const video = [...document.querySelectorAll<HTMLVideoElement>("video.video-player")].at(-1)!;
    Object.defineProperty(video, "duration", { value: 30, configurable: true });
    act(() => {
      video.dispatchEvent(new Event("loadedmetadata"));
      video.dispatchEvent(new Event("loadeddata"));
    });
    const before = rowRenders.count;
    for (let t = 1; t <= 8; t++) {
      Object.defineProperty(video, "currentTime", { value: t, configurable: true, writable: true });
      audio.currentTime = t;
      await act(() => vi.advanceTimersByTimeAsync(250));
    }
    expect(document.querySelector<HTMLElement>(".timeline-progress")!.style.width).not.toBe("0%");
    expect(rowRenders.count).toBe(before);
  });
});

describe("focus", () => {
  it("a released slider gives the keyboard focus back: Space pauses again", async () => {
    await windowWith(["a.mp4"]);
    fireEvent.click(screen.getByTitle("Playback speed"));
    const slider = document.querySelector<HTMLInputElement>(".speed-slider")!;
    slider.focus();
    fireEvent.change(slider, { target: { value: "1.5" } });
    fireEvent.pointerUp(slider);
    expect(document.activeElement).not.toBe(slider);
  });
});

describe("the transport popups", () => {
  it("a click inside keeps them open, a click outside closes them", async () => {
    await windowWith(["a.mp4"]);
    fireEvent.click(screen.getByTitle("Playback speed"));
    fireEvent.click(document.querySelector(".speed-header")!);
    expect(document.querySelector(".speed-menu")).not.toBeNull();
    fireEvent.click(document.querySelector(".playlist")!);
    expect(document.querySelector(".speed-menu")).toBeNull();
  });
});
