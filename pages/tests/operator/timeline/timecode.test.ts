import { describe, expect, it } from "vitest";
import { formatTime, parseTimecode } from "../../../src/operator/timeline/timecode";

describe("formatTime", () => {
  it.each([
    [0, "0:00:00"],
    [-3, "0:00:00"],
    [NaN, "0:00:00"],
    [Infinity, "0:00:00"],
    [59.999, "0:59:99"],
    [61.5, "1:01:50"],
    [3600, "1:00:00:00"],
    [3661.25, "1:01:01:25"],
    [12.34, "0:12:33"],
    [605, "10:05:00"],
  ])("%s s -> %s", (t, text) => expect(formatTime(t)).toBe(text));
});

describe("parseTimecode", () => {
  it.each([
    ["1:30", 90],
    ["1:02:03:50", 3723.5],
    ["0:12:33", 12.33],
    ["45", 45],
    [":30", 30],
    ["0:90", 90],
    ["-5", -5],
    [" 1 : 2.5 ", 62.5],
  ])("%j -> %s", (text, t) => expect(parseTimecode(text)).toBeCloseTo(t, 9));

  it.each(["", "1:a", "1:2:3:4:5", "Infinity", "1:Infinity", "NaN", "1e3", "0x10", "1" + "0".repeat(400)])(
    "%j -> none",
    (text) => expect(parseTimecode(text)).toBeNull(),
  );

  it("reads back every text formatTime writes as the time it shows", () => {
    for (const t of [0, 0.5, 12.34, 59.999, 61.5, 3599.99, 3661.25, 86399.5]) {
      const text = formatTime(t);
      expect(formatTime(parseTimecode(text)!)).toBe(text);
    }
  });
});
