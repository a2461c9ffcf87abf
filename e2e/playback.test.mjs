// Playback end to end: GO through the audio chain (the mixer's meter reads the chain's analyser),
// pause and resume, a fade-in, fade to black, a linked cue, loop "single", and the shown time and
// the end of a cue following the sound rather than the element's clock (WebKitGTK runs an element
// fed into Web Audio about 1 s ahead of its sound). WebKit's fake audio sink keeps time here.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { Keys, sleep, startProgram } from "./lib/program.mjs";
import { makeAudio, mediaDir } from "./lib/media.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** A wav of `seconds` that is silent until `toneAt`, then a tone. */
function makeDelayedTone(path, { seconds, toneAt }) {
  execFileSync(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "lavfi", "-i", `aevalsrc='if(gte(t,${toneAt}),0.5*sin(2*PI*440*t),0)':d=${seconds}:s=48000`, path],
    { stdio: "ignore", timeout: 60000 },
  );
  return path;
}

/** Starts the program and OPENs a project of `cues` ({path, ...fields}); waits for the rows. */
async function withProject(cues) {
  const dir = mediaDir();
  const project = join(dir, "show.vantor");
  const playlist = cues.map((c) => ({
    name: c.path.split("/").pop(),
    linked: false,
    duration: null,
    fadeIn: 0,
    fadeOut: 0,
    trimStart: 0,
    trimEnd: null,
    notes: "",
    gainDb: 0,
    markers: [],
    ...c,
  }));
  writeFileSync(project, JSON.stringify({ version: 1, playlist }));
  const app = await startProgram({ display: display.display, dialogs: [[project]] });
  await app.waitFor(() => !!document.querySelector(".header"));
  await app.click(".btn-group[data-label=project] .output-btn[title^='Open']");
  await app.waitFor((n) => document.querySelectorAll(".playlist-item").length === n, { args: [cues.length] });
  return app;
}

const litLeds = () => document.querySelectorAll(".level-led.on").length;
const playingRow = () => {
  const row = document.querySelector(".playlist-item.playing");
  return row ? Number(row.dataset.index) : -1;
};
const live = () => document.querySelector("video.video-player");

test("GO plays the cue through the audio chain; Space pauses and resumes", async () => {
  const app = await withProject([{ path: makeAudio(join(mediaDir(), "tone.wav"), { seconds: 8 }) }]);
  try {
    await app.keys(Keys.Enter);
    await app.waitFor(() => !!document.querySelector(".playlist-item.playing"));
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length > 20, { timeoutMs: 8000 });
    assert.equal(await app.execute(() => document.querySelector("video.video-player").paused), false);

    await app.keys(Keys.Space);
    await app.waitFor(() => document.querySelector("video.video-player").paused);
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length < 5, { timeoutMs: 6000 });

    await app.keys(Keys.Space);
    await app.waitFor(() => !document.querySelector("video.video-player").paused);
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length > 20, { timeoutMs: 6000 });
  } finally {
    await app.close();
  }
});

test("the shown time and the end of a cue follow the sound (offset measured)", async () => {
  const path = makeDelayedTone(join(mediaDir(), "late.wav"), { seconds: 4.5, toneAt: 2 });
  const app = await withProject([{ path }]);
  try {
    await app.keys(Keys.Enter);
    // In the page: the moment the meter first sees the tone, the element's own time, the shown
    // time, and how long the cue then lasts until it ends.
    const m = await app.executeAsync(
      () =>
        new Promise((resolve, reject) => {
          const lit = () => document.querySelectorAll(".level-led.on").length;
          const shown = () => {
            const [m, s, c] = document.querySelector(".timecode").textContent.trim().split(":").map(Number);
            return m * 60 + s + c / 100;
          };
          const started = performance.now();
          let onset = null;
          const poll = () => {
            const now = performance.now();
            if (now - started > 15000) return reject(new Error(`no end: ${JSON.stringify(onset)}`));
            if (!onset && lit() > 10) {
              onset = { at: now, element: document.querySelector("video.video-player").currentTime, shown: shown() };
            }
            if (onset && !document.querySelector(".playlist-item.playing")) {
              return resolve({ ...onset, endAfter: (now - onset.at) / 1000 });
            }
            setTimeout(poll, 10);
          };
          poll();
        }),
    );
    const offset = m.element - 2;
    console.log(`element time ahead of the sound by ${offset.toFixed(3)} s; shown ${m.shown.toFixed(2)} s at the tone's onset (2.00 s); cue ended ${m.endAfter.toFixed(2)} s after it (2.50 s of sound)`);
    // The meter samples every 150 ms: the shown time lies within that of the onset.
    assert.ok(m.shown >= 1.85 && m.shown <= 2.3, `shown ${m.shown}`);
    assert.ok(m.endAfter >= 2.2 && m.endAfter <= 3.0, `ended ${m.endAfter} s after the onset`);
  } finally {
    await app.close();
  }
});

