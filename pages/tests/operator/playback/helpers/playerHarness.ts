// Runs the playback engine against a fake LIVE element, a fake chain, a recording output bus and
// the in-memory shell, on fake timers (frames every 16 ms).
import { act, renderHook } from "@testing-library/react";
import { vi } from "vitest";
import { FakeShell } from "../../../../src/shared/fakeShell";
import { setShell } from "../../../../src/shared/shell";
import { newCue, type Cue } from "../../../../src/operator/model/cue";
import { createAudioGraph, setAudioGraph } from "../../../../src/operator/playback/audioGraph";
import { START_LEAD_MS } from "../../../../src/operator/playback/startMoment";
import { usePlayer, type PlayerInputs } from "../../../../src/operator/playback/usePlayer";
import { FakeChainContext } from "./fakeChain";
import { fakeLive } from "./fakeLive";

export function cue(name: string, change: Partial<Cue> = {}): Cue {
  return { ...newCue(`/show/${name}`, `http://127.0.0.1:9/media/${name}`), ...change };
}

export function startPlayer(playlist: Cue[], opts: { outputs?: number; loopMode?: PlayerInputs["loopMode"] } = {}) {
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const shell = new FakeShell();
  shell.handle("trigger_native_fade", () => null).handle("set_keep_awake", () => null);
  setShell(shell);
  const ctx = new FakeChainContext();
  ctx.currentTime = 0;
  setAudioGraph(createAudioGraph(() => ctx as unknown as AudioContext));
  const live = fakeLive();
  const sent: [string, unknown][] = [];
  const outputs = opts.outputs ?? 0;
  const bus = { emit: (event: string, payload: unknown) => void sent.push([event, payload]), getOutputCount: () => outputs };
  const overlay = { setOverlayOpacity: vi.fn(), animateOverlay: vi.fn(), cancelOverlayAnimation: vi.fn() };
  const inputs: PlayerInputs = {
    playlist,
    selectedIndex: -1,
    videoRef: { current: live.el },
    outputWindowRef: { current: outputs > 0 ? (bus as never) : null },
    loopMode: opts.loopMode ?? "none",
    isDraggingMarker: null,
    isDraggingTimeline: false,
    ...overlay,
    fadeActiveRef: { current: false },
    playbackRate: 1,
    onTimeUpdateDOM: vi.fn(),
  };
  const twin = fakeLive();
  const hook = renderHook(
    (p: PlayerInputs) => {
      const player = usePlayer(p);
      // As the LIVE pane gives them: the element of slot `liveSlot` is LIVE, the other its twin.
      const [on, off] = player.liveSlot === 0 ? [live.el, twin.el] : [twin.el, live.el];
      p.videoRef.current = on;
      player.standbyRef.current = off;
      return player;
    },
    { initialProps: inputs },
  );
  // What the LIVE pane wires to the elements.
  for (const el of [live.el, twin.el]) {
    el.addEventListener("play", () => hook.result.current.livePaused(false));
    el.addEventListener("pause", () => hook.result.current.livePaused(true));
    el.addEventListener("ended", () => hook.result.current.handleVideoEnd());
  }
  const h = {
    shell,
    ctx,
    live,
    twin,
    sent,
    overlay,
    inputs,
    /** Renders with a changed selection or playlist, as App does. */
    change(patch: Partial<Pick<PlayerInputs, "selectedIndex" | "playlist">>) {
      Object.assign(inputs, patch);
      act(() => hook.rerender({ ...inputs }));
    },
    get player() {
      return hook.result.current;
    },
    /** Runs an engine operation and the renders and effects that follow it. */
    run(fn: (p: ReturnType<typeof usePlayer>) => void) {
      act(() => fn(hook.result.current));
    },
    /** Advances wall time (frames, timers) and the audio clock together. */
    advance(ms: number) {
      act(() => {
        for (let left = ms; left > 0; left -= 16) {
          const step = Math.min(16, left);
          ctx.currentTime += step / 1000;
          vi.advanceTimersByTime(step);
        }
      });
    },
    /** The cue's first frame, the seek to its start (when above 0) and play, at the start's moment. */
    load() {
      act(() => {
        live.loaded();
        live.seeked();
        vi.advanceTimersByTime(START_LEAD_MS);
      });
    },
    events: (name: string) => sent.filter(([e]) => e === name).map(([, p]) => p),
    fades: () => shell.callsOf("trigger_native_fade"),
    unmount: () => hook.unmount(),
  };
  return h;
}

export function stopPlayer(): void {
  setShell(null);
  setAudioGraph(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
}
