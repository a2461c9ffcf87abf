// Closing the operator window: the page holds the close while there are unsaved changes, and a
// clean close ends the program with its recovery state cleared.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDisplay } from "./lib/display.mjs";
import { sleep, startProgram } from "./lib/program.mjs";
import { makeVideo, mediaDir } from "./lib/media.mjs";

let display, dataHome;
before(async () => {
  display = await startDisplay();
  dataHome = mkdtempSync(join(tmpdir(), "vantor-e2e-data-"));
});
after(() => {
  display?.stop();
  rmSync(dataHome, { recursive: true, force: true });
});

test("a close with unsaved changes is held for the operator; Don't save ends the program and clears the recovery file", async () => {
  const clip = makeVideo(join(mediaDir(), "clip.mp4"), { seconds: 1 });
  const app = await startProgram({ display: display.display, dialogs: [[clip]], dataHome });
  try {
    await app.waitFor(() => !!document.querySelector(".header"));
    await app.click(".btn-group[data-label=media] .output-btn");
    await app.waitFor(() => document.querySelectorAll(".playlist-item").length === 1);
    const recovery = join(dataHome, "com.zururezur.vantor", "recovery.vantor.json");
    const deadline = Date.now() + 5000;
    while (!existsSync(recovery) && Date.now() < deadline) await sleep(100);
    assert.ok(existsSync(recovery), "the autosave wrote the recovery file");

    // The window manager's close button asks the page first, as this does.
    await app.execute(() => void window.__VANTOR__.windows.close("main"));
    const text = await app.waitFor(() => document.querySelector(".dialog-box p")?.textContent);
    assert.equal(text, "You have unsaved changes that will be lost.");
    assert.deepEqual(await app.execute(() => window.__VANTOR__.label), "main");

    const buttons = await app.execute(() =>
      [...document.querySelectorAll(".dialog-box button")].map((b) => b.textContent),
    );
    assert.deepEqual(buttons, ["Save", "Don't save", "Cancel"]);
    await app
      .execute(() => [...document.querySelectorAll(".dialog-box button")].find((b) => b.textContent === "Don't save").click())
      .catch(() => {});
    const gone = Date.now() + 10000;
    while (existsSync(recovery) && Date.now() < gone) await sleep(100);
    assert.equal(existsSync(recovery), false, "a clean close removes the recovery file");
    // The operator window is gone and the program with it: the session has no page left.
    let ended = false;
    for (const until = Date.now() + 10000; !ended && Date.now() < until; await sleep(200)) {
      ended = await app.execute(() => 1).then(() => false, () => true);
    }
    assert.ok(ended, "the program ended");
  } finally {
    await app.close();
  }
});