test("a fade-in ramps the level up from black", async () => {
  const app = await withProject([{ path: makeAudio(join(mediaDir(), "tone.wav"), { seconds: 8 }), fadeIn: 2 }]);
  try {
    await app.keys(Keys.Enter);
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length > 0, { timeoutMs: 8000 });
    const early = await app.execute(() => ({
      lit: document.querySelectorAll(".level-led.on").length,
      black: Number(getComputedStyle(document.querySelector(".fade-overlay")).opacity),
    }));
    await sleep(2500);
    const late = await app.execute(() => ({
      lit: document.querySelectorAll(".level-led.on").length,
      black: Number(getComputedStyle(document.querySelector(".fade-overlay")).opacity),
    }));
    assert.ok(early.black > 0.3, `black layer at first ${early.black}`);
    assert.ok(late.black < 0.05, `black layer after the fade-in ${late.black}`);
    assert.ok(late.lit > early.lit + 5, `LEDs ${early.lit} -> ${late.lit}`);
  } finally {
    await app.close();
  }
});

test("fade to black (B) ends the cue", async () => {
  const app = await withProject([{ path: makeAudio(join(mediaDir(), "tone.wav"), { seconds: 20 }) }]);
  try {
    await app.keys(Keys.Enter);
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length > 20, { timeoutMs: 8000 });
    await app.keys("b");
    const t0 = Date.now();
    await app.waitFor(() => !document.querySelector(".playlist-item.playing"), { timeoutMs: 5000 });
    const took = Date.now() - t0;
    assert.ok(took >= 800, `ended after ${took} ms of a 1 s fade`);
    assert.equal(await app.execute(() => !!document.querySelector("video.video-player")), false);
  } finally {
    await app.close();
  }
});

test("a linked cue starts the next one", async () => {
  const dir = mediaDir();
  const app = await withProject([
    { path: makeAudio(join(dir, "a.wav"), { seconds: 1 }), linked: true },
    { path: makeAudio(join(dir, "b.wav"), { seconds: 6, frequency: 660 }) },
  ]);
  try {
    await app.keys(Keys.Enter);
    await app.waitFor(() => document.querySelector(".playlist-item.playing")?.dataset.index === "0", { timeoutMs: 5000 });
    await app.waitFor(() => document.querySelector(".playlist-item.playing")?.dataset.index === "1", { timeoutMs: 8000 });
    await app.waitFor(() => document.querySelectorAll(".level-led.on").length > 20, { timeoutMs: 6000 });
  } finally {
    await app.close();
  }
});

test("loop single restarts the cue at its trim start", async () => {
  const app = await withProject([{ path: makeAudio(join(mediaDir(), "tone.wav"), { seconds: 6 }), trimStart: 1, trimEnd: 2.5 }]);
  try {
    await app.click(".loop-btn");
    await app.execute(() => [...document.querySelectorAll(".loop-item")].find((e) => e.textContent === "Loop media").click());
    await app.keys(Keys.Enter);
    await app.waitFor(() => !!document.querySelector(".playlist-item.playing"), { timeoutMs: 5000 });
    const times = await app.executeAsync(
      () =>
        new Promise((resolve) => {
          const seen = [];
          const started = performance.now();
          const poll = () => {
            const [m, s, c] = document.querySelector(".timecode").textContent.trim().split(":").map(Number);
            seen.push(m * 60 + s + c / 100);
            if (performance.now() - started > 5000) return resolve(seen);
            setTimeout(poll, 40);
          };
          poll();
        }),
    );
    const drops = times.filter((t, i) => i > 0 && times[i - 1] >= 2.2 && t <= 1.5);
    assert.ok(drops.length >= 1, `no restart seen in ${times.join(" ")}`);
    // Until the first load has played, the time shown is still the stopped 0 (a busy machine
    // loads slowly); from then on it stays within the trims, up to a late frame past the end.
    const played = times.slice(times.findIndex((t) => t > 0));
    assert.ok(Math.min(...played) >= 0.95, `never before the trim start: ${times.join(" ")}`);
    assert.ok(Math.max(...times) <= 2.7, `never past the trim end: ${times.join(" ")}`);
    assert.equal(await app.execute(playingRow), 0);
  } finally {
    await app.close();
  }
});

test("Space while the end of a cue is held for its sound does not play the file again from 0", async () => {
  const app = await withProject([{ path: makeAudio(join(mediaDir(), "held.wav"), { seconds: 4 }), trimStart: 2 }]);
  try {
    await app.keys(Keys.Enter);
    // The element reports its end about a second before its last sound is heard: the held end.
    await app.waitFor(() => document.querySelector("video.video-player")?.ended && !!document.querySelector(".playlist-item.playing"), {
      timeoutMs: 8000,
      intervalMs: 20,
    });
    await app.execute(() => {
      window.__replays = 0;
      document.querySelector("video.video-player").addEventListener("play", () => window.__replays++);
    });
    await app.keys(Keys.Space);
    await app.waitFor(() => !document.querySelector(".playlist-item.playing"), { timeoutMs: 4000 });
    assert.equal(await app.execute(() => window.__replays), 0);
  } finally {
    await app.close();
  }
});
