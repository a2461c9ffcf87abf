// The outputs benchmark: the real program on three 1920x1080 monitors (Xorg dummy driver, openbox)
// beside the bare reference (three WebKitGTK windows playing the same file from a loopback range
// server, once with the element loaded and paused, once setting `src` on the key), in one run.
// A 1080p25 H.264/AAC clip carries each frame's number as a code strip; frame_probe reads the strips
// off the screen and sends the keys through XTest.
//
// Measures GO -> first frame on each output and LIVE, how far apart the outputs show the same
// frame after GO, after a seek (R) and after pause/resume (space), and CPU idle and playing (once
// the cue that GO starts next has prerolled; the seconds of that preroll are printed apart). The
// playing CPU is also set beside the loaded reference with a Web Audio chain on each page, as the
// program's pages carry their sound: the goal is against the bare page, the second figure tells how
// much of the difference the chains are. On a shared machine the same work costs up to a third more
// CPU time from one minute to the next, so the program and the bare page are measured in turns,
// back to back, PLAYING_PAIRS times, and the goal is judged on the median of the pairs' ratios.
// Those turns of the bare page run on a display of their own: its windows, coming and going on the
// program's display, change what lies under the pointer, and with it what the operator page
// repaints (resting on the OUTPUT button, the pointer once hid what the button's glow cost, until
// the first of them came).
//
// Run: cmake --build build --target outputs_bench_tools && node bench/outputs/outputs_bench.mjs [runs]
// (`--idle` measures only the program's CPU with its outputs open and nothing playing).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join } from "node:path";
import { startDisplay } from "../../e2e/lib/display.mjs";
import { sessionBus, startProgram, sleep } from "../../e2e/lib/program.mjs";
import { build, cpu, fmt, loadNote, operatorWindow, percentile, probe, summary, verdict } from "../lib/measure.mjs";

const IDLE_ONLY = process.argv.includes("--idle");
const RUNS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 5);
const FRAME_MS = 40;
// The playing CPU is taken from this long after GO. Right after GO the program prerolls the cue
// that GO starts next (here the same one) on LIVE's twin and on each output, and each of those
// elements reads its file in (a file this small, whole); the bare page loaded its file before its
// first GO. That load is measured on its own.
const PLAYING_AFTER_GO_MS = 3500;
const PREROLL_LOAD_MS = 3000;
const PLAYING_PAIRS = 3;
const referenceTool = join(build, "bench", "outputs", "output_reference");
const STRIP = { top: 508, height: 64 }; // in the clip's 1080 lines

/** A 1080p25 clip whose frames carry their number in a strip across the middle. */
function makeClip(path, seconds = 40) {
  // Drawn at one pixel per block, then widened.
  const bit = "if(lt(X,14),mod(floor(N/pow(2,X)),2),eq(X,14))";
  execFileSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=25:duration=${seconds}`,
    "-f", "lavfi", "-i", `color=c=black:size=16x2:rate=25:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
    "-filter_complex", `[1]format=yuv444p,geq=lum='255*${bit}':cb=128:cr=128,scale=1920:${STRIP.height}:flags=neighbor[strip];[0][strip]overlay=0:${STRIP.top}[v]`,
    "-map", "[v]", "-map", "2", "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-shortest", path,
  ], { stdio: "inherit", timeout: 300000 });
  return path;
}

/** The loopback range server (range_server.mjs) in its own process; answers { port, stop }. */
function rangeServer(file) {
  const child = spawn(process.execPath, [join(import.meta.dirname, "range_server.mjs"), file], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    child.stdout.once("data", (chunk) => resolve({ port: Number(String(chunk).trim()), stop: () => child.kill() }));
  });
}

