import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAudioGraph } from "../../../src/operator/playback/audioGraph";
import { reloadSavedSink, SINK_KEY } from "../../../src/operator/playback/audioSink";
import { FakeParam } from "../../output/fakeAudio";
import { FakeChainContext } from "./helpers/fakeChain";

let ctx: FakeChainContext;
const build = () => createAudioGraph(() => ctx as unknown as AudioContext);

beforeEach(() => {
  ctx = new FakeChainContext();
  localStorage.clear();
  reloadSavedSink();
  vi.stubGlobal("AudioContext", FakeChainContext);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the chain", () => {
  it("routes an element before it has a source, once per element, and keeps the master value", () => {
    const g = build();
    g.setMasterVolume(0.4);
    const a = document.createElement("video");
    a.volume = 0.3;
    expect(g.attachToGraph(a)).toBe(true);
    expect(ctx.srcAtConnect).toBeNull();
    expect(a.volume).toBe(1);
    expect(ctx.analyser!.fftSize).toBe(1024);
    expect(ctx.chain.master.value).toBe(0.4);

    const b = document.createElement("video");
    g.attachToGraph(b);
    g.attachToGraph(a);
    expect(ctx.sources).toHaveLength(2);
    expect(ctx.sources[0].disconnected).toBe(1);
    expect(ctx.sources[1].disconnected).toBe(1);
  });

  it("falls back for good when Web Audio fails", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    ctx.refuseSource = true;
    const g = build();
    expect(g.attachToGraph(document.createElement("video"))).toBe(false);
    ctx.refuseSource = false;
    expect(g.attachToGraph(document.createElement("video"))).toBe(false);
    expect(g.setFadeLevel(0.5, 0)).toBe(false);
    expect(g.readPeak()).toBeNull();
    expect(warn).toHaveBeenCalledWith("[audioGraph] Web Audio unavailable, element-volume fallback:", expect.any(Error));
  });

  it("applies the cue gain clamped to -24..12 dB, and the saved device to a new context", () => {
    localStorage.setItem(SINK_KEY, JSON.stringify({ id: "usb", label: "USB" }));
    const g = build();
    g.attachToGraph(document.createElement("video"));
    expect(ctx.sinkIds).toEqual(["usb"]);
    for (const [db, gain] of [
      [200, 10 ** (12 / 20)],
      [-100, 10 ** (-24 / 20)],
      [-6, 10 ** (-6 / 20)],
      [Number.NaN, 1],
    ]) {
      g.setCueGainDb(db);
      expect(ctx.chain.cue.value).toBeCloseTo(gain, 6);
    }
  });

  it("reads the largest absolute sample as the peak", () => {
    const g = build();
    expect(g.readPeak()).toBeNull();
    g.attachToGraph(document.createElement("video"));
    ctx.analyser!.samples = [0.1, -0.6, 0.3];
    expect(g.readPeak()).toBeCloseTo(0.6);
  });
});

describe("the ramp rule", () => {
  const ramp = (ms: number | undefined, from = 0, target = 1, param = new FakeParam(from)) => {
    const g = build();
    g.attachToGraph(document.createElement("video"));
    param.calls = [];
    g.rampGain(param, target, ms);
    return param;
  };

  it.each([
    [undefined, ["hold", "set"]],
    [0, ["hold", "set"]],
    [20, ["hold", "set"]],
    [21, ["hold", "set", "linear"]],
    [50, ["hold", "set", "linear"]],
    [80, ["hold", "set", "linear"]],
    [81, ["hold", "curve"]],
  ])("a ramp of %s ms moves by %j", (ms, methods) => {
    const p = ramp(ms);
    expect(p.calls.map((c) => c[0])).toEqual(methods);
    expect(p.value).toBe(1);
  });

  it("follows a 33-point cubic curve that is at 0.125 halfway both ways", () => {
    const up = ramp(500, 0, 1).calls.find((c) => c[0] === "curve")!;
    const down = ramp(500, 1, 0).calls.find((c) => c[0] === "curve")!;
    for (const call of [up, down]) {
      const [, curve, at, length] = call as [string, number[], number, number];
      expect(curve).toHaveLength(33);
      expect(curve[16]).toBeCloseTo(0.125);
      expect([at, length]).toEqual([10, 0.5]);
    }
  });

  it("holds by cancel-and-set where cancel-and-hold is missing", () => {
    const p = new FakeParam(0.3);
    Object.defineProperty(p, "cancelAndHoldAtTime", { value: undefined });
    ramp(0, 0.3, 1, p);
    expect(p.calls).toEqual([
      ["cancel", 10],
      ["set", 0.3, 10],
      ["set", 1, 10],
    ]);
  });

  it("falls back to a line when the curve is refused, and to the target when the engine refuses", () => {
    const p = new FakeParam(0);
    p.failing.add("curve");
    ramp(500, 0, 1, p);
    expect(p.calls.at(-1)).toEqual(["linear", 1, 10.5]);

    const q = new FakeParam(0);
    q.failing.add("hold");
    ramp(500, 0, 0.6, q);
    expect(q.calls).toEqual([
      ["cancel", 10],
      ["set", 0.6, 10],
    ]);

    const r = new FakeParam(0.2);
    r.failing.add("hold").add("set");
    expect(() => ramp(500, 0.2, 0.6, r)).not.toThrow();
    expect(r.value).toBe(0.2);
  });
});
