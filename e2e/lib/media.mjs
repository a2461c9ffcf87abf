// Media files for end-to-end runs, generated with ffmpeg's lavfi sources (nothing is committed).
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function mediaDir() {
  return mkdtempSync(join(tmpdir(), "vantor-media-"));
}

/**
 * Writes an H.264/AAC mp4 of `seconds` seconds at `size` (e.g. "640x360") with a 440 Hz tone.
 * Extra ffmpeg output options go in `extra`.
 */
export function makeVideo(path, { seconds = 5, size = "320x180", rate = 25, extra = [] } = {}) {
  execFileSync(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
     "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
     ...extra, path],
    { stdio: "ignore", timeout: 120000 },
  );
  return path;
}

/** Writes a tone as an audio file; the container follows the extension (.wav, .mp3, ...). */
export function makeAudio(path, { seconds = 5, frequency = 440 } = {}) {
  execFileSync(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=${frequency}:sample_rate=48000:duration=${seconds}`, path],
    { stdio: "ignore", timeout: 60000 },
  );
  return path;
}
