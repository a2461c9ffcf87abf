// The start-up read and the close's stop are page-wide: each test loads the hook afresh.
import { act, renderHook } from "@testing-library/react";
import { StrictMode, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue, MarkersMap } from "../../../src/operator/model/cue";
import { serializeProject } from "../../../src/operator/model/projectFile";
import { recoveryOfferOf } from "../../../src/operator/recovery/recoveryState";
import { cue, installShell } from "../model/fixtures";

let fake: FakeShell;
let recovery: typeof import("../../../src/operator/recovery/useRecovery");
let stored: string | null;

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  fake = installShell();
  stored = null;
  fake
    .handle("restore_app_state", () => stored)
    .handle("save_app_state", () => null)
    .handle("clear_app_state", () => null);
  recovery = await import("../../../src/operator/recovery/useRecovery");
});
afterEach(() => vi.useRealTimers());

const storedText = (n: number) =>
  serializeProject(Array.from({ length: n }, () => cue()), {});

/** The hook with App's state around it; `load` stands for the project load. */
function mount(load: (value: unknown, set: (p: Cue[]) => void) => Promise<boolean> = async () => true, strict = false) {
  const markDirty = vi.fn();
  const hook = renderHook(() => {
    const [playlist, setPlaylist] = useState<Cue[]>([]);
    const [markers, setMarkers] = useState<MarkersMap>({});
    const r = recovery.useRecovery({
      loadProjectObject: (v) => load(v, setPlaylist),
      serializeProject,
      playlist,
      markers,
      markDirty,
    });
    return { ...r, playlist, setPlaylist, setMarkers };
  }, strict ? { wrapper: StrictMode } : undefined);
  return { ...hook, markDirty };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const count = (command: string) => fake.callsOf(command).length;

describe("start-up", () => {
  it.each([
    ["no stored state", null, null],
    ["an empty text", "", null],
    ["text that is not JSON", "{", null],
    ["no playlist", '{"version":1}', null],
    ["an empty playlist", '{"version":1,"playlist":[]}', null],
    ["one entry", storedText(1), 1],
    ["three entries, some that a load skips", '{"version":1,"playlist":[{"name":""},null,{}]}', 3],
    ["version 2", '{"version":2,"playlist":[{}]}', 1],
  ])("%s offers %s cues", (_, text, cueCount) => {
    expect(recoveryOfferOf(text)?.cueCount ?? null).toBe(cueCount);
  });

  it("without a stored state settles at once and removes the state for the empty playlist", async () => {
    const { result } = mount();
    await settle();
    expect(result.current).toMatchObject({ recoveryOffer: null, recoverySettled: true });
    expect(count("clear_app_state")).toBe(1);
  });

  it("reads the stored state once, also when mounted twice", async () => {
    stored = storedText(2);
    const { result } = mount(undefined, true);
    await settle();
    expect(count("restore_app_state")).toBe(1);
    expect(result.current.recoveryOffer?.cueCount).toBe(2);
  });

  it("a window rebuilt after a fault offers the last autosave and clears nothing", async () => {
    fake.handle("save_app_state", ({ stateJson }) => void (stored = stateJson as string));
    const first = mount();
    await settle();
    act(() => first.result.current.setPlaylist([cue(), cue()]));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    act(() => first.result.current.setPlaylist([cue(), cue(), cue()]));
    await act(() => vi.advanceTimersByTimeAsync(500));
    const clears = count("clear_app_state");
    first.unmount(); // the fault: the window goes with a save still pending
    const rebuilt = mount();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(rebuilt.result.current.recoveryOffer?.cueCount).toBe(3);
    expect(count("clear_app_state")).toBe(clears);
    expect(count("restore_app_state")).toBe(2);
  });
});

describe("a stored state that cannot be read", () => {
  beforeEach(() => fake.handle("clear_app_state", (args) => (args.keepAside ? "/data/recovery.vantor.unreadable.json" : null)));

  it.each([
    ["a failed read", () => fake.handle("restore_app_state", () => Promise.reject("read: stream did not contain valid UTF-8"))],
    ["text that is not JSON", () => void (stored = '{"version":1,"playl')],
    ["no playlist array", () => void (stored = '{"version":1}')],
  ])("%s is kept aside, not removed, and the operator is told once", async (_, arrange) => {
    arrange();
    mount().unmount();
    await settle();
    const { result } = mount();
    await settle();
    expect(result.current).toMatchObject({ recoveryOffer: null, recoverySettled: true });
    expect(fake.callsOf("clear_app_state")[0]).toEqual({ keepAside: true });
    expect(fake.dialogs.filter((d) => d.kind === "message").map((d) => d.text)).toEqual([
      "The last session could not be read. It was kept as /data/recovery.vantor.unreadable.json.",
    ]);
  });

  it("when it cannot be kept aside, it stays stored until the playlist changes", async () => {
    stored = "{";
    fake.handle("clear_app_state", (args) => (args.keepAside ? Promise.reject("rename: Permission denied") : null));
    const { result } = mount();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(fake.callsOf("clear_app_state")).toEqual([{ keepAside: true }]);
    expect(fake.dialogs.at(-1)?.text).toContain("rename: Permission denied");
    act(() => result.current.setPlaylist([cue()]));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(count("save_app_state")).toBe(1);
  });
});

describe("the offer", () => {
  it("stores nothing while it shows; Discard removes the state, then the autosave again", async () => {
    stored = storedText(1);
    const { result } = mount();
    await settle();
    act(() => result.current.setPlaylist([cue()]));
    act(() => result.current.setPlaylist([]));
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(count("save_app_state") + count("clear_app_state")).toBe(0);
    act(() => result.current.discard());
    await settle();
    expect(result.current).toMatchObject({ recoveryOffer: null, recoverySettled: true });
    expect(count("clear_app_state")).toBe(2);
  });

  it("Restore marks the project dirty and stores the same playlist 2 s later", async () => {
    stored = storedText(2);
    const restored = [cue(), cue()];
    const { result, markDirty } = mount(async (value, set) => {
      expect(value).toEqual(JSON.parse(stored!));
      set(restored);
      return true;
    });
    await settle();
    await act(() => result.current.restore());
    expect(markDirty).toHaveBeenCalledTimes(1);
    expect(result.current).toMatchObject({ recoveryOffer: null, recoverySettled: true });
    await act(() => vi.advanceTimersByTimeAsync(1_999));
    expect(count("save_app_state")).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf("save_app_state")).toEqual([{ stateJson: serializeProject(restored, {}) }]);
  });

  it.each([
    ["refused or cancelled", async () => false],
    ["failed", async () => Promise.reject(new Error("media server unavailable"))],
  ])("a Restore that is %s keeps the stored state until the operator changes the playlist", async (_, load) => {
    stored = storedText(3);
    const { result, markDirty } = mount(load);
    await settle();
    await act(async () => {
      await result.current.restore().catch(() => {});
    });
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(result.current.recoverySettled).toBe(true);
    expect(count("clear_app_state") + count("save_app_state")).toBe(0);
    expect(markDirty).not.toHaveBeenCalled();

    const added = [cue()];
    act(() => result.current.setPlaylist(added));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(fake.callsOf("save_app_state")).toEqual([{ stateJson: serializeProject(added, {}) }]);
  });

  it("a failed Restore still reaches the caller", async () => {
    stored = storedText(1);
    const { result } = mount(async () => Promise.reject(new Error("Playlist entry 0 is null")));
    await settle();
    await act(async () => {
      await expect(result.current.restore()).rejects.toThrow("Playlist entry 0 is null");
    });
  });
});

