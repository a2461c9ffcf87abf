// Output windows on three monitors (Xorg dummy driver + openbox): the operator on the first,
// outputs on the other two, each under its black overlay; playback in step on both. Every start
// plays (cues with In points, starts in quick succession, a restart and a seek while the outputs
// open), an added monitor is revealed in step, an audio-only cue reports its time, and a 2 fps
// clip is left alone while it plays steadily.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { startProgram, sleep, Keys } from "./lib/program.mjs";
import { makeAudio, makeVideo, mediaDir } from "./lib/media.mjs";

let display, app;
/** The playlist: the clip from its start and from four In points, a tone, and a 2 fps clip. */
const IN_POINTS = [10, 20, 30, 40];
const CLIP_ROW = 0;
const inRow = (n) => 1 + IN_POINTS.indexOf(n);
const TONE_ROW = 1 + IN_POINTS.length;
const SLOW_ROW = TONE_ROW + 1;
// Monitors of 1280x720: three windows of 1920x1080 drawn by Mesa's software rasteriser take most
// of the machine, and a page then paints its video a few frames a second, which no check of
// playback could tell from the program's own faults.
const MONITOR = { mode: "1280x720", width: 1280, height: 720 };
const OUTPUTS = [
  { label: "output-1", title: "Vantor - Output 2", x: MONITOR.width },
  { label: "output-2", title: "Vantor - Output 3", x: 2 * MONITOR.width },
];

/** The window tree; asked again when a window goes away while it is read. */
function xTree() {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display.display }, stdio: "pipe" }).toString();
    } catch (error) {
      if (attempt === 5) throw error;
    }
  }
}
/** X windows as { id, name, cls, x, y, width, height }, from the top of the stack down. */
function xWindows() {
  const out = xTree();
  const re = /^\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/gm;
  return [...out.matchAll(re)].map((m) => ({
    id: m[1],
    name: m[2] ?? "",
    cls: m[4] ?? "",
    width: +m[5],
    height: +m[6],
    x: +m[7],
    y: +m[8],
  }));
}
function xprop(id, atom) {
  return execFileSync("xprop", ["-id", id, atom], { env: { ...process.env, DISPLAY: display.display } }).toString();
}
/** GTK drops the opacity property at 1.0: absent means fully black. */
const overlayOpaque = (w) => /not found|no such atom/.test(xprop(w.id, "_NET_WM_WINDOW_OPACITY"));
const overlaysAt = (x) => xWindows().filter((w) => w.cls === "VantorFadeOverlay" && w.x === x && w.width === MONITOR.width);
const bothOverlays = (opaque) => OUTPUTS.every(({ x }) => overlaysAt(x).length === 1 && overlayOpaque(overlaysAt(x)[0]) === opaque);

/** Polls a condition of the X windows; a window that went away while it was read is a "not yet". */
async function waitForX(fn, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      if (fn()) return;
    } catch {
      // Asked again.
    }
    await sleep(50);
  }
  assert.fail(`timed out: ${what}`);
}

/**
 * Records in the operator page every output's first and latest time report, the log of all
 * reports, the labels that report a level (only heard outputs do), and the outputs' debug lines
 * (each hold, seek and mend of a stuck picture is one) with the LIVE element's mends.
 */
async function recordReports() {
  await app.executeAsync(async () => {
    const fresh = () => ({ first: {}, times: {}, levels: new Set(), log: [], lines: [] });
    window.__e2eFresh = fresh;
    window.__e2e = fresh();
    window.__e2eReady = new Set();
    const shell = window.__VANTOR__;
    await shell.listen("output-ready", (p) => window.__e2eReady.add(p.label));
    // `time` is the shown picture's, the outputs' measure of sync; `element` the element's own.
    await shell.listen("output-time-sync", (p) => {
      const at = Date.now();
      const report = { time: p.shownTime, element: p.time, at };
      window.__e2e.first[p.label] ??= report;
      window.__e2e.times[p.label] = report;
      window.__e2e.log.push({ label: p.label, ...report });
    });
    await shell.listen("output-audio-level", (p) => window.__e2e.levels.add(p.label));
    await shell.listen("output-debug-log", (p) => window.__e2e.lines.push(p.msg));
    // The operator page's own lines of the LIVE element's mends go to the console.
    const warn = console.warn.bind(console);
    console.warn = (...args) => {
      if (/LIVE (picture stuck|start stood still)/.test(String(args[0]))) window.__e2e.lines.push(String(args[0]));
      warn(...args);
    };
  });
}
const mends = (r) => r.lines.filter((l) => /picture stuck/.test(l));
const corrections = (r) => r.lines.filter((l) => /hold-video|seek-video/.test(l));
const reports = () =>
  app.execute(() => ({ ...window.__e2e, levels: [...window.__e2e.levels], now: Date.now() }));
