// The master volume and the audio device choice, with their storage.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setShell } from "../../../src/shared/shell";
import { createAudioGraph, setAudioGraph } from "../../../src/operator/playback/audioGraph";
import {
  applySinkTo,
  getSavedSinkId,
  getSavedSinkLabel,
  listOutputs,
  PRIVACY_BLOCKED,
  reloadSavedSink,
  SINK_KEY,
} from "../../../src/operator/playback/audioSink";
import { alertNote, listErrorNote, menuDevices, outTitle, PRIVACY_NOTE } from "../../../src/operator/playback/outMenu";
import { DEVICE_CHANGE_WAIT_MS, useAudioSink } from "../../../src/operator/playback/useAudioSink";
import { useCueGain, useMasterVolume, useVolume } from "../../../src/operator/playback/useVolume";
import { VOLUME_KEY } from "../../../src/operator/playback/volume";
import { FakeChainContext, FakeContextWithoutSink } from "./helpers/fakeChain";

let ctx: FakeChainContext;
beforeEach(() => {
  localStorage.clear();
  reloadSavedSink();
  ctx = new FakeChainContext();
  setAudioGraph(createAudioGraph(() => ctx as unknown as AudioContext));
  vi.stubGlobal("AudioContext", FakeChainContext);
});
afterEach(() => {
  setAudioGraph(null);
  setShell(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const fakeBus = () => {
  const sent: [string, unknown][] = [];
  return { sent, ref: { current: { emit: (e: string, p: unknown) => sent.push([e, p]), getOutputCount: () => 1 } as never } };
};

describe("master volume", () => {
  it.each([
    [null, 0.7],
    ["1.5", 0.7],
    ["-0.1", 0.7],
    ["loud", 0.7],
    ["", 0.7],
    ["0", 0],
    ["0.35", 0.35],
  ])("stored %j starts at %s", (stored, start) => {
    if (stored !== null) localStorage.setItem(VOLUME_KEY, stored);
    expect(renderHook(() => useVolume()).result.current.volume).toBe(start);
  });

  it("moves by the wheel over the mixer only, adding the steps as they are", () => {
    const strip = document.createElement("div");
    strip.className = "mixer";
    const inside = strip.appendChild(document.createElement("span"));
    document.body.append(strip);
    const { result } = renderHook(() => useVolume());
    const wheel = (target: Element, deltaY: number) => {
      const e = new WheelEvent("wheel", { deltaY, bubbles: true, cancelable: true });
      act(() => void target.dispatchEvent(e));
      return e.defaultPrevented;
    };
    for (let i = 0; i < 10; i++) wheel(inside, 100);
    expect(result.current.volume).toBeCloseTo(0.2, 10);
    expect(result.current.volume).not.toBe(0.2);
    expect(localStorage.getItem(VOLUME_KEY)).toBe(String(result.current.volume));
    for (let i = 0; i < 10; i++) wheel(inside, 100);
    expect(result.current.volume).toBe(0);
    expect(wheel(document.body, -100)).toBe(false);
    expect(result.current.volume).toBe(0);
    strip.remove();
  });

  it("reaches the chain and the outputs; a cue gain takes effect clamped", () => {
    const bus = fakeBus();
    ctx.currentTime = 10;
    setAudioGraph(createAudioGraph(() => ctx as unknown as AudioContext));
    const { rerender } = renderHook(({ v, db, idx }) => (useMasterVolume(v, bus.ref), useCueGain(db, idx, bus.ref)), {
      initialProps: { v: 0.5, db: 200, idx: -1 },
    });
    expect(bus.sent).toEqual([["set-master-gain", { value: 0.5 }]]);
    rerender({ v: 0.5, db: 200, idx: 0 });
    expect(bus.sent.at(-1)).toEqual(["set-cue-gain", { gainDb: 12 }]);
  });
});

describe("saved device", () => {
  it.each([
    [JSON.stringify({ id: "usb", label: "USB DAC" }), "usb", "USB DAC"],
    [JSON.stringify({ id: "usb", label: 4 }), "usb", ""],
    [JSON.stringify({ id: 7 }), "", ""],
    ["{not json", "", ""],
  ])("%s reads as %j", (stored, id, label) => {
    localStorage.setItem(SINK_KEY, stored);
    expect([getSavedSinkId(), getSavedSinkLabel()]).toEqual([id, label]);
  });

  it("asks one target for a device and reports a refusal", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await applySinkTo({}, "")).toBe(true);
    expect(await applySinkTo({}, "usb")).toBe(false);
    expect(await applySinkTo({ setSinkId: async () => {} }, "usb")).toBe(true);
    expect(await applySinkTo({ setSinkId: async () => Promise.reject(new Error("busy")) }, "")).toBe(false);
    expect(warn).toHaveBeenCalledWith("[audioSink] setSinkId(default) failed:", expect.any(Error));
  });

  it.each([
    ["NotAllowedError", PRIVACY_BLOCKED],
    ["NotFoundError", PRIVACY_BLOCKED],
    ["AbortError", "device-unlock-failed: AbortError"],
  ])("a refused microphone (%s) fails listing with %s", async (name, message) => {
    vi.stubGlobal("navigator", {
      mediaDevices: {
        enumerateDevices: async () => [{ kind: "audiooutput", deviceId: "usb", label: "" }],
        getUserMedia: async () => Promise.reject(Object.assign(new Error("no"), { name })),
      },
    });
    await expect(listOutputs()).rejects.toThrow(message);
  });

  it("lists outputs with their names, without the aliases", async () => {
    const stop = vi.fn();
    const devices = [
      { kind: "audiooutput", deviceId: "default", label: "" },
      { kind: "audiooutput", deviceId: "communications", label: "" },
      { kind: "audiooutput", deviceId: "", label: "" },
      { kind: "audioinput", deviceId: "mic", label: "" },
      { kind: "audiooutput", deviceId: "usb", label: "" },
    ];
    vi.stubGlobal("navigator", {
      mediaDevices: {
        enumerateDevices: async () => devices,
        getUserMedia: async () => {
          devices.forEach((d) => (d.label = d.deviceId.toUpperCase()));
          return { getTracks: () => [{ stop }] };
        },
      },
    });
    const list = await listOutputs();
    expect(menuDevices(list)).toEqual([{ deviceId: "usb", label: "USB" }]);
    expect(stop).toHaveBeenCalledOnce();
  });
});

describe("device selection", () => {
  const devices = (ids: string[]) => ids.map((deviceId) => ({ kind: "audiooutput", deviceId, label: deviceId }));

  it("alerts on a saved device that is missing, and re-applies it when it returns", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(SINK_KEY, JSON.stringify({ id: "usb", label: "USB" }));
    let present: string[] = [];
    const target = new EventTarget();
    vi.stubGlobal("navigator", {
      mediaDevices: Object.assign(target, { enumerateDevices: async () => devices(present) }),
    });
    const bus = fakeBus();
    const { result } = renderHook(() => useAudioSink(bus.ref));
    await act(async () => {});
    expect(result.current.sinkAlert).toBe(true);
    expect(alertNote(result.current)).toBe("USB is unavailable — using the system default until it returns.");
    expect(outTitle(result.current)).toBe("USB is unavailable — audio rerouted to the system default");
    expect(bus.sent).toEqual([]);

    present = ["usb"];
    target.dispatchEvent(new Event("devicechange"));
    await act(async () => vi.advanceTimersByTime(DEVICE_CHANGE_WAIT_MS - 1));
    expect(result.current.sinkAlert).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(result.current.sinkAlert).toBe(false);
    expect(bus.sent).toEqual([["set-audio-sink", { sinkId: "usb" }]]);
  });

  it("chooses a device where the context can move the sound", async () => {
    vi.stubGlobal("navigator", { mediaDevices: Object.assign(new EventTarget(), { enumerateDevices: async () => [] }) });
    const bus = fakeBus();
    const { result } = renderHook(() => useAudioSink(bus.ref));
    await act(() => result.current.selectSink("usb", "USB"));
    expect(result.current).toMatchObject({ sinkId: "usb", sinkLabel: "USB", sinkAlert: false, deviceChoice: true });
    expect(JSON.parse(localStorage.getItem(SINK_KEY)!)).toEqual({ id: "usb", label: "USB" });
    expect(bus.sent).toEqual([["set-audio-sink", { sinkId: "usb" }]]);
    expect(outTitle(result.current)).toBe("Audio output: USB");
  });

  it("stores and applies nothing where the platform cannot move the sound", async () => {
    vi.stubGlobal("AudioContext", FakeContextWithoutSink);
    localStorage.setItem(SINK_KEY, JSON.stringify({ id: "usb", label: "USB" }));
    const getUserMedia = vi.fn();
    vi.stubGlobal("navigator", { mediaDevices: Object.assign(new EventTarget(), { enumerateDevices: async () => [], getUserMedia }) });
    const bus = fakeBus();
    const { result } = renderHook(() => useAudioSink(bus.ref));
    expect(result.current).toMatchObject({ sinkId: "", sinkAlert: false, deviceChoice: false });
    expect(getSavedSinkId()).toBe("");
    await act(() => result.current.selectSink("hdmi", "HDMI"));
    expect(await result.current.listOutputs()).toEqual([]);
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem(SINK_KEY)!)).toEqual({ id: "usb", label: "USB" });
    expect(result.current.sinkId).toBe("");
    expect(bus.sent).toEqual([]);
    expect(outTitle(result.current)).toMatch(/unavailable on this system/);
  });

  it("names the system, not Windows, in every menu text", () => {
    const texts = [
      outTitle({ sinkId: "", sinkLabel: "", sinkAlert: false, deviceChoice: true }),
      outTitle({ sinkId: "x", sinkLabel: "", sinkAlert: true, deviceChoice: true }),
      listErrorNote(new Error(PRIVACY_BLOCKED)),
      listErrorNote(new Error("device-unlock-failed: AbortError")),
    ];
    expect(texts[2]).toBe(PRIVACY_NOTE);
    expect(texts[1]).toBe("Selected device is unavailable — audio rerouted to the system default");
    for (const t of texts) expect(t).not.toMatch(/windows/i);
  });
});