describe("autosave", () => {
  async function settled() {
    const m = mount();
    await settle();
    fake.calls.length = 0;
    return m;
  }

  it("stores 2 s after the last of several quick changes, markers included", async () => {
    const { result } = await settled();
    const a = cue();
    act(() => result.current.setPlaylist([a]));
    await act(() => vi.advanceTimersByTimeAsync(1_500));
    act(() => result.current.setMarkers({ [a.id]: [{ time: 1, label: "M1", type: "marker" }] }));
    await act(() => vi.advanceTimersByTimeAsync(1_999));
    expect(count("save_app_state")).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf("save_app_state")).toEqual([
      { stateJson: serializeProject([a], { [a.id]: [{ time: 1, label: "M1", type: "marker" }] }) },
    ]);
  });

  it("removes the stored state at once when the playlist becomes empty", async () => {
    const { result } = await settled();
    act(() => result.current.setPlaylist([cue()]));
    act(() => result.current.setPlaylist([]));
    expect(count("clear_app_state")).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(count("save_app_state")).toBe(0);
  });

  it("ignores failures of the store", async () => {
    fake.handle("save_app_state", () => Promise.reject("write: disk full"));
    const { result } = await settled();
    act(() => result.current.setPlaylist([cue()]));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    act(() => result.current.setPlaylist([cue()]));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(count("save_app_state")).toBe(2);
  });

  it("stores nothing after the clean close stopped it, a pending save included", async () => {
    const { result } = await settled();
    act(() => result.current.setPlaylist([cue()]));
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    recovery.stopAutosave();
    act(() => result.current.setPlaylist([cue()]));
    act(() => result.current.setPlaylist([]));
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(count("save_app_state") + count("clear_app_state")).toBe(0);
  });
});
