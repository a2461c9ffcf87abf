// A page's media element plays a large file from the loopback media server: the whole open range
// streams, a seek far into the file reopens it there, and playback reaches its end.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { statSync, rmSync } from "node:fs";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { startProgram } from "./lib/program.mjs";
import { makeVideo, mediaDir } from "./lib/media.mjs";

let display, app, dir, path;
before(async () => {
  dir = mediaDir();
  // About 50 MB in 34 s: noise keeps the encoder at its bit rate. The index stays at the end of
  // the file (no faststart), so the element must also read the file's tail.
  path = makeVideo(join(dir, "large clip.mp4"), {
    seconds: 34,
    size: "640x360",
    extra: ["-vf", "noise=alls=40:allf=t", "-b:v", "11500k", "-maxrate", "11500k", "-bufsize", "23M"],
  });
  display = await startDisplay();
  app = await startProgram({ display: display.display });
});
after(async () => {
  await app?.close();
  display?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("a 50 MB H.264/AAC mp4 plays from the media URL, seeks to 30 s and reaches its end", async () => {
  const size = statSync(path).size;
  assert.ok(size > 48e6, `generated ${size} bytes`);

  const loaded = await app.executeAsync(async (p) => {
    const s = window.__VANTOR__;
    await s.invoke("allow_asset_path", { path: p });
    const port = await s.invoke("get_media_server_port");
    const video = document.createElement("video");
    video.setAttribute("crossorigin", "anonymous");
    video.muted = true;
    document.body.appendChild(video);
    window.__e2eVideo = video;
    const failed = new Promise((_, reject) =>
      video.addEventListener("error", () => reject(new Error(`media error ${video.error?.code}`))));
    const event = (name) => Promise.race([failed, new Promise((r) => video.addEventListener(name, r, { once: true }))]);
    const timeout = (ms, what) => new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms));
    video.src = `http://127.0.0.1:${port}/media?path=${encodeURIComponent(p)}&key=${s.mediaKey}`;
    await Promise.race([event("loadedmetadata"), timeout(15000, "metadata")]);
    const duration = video.duration;
    video.currentTime = 30;
    await Promise.race([event("seeked"), timeout(15000, "seek")]);
    return { duration, at: video.currentTime, url: video.currentSrc };
  }, path);
  assert.ok(Math.abs(loaded.duration - 34) < 0.2, `duration ${loaded.duration}`);
  assert.ok(Math.abs(loaded.at - 30) < 0.5, `seeked to ${loaded.at}`);
  assert.match(loaded.url, /^http:\/\/127\.0\.0\.1:\d+\/media\?path=/);

  const ended = await app.executeAsync(async () => {
    const video = window.__e2eVideo;
    const outcome = new Promise((resolve) => {
      video.addEventListener("ended", () => resolve({ ended: true, at: video.currentTime }), { once: true });
      video.addEventListener("error", () => resolve({ ended: false, error: video.error?.code }), { once: true });
      setTimeout(() => resolve({ ended: false, at: video.currentTime, state: video.readyState }), 20000);
    });
    await video.play();
    const result = await outcome;
    video.remove();
    return result;
  });
  assert.equal(ended.ended, true, JSON.stringify(ended));
  assert.ok(ended.at > 33, `ended at ${ended.at}`);
});

test("a page reads the file's size from a cross-origin range fetch, suffix ranges included; without the key, nothing", async () => {
  const size = statSync(path).size;
  const reads = await app.executeAsync(async (p) => {
    const s = window.__VANTOR__;
    const port = await s.invoke("get_media_server_port");
    const url = `http://127.0.0.1:${port}/media?path=${encodeURIComponent(p)}`;
    const read = async (key, range) => {
      const response = await fetch(key === null ? url : `${url}&key=${key}`, { headers: { Range: range } });
      const body = await response.arrayBuffer();
      return { status: response.status, range: response.headers.get("content-range"), bytes: body.byteLength };
    };
    // A suffix range needs a CORS preflight; the plain one does not.
    return {
      keyLength: s.mediaKey.length,
      reads: [
        await read(s.mediaKey, "bytes=0-1023"),
        await read(s.mediaKey, "bytes=-500"),
        await read(null, "bytes=0-1023"),
        await read("0".repeat(64), "bytes=0-1023"),
      ],
    };
  }, path);
  assert.equal(reads.keyLength, 64);
  assert.deepEqual(reads.reads, [
    { status: 206, range: `bytes 0-1023/${size}`, bytes: 1024 },
    { status: 206, range: `bytes ${size - 500}-${size - 1}/${size}`, bytes: 500 },
    { status: 403, range: null, bytes: 11 },
    { status: 403, range: null, bytes: 11 },
  ]);
});
