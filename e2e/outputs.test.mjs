// Output windows on three monitors (Xorg dummy driver + openbox): the operator on the first,
// outputs on the other two, each under its black overlay; playback in step on both.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { startProgram, sleep, Keys } from "./lib/program.mjs";
import { makeVideo, mediaDir } from "./lib/media.mjs";

let display, app, clip;
const OUTPUTS = [
  { label: "output-1", title: "Vantor - Output 2", x: 1920 },
  { label: "output-2", title: "Vantor - Output 3", x: 3840 },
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
const overlaysAt = (x) => xWindows().filter((w) => w.cls === "VantorFadeOverlay" && w.x === x && w.width === 1920);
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
 * Records in the operator page every output's first and latest time report, and the labels that
 * report a level (only heard outputs do).
 */
async function recordReports() {
  await app.executeAsync(async () => {
    window.__e2e = { first: {}, times: {}, levels: new Set() };
    window.__e2eReady = new Set();
    await window.__VANTOR__.listen("output-ready", (p) => window.__e2eReady.add(p.label));
    // `time` is the shown picture's, the outputs' measure of sync; `element` the element's own.
    await window.__VANTOR__.listen("output-time-sync", (p) => {
      const at = Date.now();
      window.__e2e.first[p.label] ??= { time: p.shownTime, element: p.time, at };
      window.__e2e.times[p.label] = { time: p.shownTime, element: p.time, at };
    });
    await window.__VANTOR__.listen("output-audio-level", (p) => window.__e2e.levels.add(p.label));
  });
}
const reports = () =>
  app.execute(() => ({ ...window.__e2e, levels: [...window.__e2e.levels], now: Date.now() }));
const clearReports = () =>
  app.execute(() => {
    window.__e2e = { first: {}, times: {}, levels: new Set() };
  });
const toggleOutput = () => app.click('button[title="Output display (F5)"]');

before(async () => {
  display = await startDisplay({ monitors: 3 });
  clip = makeVideo(join(mediaDir(), "clip.mp4"), { seconds: 30, size: "640x360" });
  app = await startProgram({ display: display.display, dialogs: [[clip]] });
  await recordReports();
  await app.click('button[title="Import media files"]');
  await app.waitFor(() => document.querySelectorAll("[data-index]").length === 1);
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
    assert.deepEqual([win.x, win.y, win.width, win.height], [x, 0, 1920, 1080], `${label} covers its monitor`);
    const overlays = overlaysAt(x);
    assert.equal(overlays.length, 1, `one overlay over ${label}`);
    assert.ok(windows.indexOf(overlays[0]) < windows.indexOf(win), `the overlay of ${label} is above it`);
    assert.ok(overlayOpaque(overlays[0]), `the overlay of ${label} is black before any cue`);
  }
});

test("GO plays on both outputs in step, only the audio owner heard; FADE blackens both", async () => {
  await app.keys(Keys.Enter);
  const started = Date.now();
  await app.waitFor(() => Object.keys(window.__e2e.times).length === 2, { timeoutMs: 5000 });
  assert.ok(bothOverlays(false), "both overlays cleared by the cue start");
  await sleep(10000 - (Date.now() - started));
  const r = await reports();
  const at = (label, measure = "time") => r.times[label][measure] + (r.now - r.times[label].at) / 1000;
  // The element's own time, as the cue's clock runs (its picture follows about a second behind).
  for (const { label } of OUTPUTS) assert.ok(at(label, "element") >= 9, `${label} played on to ${at(label, "element")}`);
  assert.ok(Math.abs(at("output-1") - at("output-2")) <= 0.1, `outputs within 0.1 s: ${JSON.stringify(r.times)}`);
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
  await app.keys(Keys.Enter);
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