/** Where a strip sits on screen for a video shown (contained) in the box {x, y, width, height}. */
function stripRegion(name, box) {
  const scale = Math.min(box.width / 1920, box.height / 1080);
  const width = Math.round(1920 * scale);
  const x = Math.round(box.x + (box.width - width) / 2);
  const y = Math.round(box.y + (box.height - 1080 * scale) / 2 + (STRIP.top + STRIP.height / 2) * scale);
  return `${name}:${x}:${y}:${width}`;
}
const OUTPUT_REGIONS = [stripRegion("out1", { x: 1920, y: 0, width: 1920, height: 1080 }),
                        stripRegion("out2", { x: 3840, y: 0, width: 1920, height: 1080 })];

/** The first time (ms after the key) each frame number appears on a region, from after the key on. */
function firstSeen(result, name, accept = () => true) {
  const map = new Map();
  for (const [us, code] of result.seen[name] ?? []) {
    if (us >= result.key && code >= 0 && accept(code) && !map.has(code)) map.set(code, (us - result.key) / 1000);
  }
  return map;
}
const codeBefore = (result, name) => {
  let code = -1;
  for (const [us, c] of result.seen[name] ?? []) if (us < result.key) code = c;
  return code;
};
/**
 * ms from the key to the first moving frame: one past the clip's first that is not the one on
 * screen at the key (an element emptied at a stop may go on showing its last frame, a higher one).
 */
function firstFrame(result, name) {
  const before = codeBefore(result, name);
  for (const [code, ms] of firstSeen(result, name)) if (code >= 1 && code !== before) return ms;
  return NaN;
}
/** The share of the frames between the first and the last seen that were on screen. */
function shownShare(seen) {
  const codes = [...seen.keys()];
  if (codes.length < 2) return NaN;
  return seen.size / (Math.max(...codes) - Math.min(...codes) + 1);
}
function apart(a, b) {
  const out = [];
  for (const [code, ms] of a) if (b.has(code)) out.push(Math.abs(ms - b.get(code)));
  return out;
}

/** The regions on which a probe saw no moving picture (at most one frame's number). */
const stillOn = (result) => ["out1", "out2", "live"].filter((n) => firstSeen(result, n).size < 2);

/**
 * One measured run on whatever is on screen: GO, R (seek to the start) and pause/resume, each
 * probed; answers the figures of the run.
 */
function measureRun(display, focus, regions) {
  const go = probe(display, { key: "Return", focus, ms: 6000 }, regions);
  const seek = probe(display, { key: "r", focus, ms: 3000 }, regions);
  probe(display, { key: "space", focus, ms: 800 }, regions);
  const resume = probe(display, { key: "space", focus, ms: 3000 }, regions);
  probe(display, { key: "Escape", focus, ms: 10 }, regions);
  const lastBefore = Math.max(codeBefore(seek, "out1"), codeBefore(seek, "out2"));
  const sinceSeek = (name) => firstSeen(seek, name, (c) => c < lastBefore - 10);
  const run = {
    first: Object.fromEntries(["out1", "out2", "live"].map((n) => [n, firstFrame(go, n)])),
    shown: Object.fromEntries(["out1", "out2", "live"].map((n) => [n, shownShare(firstSeen(go, n))])),
    apartGo: apart(firstSeen(go, "out1"), firstSeen(go, "out2")),
    apartSeek: apart(sinceSeek("out1"), sinceSeek("out2")),
    apartResume: apart(firstSeen(resume, "out1"), firstSeen(resume, "out2")),
    live: [],
    liveOff: [],
    // Where a picture stood still for a whole probe: figures of the rest hide it.
    still: [["GO", go], ["a seek", seek], ["pause/resume", resume]].flatMap(([what, result]) =>
      stillOn(result).map((n) => `${n} after ${what}`)),
  };
  // LIVE against the outputs, signed (positive: LIVE later); a probe whose median lies beyond a
  // frame is named with the run, as the tail of the figure does not tell which one it was.
  for (const [what, result] of [["GO", go], ["pause/resume", resume]]) {
    const a = firstSeen(result, "out1"), b = firstSeen(result, "out2");
    const off = [];
    for (const [code, ms] of firstSeen(result, "live")) {
      if (a.has(code) && b.has(code)) off.push(ms - (a.get(code) + b.get(code)) / 2);
    }
    run.live.push(...off.map(Math.abs));
    const median = percentile(off, 50);
    if (Math.abs(median) > FRAME_MS) run.liveOff.push(`${median.toFixed(0)} ms after ${what}`);
  }
  return run;
}