const clearReports = () =>
  app.execute(() => {
    window.__e2e = window.__e2eFresh();
  });
/** The middle of `values` (the mean of the two middle ones when their number is even). */
function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const mid = v.length / 2;
  return v.length % 2 ? v[Math.floor(mid)] : (v[mid - 1] + v[mid]) / 2;
}
/** A report's time moved on to `at` (ms). */
const timeAt = (report, at) => report.time + (at - report.at) / 1000;
const liveTime = () =>
  app.execute(() => document.querySelector(".preview-section:not(.preview-section-preview) video")?.currentTime ?? -1);
/** Selects a row (by its number, as a click on it does) and starts it with GO. */
async function go(row) {
  await app.execute((i) => document.querySelector(`.playlist-item[data-index="${i}"] .item-index`).click(), row);
  await app.keys(Keys.Enter);
}
const labelsOpen = () =>
  app.waitFor(async () => {
    const labels = await window.__VANTOR__.windows.labels();
    return labels.includes("output-1") && labels.includes("output-2");
  });
const toggleOutput = () => app.click('button[title="Output display (F5)"]');

before(async () => {
  display = await startDisplay({ monitors: 3, mode: MONITOR.mode });
  const dir = mediaDir();
  const clip = makeVideo(join(dir, "clip.mp4"), { seconds: 60, size: "640x360" });
  const tone = makeAudio(join(dir, "tone.wav"), { seconds: 20 });
  const slow = makeVideo(join(dir, "slow.mp4"), { seconds: 45, size: "640x360", rate: 2 });
  const cue = (path, trimStart = 0) => ({
    path,
    name: path.split("/").pop(),
    linked: false,
    duration: null,
    fadeIn: 0,
    fadeOut: 0,
    trimStart,
    trimEnd: null,
    notes: "",
    gainDb: 0,
    markers: [],
  });
  const project = join(dir, "show.vantor");
  const playlist = [cue(clip), ...IN_POINTS.map((t) => cue(clip, t)), cue(tone), cue(slow)];
  writeFileSync(project, JSON.stringify({ version: 1, playlist }));
  app = await startProgram({ display: display.display, dialogs: [[project]] });
  await recordReports();
  await app.click(".btn-group[data-label=project] .output-btn[title^='Open']");
  await app.waitFor((n) => document.querySelectorAll(".playlist-item").length === n, { args: [playlist.length] });
  // Only the first monitor beside the operator's is chosen at start: tick the third as well.
  await app.click('button[title="Select output displays"]');
  await app.click(".monitor-dropdown-item:nth-child(3) input");
  await app.click('button[title="Select output displays"]');
  await app.waitFor(() => document.querySelector(".monitor-dropdown-trigger").textContent === "2 displays");
});
after(async () => {
  await app?.close();
  display?.stop();
});

test("OUTPUT opens output-1 and output-2 fullscreen on their monitors, each under a black overlay", async () => {
  await toggleOutput();
  await app.waitFor(async () => {
    const labels = await window.__VANTOR__.windows.labels();
    return labels.includes("output-1") && labels.includes("output-2");
  });
  await waitForX(
    () => OUTPUTS.every(({ title }) => /_NET_WM_STATE_FULLSCREEN/.test(xprop(xWindows().find((w) => w.name === title)?.id ?? "0x0", "_NET_WM_STATE"))),
    "both output windows fullscreen",
  );
  // Both pages listen: a cue started now reaches them at the same moment.
  await app.waitFor(() => window.__e2eReady.size === 2);
  const windows = xWindows();
  for (const { label, title, x } of OUTPUTS) {
    const win = windows.find((w) => w.name === title);
    assert.deepEqual([win.x, win.y, win.width, win.height], [x, 0, MONITOR.width, MONITOR.height], `${label} covers its monitor`);
    const overlays = overlaysAt(x);
    assert.equal(overlays.length, 1, `one overlay over ${label}`);
    assert.ok(windows.indexOf(overlays[0]) < windows.indexOf(win), `the overlay of ${label} is above it`);
    assert.ok(overlayOpaque(overlays[0]), `the overlay of ${label} is black before any cue`);
  }
});

