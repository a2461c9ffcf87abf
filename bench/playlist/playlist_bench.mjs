// The playlist benchmark: the real program with projects of 100, 500 and 2,000 cues (made here, each
// cue its own name for one small clip). For each size: OPEN to the rows shown, an arrow key (sent
// through XTest) to the painted selection, SAVE (Ctrl+S) to the file written, and the CPU while
// nothing happens. Prints the figures, their growth from the smallest size and the goals at 2,000.
//
// Run: cmake --build build --target outputs_bench_tools && node bench/playlist/playlist_bench.mjs [sizes...]
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join } from "node:path";
import { startDisplay } from "../../e2e/lib/display.mjs";
import { startProgram, sleep } from "../../e2e/lib/program.mjs";
import { makeVideo } from "../../e2e/lib/media.mjs";
import { cpu, fmt, loadNote, operatorWindow, probe, summary, verdict } from "../lib/measure.mjs";

const SIZES = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (!SIZES.length) SIZES.push(100, 500, 2000);
const KEYS = 10;
const SAVES = 3;

/** A project of `n` cues, each a link of its own to `clip`. */
function makeProject(folder, clip, n) {
  const media = join(folder, `media-${n}`);
  mkdirSync(media, { recursive: true });
  const playlist = [];
  for (let i = 0; i < n; i++) {
    const path = join(media, `cue-${String(i).padStart(4, "0")}.mp4`);
    symlinkSync(clip, path);
    playlist.push({ name: `Cue ${i + 1}`, path, linked: false, duration: 2, fadeIn: 0, fadeOut: 0, trimStart: 0,
                    trimEnd: null, notes: "", gainDb: 0, markers: [] });
  }
  const file = join(folder, `show-${n}.vantor`);
  writeFileSync(file, JSON.stringify({ version: 1, playlist }, null, 2));
  return file;
}
/** In the page: from OPEN's click to the painted rows of an `n`-cue list (ms). */
async function timeOpen(app, n) {
  await app.execute((count) => {
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const start = performance.now();
    window.__benchOpen = null;
    document.querySelector('button[title="Open project or import media files"]').click();
    const poll = async () => {
      const text = document.querySelector(".video-count")?.textContent ?? "";
      if (!text.startsWith(`${count} item`) || !document.querySelector("[data-index='0'] .item-name")) {
        requestAnimationFrame(poll);
        return;
      }
      await painted();
      window.__benchOpen = performance.now() - start;
    };
    requestAnimationFrame(poll);
  }, n);
  // The page may not answer while it builds the rows: ask until it has the figure.
  const deadline = Date.now() + 300000;
  while (Date.now() < deadline) {
    const ms = await app.execute(() => window.__benchOpen).catch(() => null);
    if (typeof ms === "number") return ms;
    await sleep(200);
  }
  return NaN;
}

/** Marks in the page, by wall clock, each key's arrival and each painted change of the selected row. */
function watchSelection(app) {
  return app.execute(() => {
    window.__benchSelected = [];
    window.__benchKeys = [];
    window.addEventListener("keydown", () => window.__benchKeys.push(performance.timeOrigin + performance.now()), true);
    new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target;
        if (el.classList?.contains("selected") && el.dataset.index !== undefined) {
          const index = Number(el.dataset.index);
          requestAnimationFrame(() =>
            setTimeout(() => window.__benchSelected.push({ index, at: performance.timeOrigin + performance.now() }), 0),
          );
        }
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["class"] });
  });
}

