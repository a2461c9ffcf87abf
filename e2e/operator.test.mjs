// The operator window end to end: import, save and open, recovery after a kill, missing files,
// the layout and the keyboard, on the real program with scripted dialogs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, symlinkSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { Keys, sleep, startProgram } from "./lib/program.mjs";
import { makeAudio, makeVideo, mediaDir } from "./lib/media.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

const rowNames = () => [...document.querySelectorAll(".playlist-item .item-name")].map((e) => e.textContent);
const rowCount = (n) => document.querySelectorAll(".playlist-item").length === n;

/** Starts the program, clicks IMPORT (the first scripted dialog answers with `files`) and waits for the rows. */
async function withImported(files, { dialogs = [], dataHome } = {}) {
  const app = await startProgram({ display: display.display, dialogs: [files, ...dialogs], dataHome });
  await app.waitFor(() => !!document.querySelector(".header"));
  await app.click(".btn-group[data-label=media] .output-btn");
  await app.waitFor(rowCount, { args: [files.length] });
  return app;
}

test("IMPORT of two generated files shows both cues with their durations", async () => {
  const dir = mediaDir();
  const files = [makeVideo(join(dir, "clip.mp4"), { seconds: 2 }), makeAudio(join(dir, "tone.wav"), { seconds: 3 })];
  const app = await withImported(files);
  try {
    assert.deepEqual(await app.execute(rowNames), ["clip.mp4", "tone.wav"]);
    const durations = await app.waitFor(
      () => {
        const d = [...document.querySelectorAll(".item-duration")].map((e) => e.textContent);
        return d.every((t) => /^0:0\d:\d\d$/.test(t)) ? d : null;
      },
      { timeoutMs: 15000 },
    );
    assert.match(durations[0], /^0:02:/);
    assert.match(durations[1], /^0:03:/);
    assert.match(await app.execute(() => document.querySelector(".video-count").textContent), /^2 items • 0:05:/);
  } finally {
    await app.close();
  }
});

test("SAVE then OPEN gives the same playlist", async () => {
  const dir = mediaDir();
  const files = [makeVideo(join(dir, "a.mp4"), { seconds: 1 }), makeVideo(join(dir, "b.mp4"), { seconds: 1 })];
  const project = join(dir, "show.vantor");
  const app = await withImported(files, { dialogs: [project, [project]] });
  try {
    await app.click(".btn-group[data-label=project] .output-btn[title^='Save']");
    await app.waitFor(() => !document.querySelector("h1").textContent.includes("•"));
    assert.ok(existsSync(project));
    const saved = JSON.parse(readFileSync(project, "utf8"));
    assert.deepEqual(saved.playlist.map((c) => c.path), files);
    await app.click(".btn-group[data-label=project] .output-btn[title^='Open']");
    await app.waitFor(() => !document.querySelector(".playlist-loading-overlay"));
    await app.waitFor(rowCount, { args: [2] });
    assert.deepEqual(await app.execute(rowNames), ["a.mp4", "b.mp4"]);
  } finally {
    await app.close();
  }
});

test("after the program is killed, the recovery offer restores the playlist", async () => {
  const dir = mediaDir();
  const files = [makeVideo(join(dir, "one.mp4"), { seconds: 1 }), makeVideo(join(dir, "two.mp4"), { seconds: 1 })];
  const first = await withImported(files);
  const dataHome = first.dataHome;
  // The autosave stores the playlist 2 s after its last change: wait for the stored state.
  const recovery = join(dataHome, "com.zururezur.vantor", "recovery.vantor.json");
  for (const until = Date.now() + 10000; Date.now() < until; await sleep(100)) {
    if (existsSync(recovery) && JSON.parse(readFileSync(recovery, "utf8")).playlist?.length === 2) break;
  }
  process.kill(-first.driver.pid, "SIGKILL");
  await sleep(300);
  const second = await startProgram({ display: display.display, dataHome });
  try {
    const message = await second.waitFor(() => document.querySelector(".dialog-box p")?.textContent);
    assert.match(message, /Restore the last session \(2 cues\)\?$/);
    await second.click(".dialog-btn-primary");
    await second.waitFor(rowCount, { args: [2] });
    assert.deepEqual(await second.execute(rowNames), ["one.mp4", "two.mp4"]);
  } finally {
    await second.close();
  }
});