test("GO plays on both outputs in step, only the audio owner heard; FADE blackens both", async () => {
  await go(CLIP_ROW);
  const started = Date.now();
  await app.waitFor(() => Object.keys(window.__e2e.times).length === 2, { timeoutMs: 5000 });
  assert.ok(bothOverlays(false), "both overlays cleared by the cue start");
  await sleep(8000 - (Date.now() - started));
  // Five looks over two seconds: a look can fall on a moment where one output runs a frame or two
  // late (a busy machine) before the next correction; in step means most looks are.
  const looks = [];
  let r;
  for (let i = 0; i < 5; i++, await sleep(500)) {
    r = await reports();
    const at = (label, measure = "time") => r.times[label][measure] + (r.now - r.times[label].at) / 1000;
    looks.push({ apart: Math.abs(at("output-1") - at("output-2")), elements: OUTPUTS.map(({ label }) => at(label, "element")) });
  }
  // The element's own time, as the cue's clock runs (its picture follows about a second behind).
  for (const [i, { label }] of OUTPUTS.entries()) assert.ok(looks.at(-1).elements[i] >= 9, `${label} played on to ${looks.at(-1).elements[i]}`);
  const apart = looks.map((l) => l.apart);
  assert.ok(median(apart) <= 0.1, `outputs within 0.1 s: ${apart.map((a) => a.toFixed(3))} (${corrections(r)})`);
  // LIVE's picture is known from its first start: a LIVE measured only from its first look while
  // playing knows no frame and is freed over and over.
  const blind = r.lines.filter((l) => /LIVE picture stuck.*no frame shown/.test(l));
  assert.deepEqual(blind, [], "LIVE's picture is known from its first start");
  // Opened with no cue current, the first output to report ready is the owner.
  const owner = await app.execute(() => [...window.__e2eReady][0]);
  assert.deepEqual(r.levels, [owner], "only the owner is heard");

  await app.keys("b");
  await waitForX(() => bothOverlays(true), "both overlays black after FADE");
});

test("outputs opened 10 s into a playing cue come in at the current time, then show", async () => {
  await toggleOutput(); // close
  await app.waitFor(async () => !(await window.__VANTOR__.windows.labels()).some((l) => l.startsWith("output-")));
  assert.equal(xWindows().filter((w) => w.cls === "VantorFadeOverlay").length, 0, "overlays gone with the outputs");
  await go(CLIP_ROW);
  const started = Date.now();
  await sleep(10000);
  await clearReports();
  await toggleOutput();
  await waitForX(() => OUTPUTS.every(({ x }) => overlaysAt(x).length === 1), "both overlays created");
  assert.ok(bothOverlays(true), "both overlays black while the outputs load");
  await waitForX(() => bothOverlays(false), "both overlays cleared", 12000);
  await app.waitFor(() => Object.keys(window.__e2e.first).length === 2, { timeoutMs: 2000 });
  const r = await reports();
  for (const { label } of OUTPUTS) {
    const first = r.first[label];
    // The cue holds still while the outputs load, so it is behind the time since GO, not ahead.
    const sinceGo = (first.at - started) / 1000;
    assert.ok(first.time >= 9.5 && first.time <= sinceGo + 0.2, `${label} came in at ${first.time}, ${sinceGo} s after GO`);
  }
});

/**
 * Both outputs' latest reports and the LIVE element's time, twice, `gapMs` apart: long enough that
 * a correction's hold in between still leaves the picture moving by half a second.
 */
async function twoLooks(gapMs = 1200) {
  const first = await reports();
  const liveFirst = await liveTime();
  await sleep(gapMs);
  const second = await reports();
  const liveSecond = await liveTime();
  return { first, second, liveFirst, liveSecond };
}