async function measureSize(display, folder, clip, n, quiet = false) {
  const project = makeProject(folder, clip, n);
  const saved = join(folder, `saved-${n}.vantor`);
  const app = await startProgram({ display, dialogs: [[project], ...Array(SAVES).fill(saved)] });
  try {
    await app.waitFor(() => !!document.querySelector('button[title="Open project or import media files"]'));
    const openMs = await timeOpen(app, n);
    await sleep(2000);
    const title = operatorWindow(display).title;
    await watchSelection(app);
    const keyMs = [];
    const arriveMs = [];
    const selected = () => app.execute(() => Number(document.querySelector("[data-index].selected")?.dataset.index ?? -1));
    const from = await selected();
    for (let i = 0; i < KEYS; i++) {
      const { keyWall } = probe(display, { key: "Down", focus: title, ms: 0 });
      const deadline = Date.now() + 5000;
      let mark;
      while (!mark && Date.now() < deadline) {
        await sleep(20);
        mark = (await app.execute(() => window.__benchSelected)).find((m) => m.at >= keyWall);
      }
      keyMs.push(mark ? mark.at - keyWall : NaN);
      const arrived = (await app.execute(() => window.__benchKeys)).find((at) => at >= keyWall - 5);
      arriveMs.push(arrived === undefined ? NaN : arrived - keyWall);
      await app.execute(() => ((window.__benchSelected = []), (window.__benchKeys = [])));
      await sleep(200);
    }
    const lost = KEYS - ((await selected()) - from);
    const saveMs = [];
    for (let i = 0; i < SAVES; i++) {
      const before = existsSync(saved) ? statSync(saved).mtimeMs : 0;
      const { keyWall } = probe(display, { key: "ctrl+s", focus: title, ms: 0 });
      const deadline = Date.now() + 10000;
      while (Date.now() < deadline && (!existsSync(saved) || statSync(saved).mtimeMs === before)) await sleep(5);
      // A file's time comes from the kernel's coarse clock, a few ms behind the key's: never below 0.
      saveMs.push(existsSync(saved) && statSync(saved).mtimeMs !== before ? Math.max(0, statSync(saved).mtimeMs - keyWall) : NaN);
      await sleep(500);
    }
    if (!quiet) await sleep(3000);
    const idle = quiet ? NaN : await cpu(app.driver.pid, 10000, true);
    const result = { n, openMs, key: summary(keyMs), arrive: summary(arriveMs), lost, save: summary(saveMs), idle };
    if (quiet) return result;
    console.log(`\n== ${n} cues`);
    console.log(`OPEN to rows shown: ${openMs.toFixed(0)} ms`);
    console.log(`arrow key to painted selection: ${fmt(result.key)}, keys lost ${lost} of ${KEYS}`);
    console.log(`  each, in order (ms): ${keyMs.map((ms) => ms.toFixed(0)).join(" ")}`);
    console.log(`  of which the key's way into the page (X server, toolkit, web view): ${fmt(result.arrive)}`);
    console.log(`SAVE to file written: ${fmt(result.save)}`);
    console.log(`idle: ${idle.toFixed(1)} % of one core`);
    return result;
  } finally {
    await app.close();
  }
}

async function main() {
  const folder = mkdtempSync(join(tmpdir(), "vantor-bench-playlist-"));
  const display = await startDisplay();
  try {
    console.log(`machine: ${cpus().length} cores, ${loadNote()}`);
    const clip = makeVideo(join(folder, "clip.mp4"), { seconds: 2 });
    // A first run, not counted: the first start after a build pays for cold caches (fonts, the
    // program's files), which would weigh on the smallest size alone and on every ratio.
    await measureSize(display.display, join(folder, "warm-up"), clip, 10, true);
    const results = [];
    for (const n of SIZES) results.push(await measureSize(display.display, folder, clip, n));
    const first = results[0], last = results[results.length - 1];
    const cues = last.n / first.n;
    console.log(`\n== growth from ${first.n} to ${last.n} cues (${cues} x the cues; ${loadNote()} now)`);
    // Figures of a few ms are at the clocks' grain (a file's time moves by 4 ms): ratios are
    // taken from there up, and the idle CPU's from 1 % up.
    const grow = (a, b, grain = 4) => Math.max(grain, b) / Math.max(grain, a);
    const growths = [
      ["OPEN", grow(first.openMs, last.openMs)],
      ["arrow key", grow(first.key.p50, last.key.p50)],
      ["SAVE", grow(first.save.p50, last.save.p50)],
      ["idle", grow(first.idle, last.idle, 1)],
    ];
    console.log(growths.map(([name, g]) => `${name} ${g.toFixed(1)} x`).join(", "));
    console.log(`each no faster than the cues (<= ${cues} x): ${verdict(growths.every(([, g]) => g <= cues))}`);
    const big = results.find((r) => r.n === 2000);
    if (big) {
      console.log("\n== goals at 2,000 cues");
      console.log(`rows shown ${big.openMs.toFixed(0)} ms (goal <= 1000): ${verdict(big.openMs <= 1000)}`);
      console.log(`arrow key p95 ${big.key.p95.toFixed(0)} ms, ${big.lost} lost (goal <= 33, none lost): ${verdict(big.key.p95 <= 33 && big.lost === 0)}`);
      console.log(`SAVE max ${big.save.max.toFixed(0)} ms (goal <= 100): ${verdict(big.save.max <= 100)}`);
      console.log(`idle ${big.idle.toFixed(1)} % (goal <= 2): ${verdict(big.idle <= 2)}`);
    }
  } finally {
    display.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