test("a file deleted on disk is marked missing within 3 s", async () => {
  const dir = mediaDir();
  const files = [makeVideo(join(dir, "keep.mp4"), { seconds: 1 }), makeVideo(join(dir, "gone.mp4"), { seconds: 1 })];
  const app = await withImported(files);
  try {
    unlinkSync(files[1]);
    const started = Date.now();
    await app.waitFor(() => document.querySelectorAll(".playlist-item")[1].classList.contains("missing"), { timeoutMs: 3500 });
    assert.ok(Date.now() - started <= 3500);
    assert.equal(await app.execute(() => document.querySelectorAll(".playlist-item")[0].classList.contains("missing")), false);
  } finally {
    await app.close();
  }
});

test("with three cues the window holds its layout", async () => {
  const dir = mediaDir();
  const files = ["x.mp4", "y.mp4", "z.mp4"].map((n) => makeVideo(join(dir, n), { seconds: 1 }));
  const app = await withImported(files);
  try {
    const boxes = await app.execute(() => {
      const box = (css) => {
        const r = document.querySelector(css).getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
      };
      return {
        win: { width: innerWidth, height: innerHeight, scrolls: document.scrollingElement.scrollHeight > innerHeight },
        header: box(".header"),
        main: box(".main"),
        playlist: box(".playlist"),
        mixer: box(".mixer"),
        preview: box(".preview"),
        previewPane: box(".preview-section-preview"),
        transport: box(".transport-bar"),
        timeline: box(".timeline-bar"),
        bottom: box(".bottom-bar"),
        footer: box(".footer"),
      };
    });
    await app.screenshot("operator-layout");
    const near = (a, b, tolerance = 2) => Math.abs(a - b) <= tolerance;
    assert.equal(boxes.win.scrolls, false);
    assert.ok(near(boxes.header.top, 0));
    assert.ok(near(boxes.main.top, boxes.header.bottom));
    assert.ok(near(boxes.playlist.left, 0));
    assert.ok(near(boxes.mixer.left, boxes.playlist.right) && near(boxes.mixer.width, 48));
    assert.ok(near(boxes.preview.left, boxes.mixer.right) && near(boxes.preview.right, boxes.win.width));
    assert.ok(near(boxes.playlist.width, Math.max(320, boxes.main.width * 0.6), 3));
    assert.ok(near(boxes.previewPane.height, boxes.preview.height / 2, 3));
    assert.ok(near(boxes.bottom.top, boxes.main.bottom));
    assert.ok(boxes.transport.bottom <= boxes.timeline.top + 1);
    assert.ok(near(boxes.footer.top, boxes.bottom.bottom) && near(boxes.footer.bottom, boxes.win.height));
  } finally {
    await app.close();
  }
});

test("arrow keys move the selection and Delete removes after its confirmation", async () => {
  const dir = mediaDir();
  const files = ["k1.mp4", "k2.mp4", "k3.mp4"].map((n) => makeVideo(join(dir, n), { seconds: 1 }));
  const app = await withImported(files);
  const selected = () => [...document.querySelectorAll(".playlist-item")].findIndex((r) => r.classList.contains("selected"));
  try {
    await app.execute(() => document.querySelector(".app").focus());
    assert.equal(await app.execute(selected), 0);
    await app.keys(Keys.ArrowDown, Keys.ArrowDown, Keys.ArrowDown);
    assert.equal(await app.execute(selected), 2);
    await app.keys(Keys.ArrowUp);
    assert.equal(await app.execute(selected), 1);
    await app.keys(Keys.Delete);
    const message = await app.waitFor(() => document.querySelector(".dialog-box p")?.textContent);
    assert.equal(message, 'Remove "k2.mp4" from playlist?');
    await app.keys(Keys.Enter);
    await app.waitFor(rowCount, { args: [2] });
    assert.deepEqual(await app.execute(rowNames), ["k1.mp4", "k3.mp4"]);
    // Enter acted once: the dialog took it, GO did not also move the selection.
    assert.equal(await app.execute(selected), 1);
    assert.equal(await app.execute(() => !!document.querySelector(".dialog-overlay")), false);
  } finally {
    await app.close();
  }
});

