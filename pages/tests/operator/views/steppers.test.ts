import { describe, expect, it } from "vitest";
import { stepFade, stepFadeToBlack, stepGain, stepRate } from "../../../src/operator/views/steppers";

describe("steppers round as the numbers are written, a half upward", () => {
  it.each([
    ["Fade In 1.15 −", stepFade("1.15", -1), 0.7],
    ["Fade In 0.05 +", stepFade("0.05", 1), 0.6],
    ["Fade In 2.35 +", stepFade("2.35", 1), 2.9],
    ["Gain 1.15 −", stepGain("1.15", -1), 0.2],
    ["Gain -0.25 +", stepGain("-0.25", 1), 0.8],
    ["fade to black 1.15 −", stepFadeToBlack("1.15", -1), 0.7],
    ["speed 1.005 +", stepRate(1.005, 1), 1.06],
    ["speed 0.3 −", stepRate(0.3, -1), 0.25],
  ])("%s", (_, got, want) => {
    expect(got).toBe(want);
  });
});
