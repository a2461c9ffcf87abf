import { describe, expect, it } from "vitest";
import {
  dragTrimEnd,
  dragTrimStart,
  pointerToTime,
  releaseTrimEnd,
  releaseTrimStart,
  shownTime,
  timecodeDragTime,
  trimPercents,
  typedTrimEnd,
  typedTrimStart,
} from "../../../src/operator/timeline/trim";

const cue = (trimStart = 0, trimEnd: number | null = null) => ({ trimStart, trimEnd });

describe("trim handles", () => {
  it("drag the In handle past the end of a cue without Out point: stops 0.1 s before the end", () => {
    expect(dragTrimStart(99, cue(), 60)).toBeCloseTo(59.9);
    expect(dragTrimStart(-4, cue(), 60)).toBe(0);
    expect(dragTrimStart(50, cue(0, 40), 60)).toBeCloseTo(39.9);
  });

  it("drag the Out handle: kept 0.1 s after the In point and within the duration", () => {
    expect(dragTrimEnd(5, cue(10), 60)).toBeCloseTo(10.1);
    expect(dragTrimEnd(70, cue(10), 60)).toBe(60);
  });

  it("release snaps an In point below 0.1 s to 0 and an Out point near the end to none", () => {
    expect(releaseTrimStart(0.05)).toBe(0);
    expect(releaseTrimStart(0.1)).toBe(0.1);
    expect(releaseTrimEnd(59.95, 60)).toBeNull();
    expect(releaseTrimEnd(59.8, 60)).toBe(59.8);
  });

  it.each([
    ["full length as In point is accepted", typedTrimStart(60, cue(), 60), 60],
    ["In point before an Out point keeps the gap", typedTrimStart(50, cue(0, 40), 60), 39.9],
    ["a small typed In point stays", typedTrimStart(0.05, cue(), 60), 0.05],
    ["In point beyond the duration is refused", typedTrimStart(61, cue(), 60), null],
    ["negative In point is refused", typedTrimStart(-1, cue(), 60), null],
    ["unreadable In point is refused", typedTrimStart(null, cue(), 60), null],
  ])("%s", (_, got, want) => (want === null ? expect(got).toBeNull() : expect(got).toBeCloseTo(want)));

  it("typed Out points: within 0.05 s of the end removes it; refused outside 0..duration", () => {
    expect(typedTrimEnd(59.96, cue(), 60)).toBeNull();
    expect(typedTrimEnd(30, cue(), 60)).toBe(30);
    expect(typedTrimEnd(5, cue(10), 60)).toBeCloseTo(10.1);
    expect(typedTrimEnd(61, cue(), 60)).toBeUndefined();
    expect(typedTrimEnd(null, cue(), 60)).toBeUndefined();
  });
});

describe("bar positions", () => {
  it("pointer to time: clamped to the bar; 0 without a duration or a bar", () => {
    const bar = { left: 100, width: 200 };
    expect(pointerToTime(150, bar, 60)).toBe(15);
    expect(pointerToTime(0, bar, 60)).toBe(0);
    expect(pointerToTime(900, bar, 60)).toBe(60);
    expect(pointerToTime(150, bar, 0)).toBe(0);
    expect(pointerToTime(150, null, 60)).toBe(0);
  });

  it("the shown time never lies before the In point while the duration is known", () => {
    expect(shownTime(2, cue(5), 60)).toBe(5);
    expect(shownTime(8, cue(5), 60)).toBe(8);
    expect(shownTime(2, cue(5), 0)).toBe(2);
  });

  it("trim percentages, and the plain bar without a cue or duration", () => {
    expect(trimPercents(cue(15, 45), 60)).toEqual({ inPct: 25, outPct: 75 });
    expect(trimPercents(cue(15), 0)).toEqual({ inPct: 0, outPct: 100 });
    expect(trimPercents(null, 60)).toEqual({ inPct: 0, outPct: 100 });
  });

  it("a timecode drag moves at least 0.05 s per pixel, and 400 px span a long cue", () => {
    expect(timecodeDragTime(1, 100, 110, 10)).toBeCloseTo(1.5);
    expect(timecodeDragTime(0, 0, 400, 120)).toBe(120);
    expect(timecodeDragTime(5, 100, 0, 10)).toBe(0);
  });
});
