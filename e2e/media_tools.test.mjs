// The media commands as the operator page meets them: a probe, and a conversion whose copy plays.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { startProgram } from "./lib/program.mjs";
import { makeVideo, mediaDir } from "./lib/media.mjs";

let display, app, dir;
before(async () => {
  dir = mediaDir();
  display = await startDisplay();
  app = await startProgram({ display: display.display });
});
after(async () => {
  await app?.close();
  display?.stop();
});

test("native_open answers the duration of a generated file", async () => {
  const path = makeVideo(join(dir, "clip one.mp4"), { seconds: 3 });
  // Key order is read in the page: WebDriver's own transport does not keep it.
  const info = await app.executeAsync(async (p) => {
    const answer = await window.__VANTOR__.invoke("native_open", { path: p });
    return { ...answer, keys: Object.keys(answer) };
  }, path);
  assert.deepEqual(info.keys, ["duration", "width", "height", "fps", "video_codec", "audio_codec", "has_video", "has_audio"]);
  assert.equal(info.duration, 3);
  assert.equal(info.video_codec, "h264");
  const refused = await app.executeAsync(async () =>
    window.__VANTOR__.invoke("native_open", { path: "concat:/a|/b" }).then(() => "resolved", (e) => e));
  assert.equal(refused, "Path must be absolute");
});

test("a converted VP9/Opus file reports its progress and plays in a video element", async () => {
  const input = join(dir, "clip.webm");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4",
    "-f", "lavfi", "-i", "sine=duration=4", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
    "-c:a", "libopus", "-shortest", input], { stdio: "ignore", timeout: 60000 });

  const outcome = await app.executeAsync(async (inputPath) => {
    const s = window.__VANTOR__;
    const percents = [];
    const unlisten = await s.listen("transcode-progress", (p) => { if (p.item_id === "cue-e2e") percents.push(p.percent); });
    const copy = await s.invoke("transcode_media", { inputPath, itemId: "cue-e2e" });
    const cached = await s.invoke("get_cached_transcode", { inputPath });
    await new Promise((r) => setTimeout(r, 200));
    unlisten();

    await s.invoke("allow_asset_path", { path: copy });
    const port = await s.invoke("get_media_server_port");
    const video = document.createElement("video");
    video.crossOrigin = "anonymous";
    video.muted = true;
    document.body.appendChild(video);
    const played = new Promise((resolve) => {
      video.addEventListener("error", () => resolve(`error ${video.error?.code}`));
      video.addEventListener("timeupdate", () => { if (video.currentTime > 0.5) resolve("playing"); });
    });
    video.src = `http://127.0.0.1:${port}/media?path=${encodeURIComponent(copy)}&key=${s.mediaKey}`;
    video.play().catch(() => {});
    const playback = await Promise.race([played, new Promise((r) => setTimeout(() => r("timed out"), 15000))]);
    const size = [video.videoWidth, video.videoHeight];
    video.remove();
    return { copy, cached, percents, playback, size };
  }, input);

  assert.match(outcome.copy, /\/transcoded\/[0-9a-f]{64}\.mp4$/);
  assert.equal(outcome.cached, outcome.copy);
  assert.equal(outcome.percents[0], 0);
  assert.equal(outcome.percents.at(-1), 100);
  for (const p of outcome.percents.slice(1, -1)) assert.ok(p > 0 && p <= 99, `percent ${p}`);
  assert.equal(outcome.playback, "playing");
  assert.deepEqual(outcome.size, [320, 240]);
});
