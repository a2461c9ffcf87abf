// A manager on the fake shell with three monitors side by side, the operator on the first.
import { FakeShell, makeMonitor } from "../../../src/shared/fakeShell";
import type { FitMode } from "../../../src/shared/outputProtocol";
import type { OutputBus } from "../../../src/operator/output/outputBus";
import { OutputManager, type OutputInputs } from "../../../src/operator/output/outputManager";
import type { OutputCue } from "../../../src/operator/output/syncContext";
import { driveMedia, type MediaDriver } from "../../output/fakeMedia";

export const CUES: OutputCue[] = [
  { id: "cue-a", src: "http://127.0.0.1:9/media?path=a.mp4", gainDb: -3, trimStart: 1, fadeIn: 5 },
  { id: "cue-b", src: "http://127.0.0.1:9/media?path=b.mp4", trimStart: 0 },
];

export interface Harness {
  shell: FakeShell;
  inputs: OutputInputs;
  manager: OutputManager;
  view: { open: boolean; fitModes: ReadonlyMap<number, FitMode>; closeDialog: boolean };
  live: MediaDriver;
  /** [label, event] of every send, in order. */
  sends(): [string | null, string][];
  payloads(label: string, event: string): Record<string, unknown>[];
  report(event: string, payload: Record<string, unknown>): void;
  flush(ms?: number): Promise<void>;
}

export function harness(options: { monitors?: number; selected?: number[]; playing?: number } = {}): Harness {
  const shell = new FakeShell("main");
  shell.monitors = [makeMonitor(0, 0), makeMonitor(1920, 0), makeMonitor(3840, 0, 1280, 720)].slice(
    0,
    options.monitors ?? 3,
  );
  for (const c of [
    "create_fade_overlay",
    "destroy_fade_overlay",
    "destroy_all_fade_overlays",
    "trigger_native_fade",
    "clear_app_state",
  ]) {
    shell.handle(c, () => null);
  }
  const video = document.createElement("video");
  const live = driveMedia(video);
  const inputs: OutputInputs = {
    monitors: shell.monitors,
    selectedMonitors: new Set(options.selected ?? [1, 2]),
    appMonitorIndex: 0,
    playingIndex: options.playing ?? -1,
    selectedIndex: -1,
    isPaused: false,
    currentTime: 0,
    cueStartingAt: () => null,
    playlist: CUES,
    videoRef: { current: video },
    liveTime: () => video.currentTime,
    holdLive: () => {},
    volume: 0.7,
    playbackRate: 1,
    outputWindowRef: { current: null as OutputBus | null },
    isDirty: false,
    exportProject: async () => true,
  };
  const view = { open: false, fitModes: new Map() as ReadonlyMap<number, FitMode>, closeDialog: false };
  const manager = new OutputManager(shell, () => inputs, {
    setOutputOpen: (open) => (view.open = open),
    setOutputFitModes: (m) => (view.fitModes = m),
    setCloseDialogVisible: (v) => (view.closeDialog = v),
  });
  return {
    shell,
    inputs,
    manager,
    view,
    live,
    sends: () => shell.emitted.map((e) => [e.label, e.event]),
    payloads: (label, event) => shell.emittedTo(label, event) as Record<string, unknown>[],
    report: (event, payload) => shell.deliver(event, payload),
    flush: async (ms = 0) => {
      await vi.advanceTimersByTimeAsync(ms);
    },
  };
}

/** Makes the LIVE element play `cue` at `time`. */
export function playLive(h: Harness, index: number, time: number): void {
  h.inputs.playingIndex = index;
  h.inputs.currentTime = time;
  h.live.el.setAttribute("src", CUES[index].src);
  h.live.el.currentTime = time;
  void h.live.el.play();
}
