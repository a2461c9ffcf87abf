import { makeMonitor } from "../../../src/shared/fakeShell";
import { electAudioOwner } from "../../../src/operator/output/audioOwner";
import { driftVerdict, fineCorrection } from "../../../src/operator/output/driftVerdict";
import {
  appMonitorIndexOf,
  outputTargets,
  outputWindowOptions,
  withoutOperatorMonitor,
} from "../../../src/operator/output/monitorTargets";
import { createSerialQueue } from "../../../src/operator/output/serialQueue";

describe("driftVerdict", () => {
  it.each([
    [0.1, false, { action: "trim", factor: 0.98 }],
    [-0.08, false, { action: "trim", factor: 1.02 }],
    [-0.05, true, { action: "trim", factor: 1.02 }],
    [-0.05, false, { action: "none" }],
    [0.035, true, { action: "trim", factor: 0.9825 }],
    [0.035, false, { action: "none" }],
    [0.04, false, { action: "none" }],
    [0.04, true, { action: "trim", factor: 0.98 }],
    [0.02, true, { action: "trim", factor: 1 }],
    [0.03, true, { action: "trim", factor: 1 }],
    [0.06, false, { action: "trim", factor: 0.97 + 0.01 }],
    [-2.0, false, { action: "seek" }],
    [1.5, true, { action: "seek" }],
    [1.49, false, { action: "trim", factor: 0.98 }],
  ])("a trimmable element %s s off (trimmed %s) gives %j", (d, trimmed, expected) => {
    const v = driftVerdict(d, trimmed, true);
    expect(v.action).toBe(expected.action);
    if (expected.action === "trim") expect((v as { factor: number }).factor).toBeCloseTo((expected as { factor: number }).factor, 10);
  });

  // A rate change would throw the element ahead: below the seek threshold no trim starts, and
  // one still running from before is ended (exactly 1) whatever the drift.
  it.each([
    [0.1, false, { action: "none" }],
    [-1.49, false, { action: "none" }],
    [-1.49, true, { action: "trim", factor: 1 }],
    [0.02, true, { action: "trim", factor: 1 }],
    [1.5, false, { action: "seek" }],
    [-2.0, true, { action: "seek" }],
  ])("an untrimmable element %s s off (trimmed %s) gives %j", (d, trimmed, expected) => {
    expect(driftVerdict(d, trimmed, false)).toEqual(expected);
  });
});

describe("fineCorrection", () => {
  it.each([
    [0.1, 0.08, { action: "hold", ms: 80 }],
    [0.3, 0.5, { action: "hold", ms: 300 }],
    [-0.1, -0.07, { action: "lead-seek" }],
    [0.1, undefined, { action: "none" }], // not judged at the tick before
    [0.03, 0.025, { action: "hold", ms: 25 }], // a frame and a little ahead: a short hold
    [0.1, 0.01, { action: "none" }], // one tick of drift is jitter
    [-0.1, -0.05, { action: "none" }], // a small lag is not worth a seek
    [0.1, -0.1, { action: "none" }], // sides disagree
    [-1.6, -0.1, { action: "none" }], // a seek's business
  ] as const)("drift %s after %s gives %j", (d, previous, expected) => {
    expect(fineCorrection(d, previous)).toEqual(expected);
  });
});

describe("electAudioOwner", () => {
  it.each([
    [["output-1", "output-2"], null, "output-1"],
    [["output-1", "output-2"], "output-2", "output-2"],
    [["output-2"], "output-1", "output-2"],
    [[], "output-1", null],
  ])("labels %j with owner %s elect %s, muting every other", (labels, current, owner) => {
    const e = electAudioOwner(labels, current);
    expect(e.owner).toBe(owner);
    expect(e.muted).toEqual(labels.map((l) => [l, l !== owner]));
  });
});

describe("monitor targets", () => {
  const three = [makeMonitor(0, 0), makeMonitor(1920, 0), makeMonitor(3840, 0, 1280, 720)];

  it.each([
    ["the selection in its order", [2, 1], three, 0, [2, 1]],
    ["without the operator's monitor", [0, 2], three, 0, [2]],
    ["without indexes beyond the list", [5, 1], three, 0, [1]],
    ["the first other monitor when nothing remains", [], three, 0, [1]],
    ["the first other monitor, operator elsewhere", [1], three, 1, [0]],
    ["nothing with one monitor", [0], three.slice(0, 1), 0, []],
  ])("%s", (_name, selected, monitors, app, expected) => {
    expect(outputTargets(selected, monitors, app)).toEqual(expected);
  });

  it("finds the operator's monitor by position, 0 when unknown", () => {
    expect(appMonitorIndexOf(three, makeMonitor(1920, 0, 800, 600))).toBe(1);
    expect(appMonitorIndexOf(three, makeMonitor(7, 7))).toBe(0);
    expect(appMonitorIndexOf(three, null)).toBe(0);
    expect(withoutOperatorMonitor([1, 2], three, makeMonitor(3840, 0))).toEqual([1]);
  });

  it("gives each output a borderless fullscreen window over its monitor", () => {
    expect(outputWindowOptions(2, three[2])).toEqual({
      url: "/output.html",
      title: "Vantor - Output 3",
      x: 3840,
      y: 0,
      width: 1280,
      height: 720,
      decorations: false,
      alwaysOnTop: true,
      fullscreen: true,
    });
  });
});

describe("serial queue", () => {
  it("runs one operation at a time; a failure reaches its caller only", async () => {
    const q = createSerialQueue();
    const log: string[] = [];
    let release!: () => void;
    const first = q.run(async () => {
      log.push("first start");
      await new Promise<void>((r) => (release = r));
      log.push("first end");
      throw new Error("first failed");
    });
    const second = q.run(async () => {
      log.push("second");
      return 2;
    });
    await Promise.resolve();
    expect(log).toEqual(["first start"]);
    release();
    await expect(first).rejects.toThrow("first failed");
    await expect(second).resolves.toBe(2);
    expect(log).toEqual(["first start", "first end", "second"]);
  });
});