test("a long list draws what is on screen, each row in its place, and keeps the selection in view", async () => {
  const dir = mediaDir();
  const clip = makeVideo(join(dir, "long.mp4"), { seconds: 1 });
  const count = 300;
  const playlist = Array.from({ length: count }, (_, i) => {
    const path = join(dir, `long-${i}.mp4`);
    symlinkSync(clip, path);
    return { name: `Cue ${i + 1}`, path, duration: 1 };
  });
  const project = join(dir, "long.vantor");
  writeFileSync(project, JSON.stringify({ version: 1, playlist }));
  const app = await startProgram({ display: display.display, dialogs: [[project]] });
  const view = () => {
    const list = document.querySelector(".playlist").getBoundingClientRect();
    const rows = [...document.querySelectorAll(".playlist-item")].map((r) => ({ i: Number(r.dataset.index), box: r.getBoundingClientRect() }));
    const selected = document.querySelector(".playlist-item.selected");
    const box = selected?.getBoundingClientRect();
    return {
      drawn: rows.length,
      steps: rows.slice(1).map((r, k) => Math.round((r.box.top - rows[k].box.top) / (r.i - rows[k].i) - rows[k].box.height)),
      selected: Number(selected?.dataset.index),
      selectedInView: !!box && box.top >= list.top - 1 && box.bottom <= list.bottom + 1,
    };
  };
  try {
    await app.waitFor(() => !!document.querySelector(".header"));
    await app.click('button[title="Open project or import media files"]');
    await app.waitFor((n) => document.querySelector(".video-count")?.textContent.startsWith(`${n} items`), { args: [count] });
    await app.execute(() => document.querySelector(".app").focus());
    const top = await app.execute(view);
    assert.ok(top.drawn > 5 && top.drawn < 80, `${top.drawn} rows drawn`);
    // Rows follow one another without gaps or overlaps.
    assert.ok(top.steps.every((gap) => gap === 0), JSON.stringify(top.steps));
    await app.keys(...Array(60).fill(Keys.ArrowDown));
    await app.waitFor(() => document.querySelector(".playlist-item.selected")?.dataset.index === "60");
    const down = await app.execute(view);
    assert.ok(down.selectedInView);
    assert.ok(down.drawn < 80 && down.steps.every((gap) => gap === 0), JSON.stringify(down));
  } finally {
    await app.close();
  }
});

