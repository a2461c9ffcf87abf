import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Header, type HeaderProps } from "../../../src/operator/views/Header";
import { headerProps } from "./headerProps";
import { TransportBar, type TransportBarProps } from "../../../src/operator/views/TransportBar";

function header(over: Partial<HeaderProps> = {}) {
  const p = headerProps(over);
  render(<Header {...p} />);
  const btn = (text: string) => screen.getByText(text) as HTMLButtonElement;
  return { p, btn };
}

describe("Header", () => {
  it.each([
    [0, 0, false, "Vantor", "0 items"],
    [1, 3.25, true, "Vantor •", "1 item • 0:03:25"],
    [3, 3725, false, "Vantor", "3 items • 1:02:05:00"],
  ])("%s cues of %s s (dirty %s)", (n, total, dirty, title, count) => {
    header({ playlistCount: n, totalDuration: total, isDirty: dirty });
    expect(document.querySelector("h1")!.textContent).toBe(title);
    expect(document.querySelector(".video-count")!.textContent).toBe(count);
  });

  it.each([
    ["only the app's monitor selected", { selectedMonitors: [0] }, "0 displays", true],
    ["no monitors", { monitors: [] }, "No display", true],
    ["one other monitor", { selectedMonitors: [0, 1] }, "1 display", false],
    ["a selected monitor that left the list", { selectedMonitors: [5] }, "1 display", true],
  ])("display trigger and OUTPUT: %s", (_, over, trigger, disabled) => {
    const { btn } = header(over as Partial<HeaderProps>);
    expect(document.querySelector(".monitor-dropdown-trigger")!.textContent).toBe(trigger);
    expect(btn("OUTPUT").disabled).toBe(disabled);
  });

  it("DELETE is disabled with nothing selected and on the playing cue; OPEN while a project loads", () => {
    const a = header({ selectedIndex: -1 });
    expect(a.btn("DELETE").disabled).toBe(true);
    document.body.innerHTML = "";
    const b = header({ selectedIndex: 1, playingIndex: 1, isProjectLoading: true });
    expect(b.btn("DELETE").disabled).toBe(true);
    expect(b.btn("OPEN").disabled).toBe(true);
    expect(b.btn("IMPORT").disabled).toBe(false);
    expect(b.btn("SAVE").disabled).toBe(false);
    document.body.innerHTML = "";
    const c = header({ selectedIndex: 2, playingIndex: 1 });
    fireEvent.click(c.btn("DELETE"));
    expect(c.p.requestDelete).toHaveBeenCalledWith(2);
  });

  it("ticking a monitor while the outputs are open also toggles its output; the app's row cannot be ticked", () => {
    const { p } = header({ outputOpen: true, selectedMonitors: [0, 1] });
    expect(screen.getByText("ON AIR").className).toBe("output-btn active");
    fireEvent.click(document.querySelector(".monitor-dropdown-trigger")!);
    expect(p.refreshMonitors).toHaveBeenCalled();
    const boxes = [...document.querySelectorAll<HTMLInputElement>(".monitor-dropdown-item input")];
    expect(boxes[0].disabled).toBe(true);
    expect(document.querySelectorAll(".monitor-config-btn")).toHaveLength(1);
    fireEvent.click(boxes[1]);
    expect(p.toggleMonitor).toHaveBeenCalledWith(1);
    expect(p.toggleMonitorOutput).toHaveBeenCalledWith(1);
    expect(screen.getByText("2 — 1280x720")).toBeTruthy();
  });
});

