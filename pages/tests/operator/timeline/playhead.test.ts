import { describe, expect, it } from "vitest";
import { PLAYHEAD_MIN_MS, PLAYHEAD_STEPS, playheadWriter } from "../../../src/operator/timeline/playhead";

/** A timeline whose bar is `barWidth` CSS pixels wide (0: not laid out, as in a hidden page). */
function timeline(barWidth = 0) {
  const timecode = document.createElement("div");
  timecode.append(document.createTextNode("0:00:00"));
  const bar = document.createElement("div");
  Object.defineProperty(bar, "clientWidth", { value: barWidth });
  const progress = document.createElement("div");
  const cursor = document.createElement("div");
  bar.append(progress, cursor);
  const writes = new MutationObserver(() => {});
  for (const el of [timecode, progress, cursor]) writes.observe(el, { attributes: true, characterData: true, subtree: true, childList: true });
  let clock = 0;
  let duration = 100;
  let cue: { trimStart: number; trimEnd: number | null } | null = null;
  const write = playheadWriter(() => ({ timecode, progress, cursor }), () => ({ duration, cue }), () => clock);
  return {
    timecode,
    progress,
    cursor,
    /** Calls the writer at `ms` with the time `t`; answers the DOM changes it made. */
    at(ms: number, t: number) {
      clock = ms;
      write(t);
      return writes.takeRecords().length;
    },
    /** The timeline's render writing the played part's width. */
    render(width: string) {
      progress.style.width = width;
      writes.takeRecords();
    },
    setDuration: (d: number) => (duration = d),
    setCue: (c: typeof cue) => (cue = c),
  };
}

describe("playheadWriter", () => {
  it("lets through one tick per interval, whatever the tick rate", () => {
    const tl = timeline();
    const written: number[] = [];
    for (let ms = 0; ms <= 200; ms += 16) if (tl.at(ms, ms / 1000) > 0) written.push(ms);
    expect(written).toEqual([0, 48, 96, 144, 192]);
    expect(written.every((ms, i) => i === 0 || ms - written[i - 1] >= PLAYHEAD_MIN_MS)).toBe(true);
  });

  it("keeps the rendered text node and writes the played part and cursor at the time's step", () => {
    const tl = timeline();
    const node = tl.timecode.firstChild;
    tl.at(0, 12.345);
    expect(tl.timecode.firstChild).toBe(node);
    expect(tl.timecode.textContent).toBe("0:12:34");
    expect([tl.progress.style.width, tl.cursor.style.left]).toEqual(["12.35%", "12.35%"]);
  });

  it("writes nothing while neither the text nor the step changes", () => {
    const tl = timeline();
    tl.setDuration(4 * 3600);
    tl.at(0, 100);
    // Within the same centisecond and the same step of a four-hour cue.
    expect(tl.at(100, 100.004)).toBe(0);
    // The next centisecond changes the text alone.
    const changes = tl.at(200, 100.01);
    expect(changes).toBe(1);
    expect(tl.cursor.style.left).toBe(`${(Math.round((100 / (4 * 3600)) * PLAYHEAD_STEPS) * 100) / PLAYHEAD_STEPS}%`);
  });

  it("moves the played part and cursor of a laid-out bar by whole device pixels", () => {
    const tl = timeline(200);
    tl.at(0, 10);
    expect([tl.progress.style.width, tl.cursor.style.left]).toEqual(["10%", "10%"]);
    // 0.4 px further: the text alone changes, and the exact width that a render wrote stands.
    tl.render("10.2%");
    expect(tl.at(50, 10.2)).toBe(1);
    expect(tl.progress.style.width).toBe("10.2%");
    expect(tl.at(100, 10.3)).toBe(3);
    expect(tl.cursor.style.left).toBe("10.5%");
    // At twice the pixels per CSS pixel, the steps are twice as fine.
    const ratio = Object.getOwnPropertyDescriptor(window, "devicePixelRatio");
    Object.defineProperty(window, "devicePixelRatio", { value: 2, configurable: true });
    try {
      tl.at(150, 10.6);
      expect(tl.cursor.style.left).toBe("10.5%");
      tl.at(200, 10.64); // 21.28 px: a step at 2x, none at 1x
      expect(tl.cursor.style.left).toBe("10.75%");
    } finally {
      if (ratio) Object.defineProperty(window, "devicePixelRatio", ratio);
    }
  });

  it("shows a time before the cue's trim start as the trim start, as the timeline's render does", () => {
    const tl = timeline();
    tl.setCue({ trimStart: 1, trimEnd: 2.5 });
    // The element passes 0 on its way back to the trim start when a loop restarts.
    tl.at(0, 0);
    expect(tl.timecode.textContent).toBe("0:01:00");
    expect(tl.cursor.style.left).toBe("1%");
  });

  it("leaves the bar alone while the duration is unknown, and clamps past the end", () => {
    const tl = timeline();
    tl.setDuration(NaN);
    tl.at(0, 5);
    expect(tl.progress.style.width).toBe("");
    tl.setDuration(10);
    tl.at(100, 12);
    expect(tl.cursor.style.left).toBe("100%");
  });
});
