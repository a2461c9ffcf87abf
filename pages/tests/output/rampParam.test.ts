import { rampParam } from "../../src/output/rampParam";
import { FakeParam } from "./fakeAudio";

describe("rampParam", () => {
  it.each([
    [undefined, ["set", 0.5, 1]],
    [20, ["set", 0.5, 1]],
    [80, ["linear", 0.5, 1.08]],
  ])("over %s ms ends with %j", (ms, last) => {
    const p = new FakeParam(1);
    rampParam(p, 1, 0.5, ms);
    expect(p.calls[0]).toEqual(["hold", 1]);
    expect(p.calls.at(-1)).toEqual(last);
  });

  it("holds by cancel-and-set where cancel-and-hold is missing, and falls back to linear", () => {
    const p = new FakeParam(0.8);
    Object.defineProperty(p, "cancelAndHoldAtTime", { value: undefined });
    p.failing.add("curve");
    rampParam(p, 2, 0, 500);
    expect(p.calls).toEqual([
      ["cancel", 2],
      ["set", 0.8, 2],
      ["linear", 0, 2.5],
    ]);
  });

  it("falls along 1 − (1 − t)³", () => {
    const p = new FakeParam(1);
    rampParam(p, 0, 0, 1000);
    const curve = p.calls.at(-1)![1] as number[];
    expect(curve[16]).toBeCloseTo(0.125, 6);
    expect(curve[32]).toBe(0);
  });
});