function report(name, runs) {
  const all = (key) => runs.flatMap((r) => r[key]);
  const firsts = (n) => runs.map((r) => r.first[n]);
  const out = {
    first: Object.fromEntries(["out1", "out2", "live"].map((n) => [n, summary(firsts(n))])),
    firstOfRun: runs[0].first,
    apartGo: summary(all("apartGo")),
    apartSeek: summary(all("apartSeek")),
    apartResume: summary(all("apartResume")),
    live: summary(all("live")),
  };
  console.log(`\n== ${name} (${runs.length} runs)`);
  for (const n of ["out1", "out2", "live"]) {
    console.log(`GO -> first frame ${n}: ${fmt(out.first[n])}; first GO of the run ${out.firstOfRun[n].toFixed(0)} ms`);
  }
  const shown = (n) => (100 * runs.reduce((sum, r) => sum + (r.shown[n] || 0), 0)) / runs.length;
  console.log(`frames shown while playing: out1 ${shown("out1").toFixed(0)} %, out2 ${shown("out2").toFixed(0)} %, live ${shown("live").toFixed(0)} %`);
  console.log(`outputs apart after GO: ${fmt(out.apartGo)}`);
  console.log(`outputs apart after a seek: ${fmt(out.apartSeek)}`);
  console.log(`outputs apart after pause/resume: ${fmt(out.apartResume)}`);
  console.log(`LIVE off the outputs: ${fmt(out.live)}`);
  runs.forEach((r, i) => r.still.length && console.log(`run ${i + 1}: no moving picture on ${r.still.join(", ")}`));
  runs.forEach((r, i) => r.liveOff.length && console.log(`run ${i + 1}: LIVE off the outputs by a median of ${r.liveOff.join(", ")}`));
  runs.forEach((r, i) => {
    const wide = [["GO", r.apartGo], ["a seek", r.apartSeek], ["pause/resume", r.apartResume]]
      .map(([what, gaps]) => [what, percentile(gaps, 50)])
      .filter(([, median]) => median > FRAME_MS);
    if (wide.length) console.log(`run ${i + 1}: outputs apart by a median of ${wide.map(([what, m]) => `${m.toFixed(0)} ms after ${what}`).join(", ")}`);
  });
  return out;
}

/**
 * The reference's windows, drawn on the program's own rendering path (startup.cpp), so that the two
 * differ only in their pages; answers { pid, stop }, `pid` the root of its process tree.
 */
function startReference(display, args) {
  const bus = sessionBus();
  const rendering = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1", WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
  const env = { ...rendering, ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address };
  const child = spawn(referenceTool, args, { detached: true, stdio: "ignore", env });
  return {
    pid: child.pid,
    stop: () => {
      process.kill(-child.pid, "SIGKILL");
      process.kill(bus.pid, "SIGKILL");
    },
  };
}

/** The reference's CPU while it plays, from PLAYING_AFTER_GO_MS after a GO. */
async function referencePlaying(display, reference) {
  probe(display, { key: "Return", focus: "Reference 1", ms: 10 }, []);
  await sleep(PLAYING_AFTER_GO_MS);
  return cpu(reference.pid, 5000);
}

async function referenceRuns(display, url, mode) {
  const reference = startReference(display, [url, mode]);
  try {
    await sleep(4000);
    const regions = [stripRegion("live", { x: 100, y: 100, width: 640, height: 360 }), ...OUTPUT_REGIONS];
    const idle = await cpu(reference.pid, 5000);
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      runs.push(measureRun(display, "Reference 1", regions));
      await sleep(1500);
    }
    const playing = await referencePlaying(display, reference);
    console.log(`\nreference (${mode}) CPU: idle ${idle.toFixed(1)} %, playing ${playing.toFixed(1)} % of one core`);
    return { ...report(`reference, element ${mode === "preloaded" ? "loaded and paused" : "given src on the key"}`, runs), idle, playing };
  } finally {
    reference.stop();
  }
}