function transport(over: Partial<TransportBarProps> = {}) {
  const none = vi.fn();
  const p: TransportBarProps = {
    playingIndex: -1,
    isPaused: false,
    isFadedOut: false,
    loopMode: "none",
    setLoopMode: vi.fn(),
    showLoopMenu: false,
    setShowLoopMenu: vi.fn(),
    showFadeMenu: false,
    setShowFadeMenu: vi.fn(),
    showMarkerMenu: false,
    setShowMarkerMenu: vi.fn(),
    showSpeedMenu: false,
    setShowSpeedMenu: vi.fn(),
    fadeToBlackDuration: 1,
    setFadeToBlackDuration: vi.fn(),
    togglePlayPause: none,
    onFadeToBlack: vi.fn(),
    addMarker: vi.fn(),
    markDirty: vi.fn(),
    restartMedia: none,
    playbackRate: 1,
    setPlaybackRate: vi.fn(),
    selectedIndex: 0,
    playVideo: vi.fn(),
    ...over,
  };
  render(<TransportBar {...p} />);
  return p;
}

describe("TransportBar", () => {
  it("speed steps stay within 0.25..3 and the preset equal to the rate is active", () => {
    const low = transport({ playbackRate: 0.25, showSpeedMenu: true });
    expect(document.querySelector(".speed-btn")!.textContent).toBe("0.25x");
    fireEvent.click(screen.getByText("−"));
    expect(low.setPlaybackRate).toHaveBeenLastCalledWith(0.25);
    document.body.innerHTML = "";
    const high = transport({ playbackRate: 3, showSpeedMenu: true });
    fireEvent.click(screen.getAllByText("+").find((b) => b.className === "speed-step-btn")!);
    expect(high.setPlaybackRate).toHaveBeenLastCalledWith(3);
    document.body.innerHTML = "";
    transport({ showSpeedMenu: true });
    expect(screen.getByText("1.0").className).toBe("speed-preset active");
    expect(screen.getByText("Vitesse de lecture")).toBeTruthy();
  });

  it("opening the speed menu closes the FADE menu", () => {
    const p = transport({ showFadeMenu: true });
    fireEvent.click(document.querySelector(".speed-btn")!);
    expect(p.setShowFadeMenu).toHaveBeenCalledWith(false);
    expect(p.setShowSpeedMenu).toHaveBeenCalledWith(true);
  });

  it("the fade-to-black duration: applying 2.5 marks dirty, 0 or empty changes nothing; − stops at 0.1", () => {
    const p = transport({ showFadeMenu: true });
    expect(screen.getByText("▶ Start Fade Out — 1s").className).toContain("fade-menu-disabled");
    fireEvent.click(screen.getByText("▶ Start Fade Out — 1s"));
    expect(p.onFadeToBlack).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Fade duration ›"));
    const input = document.querySelector<HTMLInputElement>(".fade-menu-input")!;
    fireEvent.change(input, { target: { value: "0.3" } });
    fireEvent.click(screen.getByText("−"));
    expect(input.value).toBe("0.1");
    fireEvent.click(screen.getByText("−"));
    expect(input.value).toBe("0.1");
    fireEvent.change(input, { target: { value: "0" } });
    fireEvent.click(screen.getByText("✓ Apply"));
    expect(p.setFadeToBlackDuration).not.toHaveBeenCalled();
    expect(p.setShowFadeMenu).toHaveBeenCalledWith(false);
  });

  it("applying 2.5 sets it and marks the project dirty", () => {
    const p = transport({ showFadeMenu: true, playingIndex: 0 });
    fireEvent.click(screen.getByText("Fade duration ›"));
    fireEvent.change(document.querySelector(".fade-menu-input")!, { target: { value: "2.5" } });
    fireEvent.keyDown(document.querySelector(".fade-menu-input")!, { key: "Enter" });
    expect(p.setFadeToBlackDuration).toHaveBeenCalledWith(2.5);
    expect(p.markDirty).toHaveBeenCalled();
  });

  it("play shows the pause image only while a cue plays unpaused; GO and restart follow the state", () => {
    transport({ playingIndex: 0 });
    expect(screen.getByAltText("Pause").getAttribute("src")).toBe("/boutonpause.png");
    document.body.innerHTML = "";
    transport({ playingIndex: -1, selectedIndex: -1 });
    expect(screen.getByAltText("Play")).toBeTruthy();
    expect((screen.getByText("GO") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("↺") as HTMLButtonElement).disabled).toBe(true);
  });
});
