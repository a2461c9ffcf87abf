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

/** Top-level X windows as { id, name, cls, x, y, width, height }. */
function xWindows() {
  const out = execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display.display } }).toString();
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

async function recordReports() {
  await app.executeAsync(async () => {
    window.__e2e = { times: {}, levels: new Set() };
    await window.__VANTOR__.listen("output-time-sync", (p) => {
      window.__e2e.times[p.label] = { time: p.time, at: Date.now() };
    });
    await window.__VANTOR__.listen("output-audio-level", (p) => window.__e2e.levels.add(p.label));
  });
}
const reports = () =>
  app.execute(() => ({ times: window.__e2e.times, levels: [...window.__e2e.levels], now: Date.now() }));

before(async () => {
  display = await startDisplay({ monitors: 3 });
  clip = makeVideo(join(mediaDir(), "clip.mp4"), { seconds: 40, size: "640x360" });
  app = await startProgram({ display: display.display, dialogs: [[clip]] });
  await recordReports();
  await app.click('button[title="Import media files"]');
  await app.waitFor(() => document.querySelectorAll("[data-index]").length === 1);
});
after(async () => {
  await app?.close();
  display?.stop();
});

test("OUTPUT opens output-1 and output-2 fullscreen on their monitors, each under a black overlay", async () => {
  await app.click('button[title="Output display (F5)"]');
  await app.waitFor(async () => {
    const labels = await window.__VANTOR__.windows.labels();
    return labels.includes("output-1") && labels.includes("output-2");
  });
  await sleep(1000);
  for (const [n, x] of [[1, 1920], [2, 3840]]) {
    const win = xWindows().find((w) => w.name === `Vantor - Output ${n}`);
    assert.ok(win, `window of output-${n}`);
    assert.match(xprop(win.id, "_NET_WM_STATE"), /_NET_WM_STATE_FULLSCREEN/);
    assert.equal(overlaysAt(x).length, 1, `one overlay over monitor ${n}`);
    assert.ok(overlayOpaque(overlaysAt(x)[0]), `overlay ${n} black before any cue`);
  }
});

test("GO plays on both outputs in step, only the audio owner heard; FADE blackens both", async () => {
  await app.keys(Keys.Enter);
  await sleep(10000);
  const r = await reports();
  const at = (label) => r.times[label].time + (r.now - r.times[label].at) / 1000;
  assert.ok(r.times["output-1"] && r.times["output-2"], "both outputs report their time");
  assert.ok(Math.abs(at("output-1") - at("output-2")) <= 0.1, `outputs within 0.1 s: ${JSON.stringify(r.times)}`);
  assert.deepEqual(r.levels, ["output-1"], "only the owner reports its level");
  for (const x of [1920, 3840]) assert.ok(!overlayOpaque(overlaysAt(x)[0]), "overlay cleared by the cue start");

  await app.keys("b");
  await sleep(1500);
  for (const x of [1920, 3840]) assert.ok(overlayOpaque(overlaysAt(x)[0]), "overlay black after FADE");
});

test("outputs opened 10 s into a playing cue come in at the current time", async () => {
  await app.click('button[title="Output display (F5)"]'); // close
  await app.waitFor(async () => !(await window.__VANTOR__.windows.labels()).includes("output-1"));
  await app.execute(() => {
    window.__e2e.times = {};
  });
  await app.keys(Keys.Enter);
  await sleep(10000);
  await app.click('button[title="Output display (F5)"]');
  await app.waitFor(() => Object.keys(window.__e2e.times).length === 2, { timeoutMs: 15000 });
  const r = await reports();
  for (const label of ["output-1", "output-2"]) assert.ok(r.times[label].time >= 9.5, `${label} joined at ${r.times[label].time}`);
});
