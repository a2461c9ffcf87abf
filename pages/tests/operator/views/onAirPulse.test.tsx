import { render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeMonitor } from "../../../src/shared/fakeShell";
import { Header } from "../../../src/operator/views/Header";
import { headerProps } from "./headerProps";
import { PULSE_PERIOD_MS, PULSE_STEP_MS, pulseLevel } from "../../../src/operator/views/onAirPulse";

describe("pulseLevel", () => {
  it.each([
    [0, 0],
    [500, 0.5],
    [1000, 1],
    [1500, 0.5],
    [2000, 0],
    [3000, 1],
    [-500, 0.5],
  ])("%s ms -> %s", (ms, level) => expect(pulseLevel(ms)).toBeCloseTo(level, 2));
});

describe("the OUTPUT button's pulse", () => {
  afterEach(() => vi.useRealTimers());

  const props = (outputOpen: boolean) =>
    headerProps({
      playlistCount: 1,
      totalDuration: 5,
      selectedIndex: 0,
      monitors: [makeMonitor(0, 0), makeMonitor(1920, 0)],
      selectedMonitors: [1],
      outputOpen,
    });

  it("steps the glow while on air, a few times a second, and leaves nothing behind when closed", () => {
    vi.useFakeTimers();
    const view = render(<Header {...props(false)} />);
    const glow = () => document.querySelector<HTMLElement>('button[title="Output display (F5)"] .output-glow');
    expect(glow()).toBeNull();

    view.rerender(<Header {...props(true)} />);
    const levels: string[] = [];
    const halfPulse = PULSE_PERIOD_MS / 2 / PULSE_STEP_MS;
    for (let i = 0; i < halfPulse; i++) {
      levels.push(glow()!.style.opacity);
      vi.advanceTimersByTime(PULSE_STEP_MS);
    }
    // Rising from dim towards bright over the first half of the pulse.
    expect(levels[0]).toBe("0");
    expect(levels.map(Number)).toEqual([...levels.map(Number)].sort((a, b) => a - b));
    expect(Number(levels[halfPulse - 1])).toBeGreaterThan(0.8);

    view.rerender(<Header {...props(false)} />);
    expect(glow()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });
});
