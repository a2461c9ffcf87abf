// The log is page-wide: each test loads it afresh.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../src/shared/fakeShell";
import { installShell } from "./model/fixtures";

let fake: FakeShell;
let texts: string[];
let log: typeof import("../../src/operator/debugLog");

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2024, 0, 2, 9, 5, 7, 42));
  vi.spyOn(console, "warn").mockImplementation(() => {});
  fake = installShell();
  texts = [];
  fake.handle("append_debug_log", ({ text }) => void texts.push(text as string));
  log = await import("../../src/operator/debugLog");
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const RULE = "=".repeat(60);

describe("debug log", () => {
  it("flushes every 500 ms, one start block first, lines in arrival order, output lines without text dropped", async () => {
    log.logSessionStart();
    await log.listenOutputDebugLog();
    log.debugLog("Player", "GO cue 1");
    log.logSessionStart(); // a rebuilt window
    fake.deliver("output-debug-log", {});
    fake.deliver("output-debug-log", { msg: "" });
    fake.deliver("output-debug-log", { msg: "[09:05:06.999] [Output] ready" });
    expect(console.warn).toHaveBeenCalledWith("[09:05:07.042] [Player] GO cue 1");
    expect(console.warn).toHaveBeenCalledWith("[09:05:06.999] [Output] ready");
    await vi.advanceTimersByTimeAsync(499);
    expect(texts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(texts).toEqual([
      `\n${RULE}\n[09:05:07.042] SESSION START\n${RULE}\n[09:05:07.042] [Player] GO cue 1\n[09:05:06.999] [Output] ready\n`,
    ]);
  });

  it("makes no call with nothing buffered, and rests until the next line", async () => {
    log.debugLog("Player", "one");
    await vi.advanceTimersByTimeAsync(500);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(fake.callsOf("append_debug_log")).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
    log.debugLog("Player", "two");
    await vi.advanceTimersByTimeAsync(500);
    expect(texts.at(-1)).toBe("[09:05:09.542] [Player] two\n");
  });

  it("never sends a line twice, also when a call outlasts the interval or fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let finish!: () => void;
    fake.handle("append_debug_log", ({ text }) => {
      texts.push(text as string);
      return texts.length === 1 ? new Promise<void>((r) => (finish = r)) : Promise.reject("disk full");
    });
    log.debugLog("Player", "a");
    await vi.advanceTimersByTimeAsync(500);
    log.debugLog("Player", "b");
    await vi.advanceTimersByTimeAsync(500);
    finish();
    await vi.advanceTimersByTimeAsync(500);
    expect(texts.map((t) => t.split("] ").pop())).toEqual(["a\n", "b\n"]);
    expect(error).toHaveBeenCalledWith("[debugLog] Failed to write log file:", "disk full");
  });
});
