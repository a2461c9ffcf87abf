import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { FakeShell, makeMonitor } from "../../../src/shared/fakeShell";
import { setShell } from "../../../src/shared/shell";
import { OutputConfigDialog } from "../../../src/operator/output/OutputConfigDialog";
import { useMonitors } from "../../../src/operator/output/useMonitors";
import { useOutput } from "../../../src/operator/output/useOutput";
import type { OutputInputs } from "../../../src/operator/output/outputManager";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell("main");
  shell.monitors = [makeMonitor(0, 0), makeMonitor(1920, 0), makeMonitor(3840, 0)];
  for (const c of ["create_fade_overlay", "destroy_all_fade_overlays", "trigger_native_fade"]) shell.handle(c, () => null);
  setShell(shell);
});
afterEach(() => setShell(null));

describe("useMonitors", () => {
  it("preselects the first monitor other than the operator's, which follows the window", async () => {
    shell.windowMonitor.set("main", 1);
    const { result } = renderHook(() => useMonitors());
    await waitFor(() => expect(result.current.monitors).toHaveLength(3));
    expect(result.current.appMonitorIndex).toBe(1);
    expect([...result.current.selectedMonitors]).toEqual([0]);

    shell.windowMonitor.set("main", 2);
    act(() => shell.deliver("vantor://moved", { x: 3840, y: 0 }));
    await waitFor(() => expect(result.current.appMonitorIndex).toBe(2));
  });

  it("toggles the selection and drops indexes that a refresh no longer lists", async () => {
    const { result } = renderHook(() => useMonitors());
    await waitFor(() => expect(result.current.monitors).toHaveLength(3));
    act(() => result.current.toggleMonitor(2));
    expect([...result.current.selectedMonitors]).toEqual([1, 2]);
    shell.monitors = shell.monitors.slice(0, 2);
    await act(() => result.current.refreshMonitors());
    expect([...result.current.selectedMonitors]).toEqual([1]);
    act(() => result.current.toggleMonitor(1));
    expect([...result.current.selectedMonitors]).toEqual([]);
  });
});

describe("useOutput", () => {
  it("opens, publishes the bus and mutes the LIVE element exactly while outputs are open", async () => {
    const video = document.createElement("video");
    const inputs: OutputInputs = {
      monitors: shell.monitors,
      selectedMonitors: new Set([1]),
      appMonitorIndex: 0,
      playingIndex: -1,
      selectedIndex: -1,
      isPaused: false,
      currentTime: 0,
      cueStartingAt: () => null,
      playlist: [],
      videoRef: { current: video },
      liveTime: () => 0,
      holdLive: () => {},
      volume: 1,
      playbackRate: 1,
      outputWindowRef: { current: null },
      isDirty: false,
      exportProject: async () => true,
    };
    const { result } = renderHook(() => useOutput(inputs));
    await act(() => result.current.openOutput());
    await waitFor(() => expect(result.current.outputOpen).toBe(true));
    expect(video.muted).toBe(true);
    expect(inputs.outputWindowRef.current?.getOutputCount()).toBe(1);
    await act(() => result.current.closeOutput());
    expect(result.current.outputOpen).toBe(false);
    expect(video.muted).toBe(false);
    expect(inputs.outputWindowRef.current).toBeNull();
  });
});

describe("OutputConfigDialog", () => {
  it("a card only chooses; Apply applies the choice, Cancel and the backdrop do not", () => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    const { container } = render(
      <OutputConfigDialog monitorIdx={1} currentMode="fill" onApply={onApply} onClose={onClose} />,
    );
    expect(screen.getByText("Output 2")).toBeTruthy();
    const selected = () => container.querySelector(".output-config-card.selected .output-config-card-label")?.textContent;
    expect(selected()).toBe("Fill");
    fireEvent.click(screen.getByText("Original"));
    expect(selected()).toBe("Original");
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.click(container.querySelector(".dialog-overlay")!);
    expect(onApply).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByText("Apply"));
    expect(onApply).toHaveBeenCalledWith("none");
  });
});