/**
 * The CPU of the loaded reference playing on its own: with `chain`, a Web Audio chain on each page,
 * as the program's pages have.
 */
async function referenceAlone(display, url, { chain = false } = {}) {
  const reference = startReference(display, [url, "preloaded", ...(chain ? ["chain"] : [])]);
  try {
    await sleep(4000);
    return await referencePlaying(display, reference);
  } finally {
    reference.stop();
  }
}

/**
 * The program's runs, then its playing CPU in turns with the loaded reference's (`url`, on the
 * display `aside`), each pair back to back: the program stopped while the reference plays.
 */
async function programRuns(display, clip, url, aside) {
  const app = await startProgram({ display, dialogs: [[clip]] });
  try {
    await app.click('button[title="Import media files"]');
    await app.waitFor(() => document.querySelectorAll("[data-index]").length === 1);
    await app.click('button[title="Select output displays"]');
    await app.click(".monitor-dropdown-item:nth-child(3) input");
    await app.click('button[title="Select output displays"]');
    await app.click('button[title="Output display (F5)"]');
    await app.waitFor(async () => (await window.__VANTOR__.windows.labels()).filter((l) => l.startsWith("output-")).length === 2);
    await app.execute(() => document.querySelector("[data-index='0']").click());
    const operator = operatorWindow(display);
    const section = await app.execute(() => {
      const r = document.querySelectorAll(".preview-section")[1].getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    });
    const live = stripRegion("live", { ...section, x: operator.x + section.x, y: operator.y + section.y });
    // The pointer rests on the LIVE pane, not on the OUTPUT button that the set-up clicked last: a
    // cost that a hover hides (the button's glow once did) shows here. Not on the selected cue's
    // row either: there it scrubs PREVIEW, which loads. It moves there before the rest that
    // precedes the idle figure: in the second after a move the page's answers to it (hovers and
    // their transitions) cost about 10 % of a core, and measured from the move the idle figure was
    // 5.0 to 5.8 % where it is 2.6 to 3.2 % at rest.
    execFileSync(
      "xdotool",
      ["mousemove", String(Math.round(operator.x + section.x + section.width / 2)), String(Math.round(operator.y + section.y + section.height / 2))],
      { env: { ...process.env, DISPLAY: display } },
    );
    await sleep(5000);
    const driverPid = app.driver.pid;
    const idle = await cpu(driverPid, 5000, true);
    if (IDLE_ONLY) return { idle };
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      runs.push(measureRun(display, operator.title, [live, ...OUTPUT_REGIONS]));
      await sleep(1500);
    }
    const pairs = [];
    for (let i = 0; i < PLAYING_PAIRS; i++) {
      const turn = probe(display, { key: "Return", focus: operator.title, ms: PLAYING_AFTER_GO_MS - PREROLL_LOAD_MS }, [live, ...OUTPUT_REGIONS]);
      const still = stillOn(turn);
      if (still.length) console.log(`playing turn ${i + 1}: no moving picture on ${still.join(", ")}`);
      const prerolling = await cpu(driverPid, PREROLL_LOAD_MS);
      const playing = await cpu(driverPid, 5000, i === 0);
      probe(display, { key: "Escape", focus: operator.title, ms: 10 }, []);
      await sleep(1500);
      pairs.push({ playing, prerolling, bare: await referenceAlone(aside, url) });
    }
    console.log(`\nprogram CPU: idle with outputs open ${idle.toFixed(1)} %`);
    for (const p of pairs) {
      console.log(`  playing ${p.playing.toFixed(1)} % of one core (${p.prerolling.toFixed(1)} % in the ${PREROLL_LOAD_MS / 1000} s after GO while the next cue prerolls), the bare page then ${p.bare.toFixed(1)} %: ${ratio(p.playing, p.bare)} x`);
    }
    return { ...report("program", runs), idle, pairs };
  } finally {
    await app.close();
  }
}