/** A real mouse click at a point of the viewport, through the WebDriver pointer actions. */
async function clickAt(app, x, y) {
  const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" } };
  const actions = [
    { type: "pointerMove", origin: "viewport", x: Math.round(x), y: Math.round(y), duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  await app.request("POST", "/actions", { actions: [{ ...pointer, actions }] });
  await app.request("DELETE", "/actions");
}

/** The viewport centres of the elements that match `css`. */
const centres = (css) =>
  [...document.querySelectorAll(css)].map((e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });

test("the fade popup lies above the rows: a click at the centre of each of its buttons lands in it", async () => {
  const dir = mediaDir();
  const files = ["p1.mp4", "p2.mp4", "p3.mp4"].map((n) => makeVideo(join(dir, n), { seconds: 1 }));
  const app = await withImported(files);
  try {
    await app.click(".playlist-item[data-index='0'] .fade-track-btn");
    await app.waitFor(() => document.querySelector(".fade-transitions-popup")?.style.visibility === "visible");
    // What lies under the centre of each button: "in" for the popup itself, else what covers it.
    const hits = await app.execute(() => {
      const popup = document.querySelector(".fade-transitions-popup");
      return [...popup.querySelectorAll(".fade-menu-btn")].map((b) => {
        const r = b.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return popup.contains(hit) ? "in" : `${hit?.className ?? "nothing"} at ${Math.round(r.left)},${Math.round(r.top)}`;
      });
    });
    assert.deepEqual(hits, ["in", "in", "in", "in", "in", "in"]);
    const [fadeInMinus] = await app.execute(centres, ".fade-transitions-popup .fade-menu-btn");
    await app.execute(() => (document.querySelector(".fade-transitions-popup input").value = "1.5"));
    await clickAt(app, fadeInMinus.x, fadeInMinus.y);
    await clickAt(app, fadeInMinus.x, fadeInMinus.y);
    // Nothing under the popup heard the clicks: no link, no dirty mark, the popup still open.
    assert.equal(await app.execute(() => document.querySelectorAll(".link-btn.linked").length), 0);
    assert.equal(await app.execute(() => !!document.querySelector(".fade-transitions-popup")), true);
    assert.equal(await app.execute(() => document.activeElement?.classList.contains("fade-menu-btn") ?? false), false);
  } finally {
    await app.close();
  }
});

test("the TOOLS menu lies inside the window", async () => {
  const app = await startProgram({ display: display.display, dialogs: [] });
  try {
    await app.waitFor(() => !!document.querySelector(".header"));
    await app.click(".tools-dropdown .output-btn");
    const box = await app.waitFor(() => {
      const r = document.querySelector(".tools-dropdown-menu")?.getBoundingClientRect();
      return r ? { left: r.left, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight } : null;
    });
    assert.ok(box.left >= 0 && box.right <= box.width, JSON.stringify(box));
    assert.ok(box.bottom <= box.height, JSON.stringify(box));
  } finally {
    await app.close();
  }
});

test("after a click on the speed menu's slider and buttons the show's keys still work", async () => {
  const dir = mediaDir();
  const app = await withImported([makeAudio(join(dir, "keys.wav"), { seconds: 20 })]);
  const livePaused = () => document.querySelector("video.video-player")?.paused;
  try {
    await app.execute(() => document.querySelector(".app").focus());
    await app.keys(Keys.Enter);
    await app.waitFor(() => document.querySelector("video.video-player")?.paused === false, { timeoutMs: 8000 });
    await app.click(".speed-btn");
    const [minus, plus] = await app.execute(centres, ".speed-step-btn");
    await clickAt(app, plus.x, plus.y);
    const [slider] = await app.execute(centres, ".speed-slider");
    await clickAt(app, slider.x, slider.y);
    const focused = await app.execute(() => document.activeElement?.className ?? "");
    assert.ok(!/speed/.test(focused), `focus stayed on ${focused}`);
    const rate = await app.execute(() => document.querySelector(".speed-display").textContent);
    await app.keys(Keys.ArrowRight);
    assert.equal(await app.execute(() => document.querySelector(".speed-display").textContent), rate);
    await app.keys(Keys.Space);
    await app.waitFor(livePaused);
    await clickAt(app, minus.x, minus.y);
    await app.keys(Keys.Space);
    await app.waitFor(() => document.querySelector("video.video-player")?.paused === false);
  } finally {
    await app.close();
  }
});

test("the window's emoji glyphs are drawn by an installed font, not as empty boxes", async () => {
  const app = await startProgram({ display: display.display, dialogs: [] });
  try {
    await app.waitFor(() => !!document.querySelector(".header"));
    const blank = await app.execute(() => {
      const draw = (text) => {
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 48;
        const g = canvas.getContext("2d");
        g.font = "32px sans-serif";
        g.fillStyle = "#000";
        g.fillText(text, 4, 38);
        return Array.from(g.getImageData(0, 0, 48, 48).data).join(",");
      };
      // A code point no font has draws the empty box the operator would see.
      const box = draw("\uE000");
      const nothing = draw("");
      return ["🔗", "⛓️‍💥", "✏️", "🕐", "🗑️", "🎬", "⏳"].filter((glyph) => [box, nothing].includes(draw(glyph)));
    });
    assert.deepEqual(blank, []);
  } finally {
    await app.close();
  }
});