test("cues with In points at 10, 20, 30 and 40 s, started loading, then held ready: every output and LIVE plays from its In point", async () => {
  for (const held of [false, true]) {
    // Loading from the last In point back: GO moves the selection on, and the row it held ready
    // is never the one started next.
    for (const inPoint of held ? IN_POINTS : [...IN_POINTS].reverse()) {
      await clearReports();
      if (held) {
        // The selection stands: every output and LIVE hold the cue loaded at its In point.
        await app.execute((i) => document.querySelector(`.playlist-item[data-index="${i}"] .item-index`).click(), inRow(inPoint));
        await sleep(1500);
        await app.keys(Keys.Enter);
      } else await go(inRow(inPoint));
      await sleep(2500);
      const { first, second, liveFirst, liveSecond } = await twoLooks();
      const where = `the cue from ${inPoint} s, ${held ? "held ready" : "loading"}`;
      const heldPlays = first.lines.filter((l) => l.includes(`play-video of the held cue at ${inPoint} s`));
      assert.equal(heldPlays.length, held ? OUTPUTS.length : 0, `each output ${held ? "played what it held" : "loaded"} in ${where}`);
      for (const { label } of OUTPUTS) {
        const [a, b] = [first.times[label], second.times[label]];
        assert.ok(a && b, `${label} reports ${where}`);
        assert.ok(b.time - a.time >= 0.5, `${label} moves in ${where}: ${a.time} then ${b.time}`);
        assert.ok(b.time >= inPoint && b.time <= inPoint + 5, `${label} at ${b.time} in ${where}`);
      }
      assert.ok(liveSecond - liveFirst >= 0.5, `LIVE moves in ${where}: ${liveFirst} then ${liveSecond}`);
      assert.ok(liveSecond >= inPoint && liveSecond <= inPoint + 6, `LIVE at ${liveSecond} in ${where}`);
      // A start whose clock stands still is freed by the start rule within a quarter of a second
      // (WebKit's, now and then); a picture that stood still for half a second is stuck.
      assert.deepEqual(mends(second), [], `no output and no LIVE had to be freed in ${where}`);
      // What was held ready plays streamed: no element that plays or waits copies its file.
      if (held) assert.deepEqual(app.mediaCopies(), [], `no copy of the clip on the disk in ${where}`);
    }
  }
});

test("GO twice within 300 ms: both outputs play the second cue from its start and never jump back", async () => {
  await app.execute((i) => document.querySelector(`.playlist-item[data-index="${i}"] .item-index`).click(), inRow(10));
  await clearReports();
  const keysAt = Date.now();
  // GO moves the selection on: the second GO starts the next row.
  await app.keys(Keys.Enter, Keys.Enter);
  await sleep(5000);
  const playing = await app.execute(() => Number(document.querySelector(".playlist-item.playing")?.dataset.index));
  const second = IN_POINTS[playing - 1];
  assert.ok(second > 10, `the second GO started another cue with an In point (row ${playing})`);
  const r = await reports();
  for (const { label } of OUTPUTS) {
    const times = r.log.filter((e) => e.label === label).map((e) => e.time);
    const from = times.findIndex((t) => t >= second && t <= second + 1.5);
    assert.ok(from >= 0, `${label} plays the second cue: ${times}`);
    const after = times.slice(from);
    const steady = after.every((t, i) => t >= second && (i === 0 || t >= after[i - 1] - 0.05));
    const all = OUTPUTS.map((o) => `${o.label}: ${r.log.filter((e) => e.label === o.label).map((e) => e.time.toFixed(2))}`);
    assert.ok(steady, `${label} never jumps back (${all.join("; ")}; ${corrections(r)})`);
    // No further than the time since the keys, and a sync correction's lead seek (0.4 s).
    const high = second + (r.now - keysAt) / 1000 + 0.5;
    assert.ok(after.at(-1) >= second + 2 && after.at(-1) <= high, `${label} played on from ${second} s to ${high}: ${after}`);
  }
});

/** Closes the outputs, starts `row`, lets it play `ms`, then opens the outputs and waits for their windows. */
async function openDuringCue(row, ms) {
  await toggleOutput(); // close
  await app.waitFor(async () => !(await window.__VANTOR__.windows.labels()).some((l) => l.startsWith("output-")));
  await go(row);
  await sleep(ms);
  await clearReports();
  await toggleOutput();
  await labelsOpen();
}