const ratio = (a, b) => (a / b).toFixed(2);

async function main() {
  const folder = mkdtempSync(join(tmpdir(), "vantor-bench-outputs-"));
  const display = await startDisplay({ monitors: 3 });
  let server, aside;
  try {
    console.log(`machine: ${cpus().length} cores, ${loadNote()}`);
    const clip = makeClip(join(folder, "clip.mp4"));
    if (IDLE_ONLY) {
      const { idle } = await programRuns(display.display, clip);
      console.log(`idle with outputs open: ${idle.toFixed(1)} % of one core (goal <= 5): ${verdict(idle <= 5)}`);
      return;
    }
    server = await rangeServer(clip);
    const url = `http://127.0.0.1:${server.port}/clip.mp4`;
    const preloaded = await referenceRuns(display.display, url, "preloaded");
    const onKey = await referenceRuns(display.display, url, "src");
    const chained = await referenceAlone(display.display, url, { chain: true });
    console.log(`\nreference (preloaded, a Web Audio chain on each page) CPU: playing ${chained.toFixed(1)} % of one core`);
    aside = await startDisplay({ monitors: 3 });
    const ours = await programRuns(display.display, clip, url, aside.display);
    const byRatio = [...ours.pairs].sort((a, b) => a.playing / a.bare - b.playing / b.bare);
    const middle = byRatio[Math.floor(byRatio.length / 2)];
    const ref = preloaded.first.out1.p50;
    console.log(`\n== goals (${loadNote()} now)`);
    for (const n of ["out1", "out2", "live"]) {
      const worst = Math.max(ours.first[n].p50, ours.firstOfRun[n]);
      console.log(`first frame ${n}: p50 ${ratio(ours.first[n].p50, ref)} x, first GO ${ratio(ours.firstOfRun[n], ref)} x the loaded reference (${ref.toFixed(0)} ms; src on the key ${onKey.first.out1.p50.toFixed(0)} ms); goal <= 1.20: ${verdict(worst / ref <= 1.2)}`);
    }
    for (const [what, s] of [["GO", ours.apartGo], ["a seek", ours.apartSeek], ["pause/resume", ours.apartResume]]) {
      console.log(`outputs apart after ${what}: p95 ${s.p95.toFixed(0)} ms (goal <= 40), max ${s.max.toFixed(0)} ms (goal <= 80): ${verdict(s.p95 <= 40 && s.max <= 80)}`);
    }
    console.log(`LIVE off the outputs: p95 ${ours.live.p95.toFixed(0)} ms (goal <= one frame, ${FRAME_MS} ms): ${verdict(ours.live.p95 <= FRAME_MS)}`);
    console.log(`idle with outputs open: ${ours.idle.toFixed(1)} % of one core (goal <= 5): ${verdict(ours.idle <= 5)}`);
    console.log(`playing: median of ${ours.pairs.length} pairs ${ratio(middle.playing, middle.bare)} x the bare page (${middle.playing.toFixed(0)} % against ${middle.bare.toFixed(0)} %; pairs ${ours.pairs.map((p) => ratio(p.playing, p.bare)).join(", ")}) (goal <= 1.20): ${verdict(middle.playing / middle.bare <= 1.2)}`);
    console.log(`  (in the ${PREROLL_LOAD_MS / 1000} s after GO, while the next cue prerolls: ${middle.prerolling.toFixed(0)} %, ${ratio(middle.prerolling, middle.bare)} x)`);
    console.log(`  (the bare page with a Web Audio chain on each page: ${chained.toFixed(0)} %, ${ratio(chained, preloaded.playing)} x the bare page before it)`);
  } finally {
    server?.stop();
    aside?.stop();
    display.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