/** Once both outputs report again: both play on, they and LIVE from `from` s since `since` (ms). */
async function allPlayingFrom(from, since, what) {
  await app.waitFor(() => Object.keys(window.__e2e.times).length === 2, { timeoutMs: 15000 });
  await waitForX(() => bothOverlays(false), `both overlays cleared (${what})`, 15000);
  await sleep(1000);
  const { first, second, liveFirst, liveSecond } = await twoLooks();
  // No further than the time since, nor back before the new position.
  const high = from + (Date.now() - since) / 1000 + 0.5;
  for (const { label } of OUTPUTS) {
    const [a, b] = [first.times[label], second.times[label]];
    assert.ok(a && b && b.time - a.time >= 0.5, `${label} plays on after ${what}: ${a?.time} then ${b?.time}`);
    assert.ok(b.time >= from && b.time <= high, `${label} at ${b.time} after ${what}, not in ${from}..${high}`);
  }
  // LIVE follows the owner's clock: it may be taken back to it, but only within the new position.
  for (const t of [liveFirst, liveSecond]) {
    assert.ok(t >= from && t <= high + 1.5, `LIVE at ${t} after ${what}, not in ${from}..${high}`);
  }
}

test("a restart and a seek while the outputs open end at the new position, not where the opening began", async () => {
  await openDuringCue(inRow(10), 6000); // LIVE near 16 s
  await app.keys("r");
  const restarted = Date.now();
  await allPlayingFrom(10, restarted, "a restart");

  await openDuringCue(inRow(10), 2000); // LIVE near 12 s
  await app.click(".timeline"); // the middle of the 60 s clip
  await allPlayingFrom(30, Date.now(), "a seek to 30 s");
});

test("a monitor ticked while a cue plays is revealed within one frame of the owner", async () => {
  await go(inRow(10));
  await sleep(3000);
  const tick = async () => {
    await app.click('button[title="Select output displays"]');
    await app.click(".monitor-dropdown-item:nth-child(3) input");
    await app.click('button[title="Select output displays"]');
  };
  await tick(); // output-2 goes
  await app.waitFor(async () => !(await window.__VANTOR__.windows.labels()).includes("output-2"));
  await sleep(1500);
  await clearReports();
  await tick(); // and comes back, joining the playing cue
  const [, second] = OUTPUTS;
  await waitForX(() => overlaysAt(second.x).length === 1 && overlayOpaque(overlaysAt(second.x)[0]), "output-2 under its black overlay");
  await waitForX(() => !overlayOpaque(overlaysAt(second.x)[0]), "output-2 revealed", 20000);
  const reveal = Date.now();
  await sleep(1500);
  const r = await reports();
  const owner = r.log.filter((e) => e.label === "output-1");
  // Each report of the joined output in the second after its reveal, against the owner's clock then.
  const drifts = r.log
    .filter((e) => e.label === "output-2" && e.at >= reveal && e.at <= reveal + 1000)
    .map((e) => {
      const before = owner.filter((o) => o.at <= e.at).at(-1);
      return before ? e.time - timeAt(before, e.at) : null;
    })
    .filter((d) => d !== null);
  assert.ok(drifts.length >= 2, `reports after the reveal: ${JSON.stringify(r.log.slice(-12))}`);
  const middle = median(drifts);
  assert.ok(Math.abs(middle) <= 0.05, `the joined output is ${middle} s off the owner at its reveal (${drifts}; ${corrections(r)})`);
});

test("an audio-only cue reports its time from every output", async () => {
  await clearReports();
  await go(TONE_ROW);
  await sleep(3000);
  const r = await reports();
  for (const { label } of OUTPUTS) {
    // The last 1.5 s of reports (one every 250 ms, some late on a busy page): the tone's, after
    // those of the cue before.
    const times = r.log.filter((e) => e.label === label && e.at >= r.now - 1500).map((e) => e.time);
    const ofTone = times.every((t) => t < 8); // the cue before was far into the clip
    assert.ok(times.length >= 3 && ofTone && times.at(-1) - times[0] >= 0.5, `${label} reports the tone's time: ${times}`);
  }
});

test("a 2 fps clip gets no correction in 30 s of steady play", async () => {
  await go(SLOW_ROW);
  await sleep(5000);
  await clearReports();
  await sleep(30000);
  const r = await reports();
  assert.deepEqual(corrections(r), [], "no hold or seek");
  for (const { label } of OUTPUTS) assert.ok(r.times[label]?.time > 30, `${label} played the clip on`);
});
