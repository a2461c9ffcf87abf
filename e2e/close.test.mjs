// Closing the operator window: the page holds the close while there are unsaved changes, and a
// clean close ends the program with its recovery state cleared.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findWindow, startDisplay } from "./lib/display.mjs";
import { program, sleep, startProgram } from "./lib/program.mjs";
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

// The web processes of the program, the operator page's among them: with one window open, one.
function webProcesses(app) {
  const out = execFileSync("ps", ["-o", "pid=,ppid=,comm=", "-g", String(app.driver.pid)], { encoding: "utf8" });
  const rows = out.trim().split("\n").map((l) => l.trim().split(/\s+/));
  const program = rows.find((r) => r[2] === "vantor");
  return { program: Number(program[0]), pages: rows.filter((r) => r[1] === program[0] && r[2].startsWith("WebKitWebProc")).map((r) => Number(r[0])) };
}

// The processes once the operator page has been loaded again in a new web process, within `ms`.
async function reloadedPage(app, first, ms) {
  let reloaded;
  for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) {
    reloaded = webProcesses(app);
    if (reloaded.pages.length === 1 && reloaded.pages[0] !== first.pages[0]) break;
  }
  assert.equal(reloaded.pages.length, 1);
  assert.notEqual(reloaded.pages[0], first.pages[0]);
  assert.equal(reloaded.program, first.program);
  return reloaded;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

test("after main's web process is killed the program can be closed and started again", async () => {
  // A session bus of our own: the single-instance guard lives on it.
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { encoding: "utf8" });
  const bus = { address: /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1], pid: Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]) };
  const env = { ...process.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_DATA_HOME: dataHome };
  const app = await startProgram({ display: display.display, dataHome, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  let second;
  try {
    const first = webProcesses(app);
    assert.equal(first.pages.length, 1);
    process.kill(first.pages[0], "SIGKILL");
    // The page is loaded again, in a new web process. (WebDriver's session ends with the old one.)
    const reloaded = await reloadedPage(app, first, 15000);
    // A second start hands over to this instance, which is alive again.
    const handed = spawnSync(program, [], { env, timeout: 20000, encoding: "utf8" });
    assert.equal(handed.status, 0, handed.stderr);

    // Killed again at once: the page stays closed. Nothing can answer for main now...
    process.kill(reloaded.pages[0], "SIGKILL");
    await sleep(1000);
    // ... so a new start runs on its own instead of handing over to this one,
    second = spawn(program, [], { env, stdio: "ignore" });
    await sleep(3000);
    assert.ok(alive(second.pid), "the second start runs a program of its own");
    second.kill("SIGKILL");
    await new Promise((resolve) => (second.exitCode !== null ? resolve() : second.once("exit", resolve)));
    await sleep(500);
    // ... and the window manager's close button ends the program.
    const window = await findWindow(display.display, "--pid", String(reloaded.program), "--name", "^Vantor$");
    execFileSync("xdotool", ["windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"], { env });
    const until = Date.now() + 10000;
    while (alive(reloaded.program) && Date.now() < until) await sleep(100);
    assert.equal(alive(reloaded.program), false, "the program ended");
  } finally {
    if (second && second.exitCode === null) second.kill("SIGKILL");
    await app.close();
    process.kill(bus.pid, "SIGKILL");
  }
});

test("an operator page that stops answering has its process ended and is loaded again; one that stood 4 s is left", async () => {
  const app = await startProgram({ display: display.display, dataHome });
  try {
    const first = webProcesses(app);
    assert.equal(first.pages.length, 1);
    // The page's process stands for 4 s (a machine under load, say) and goes on: it is kept.
    process.kill(first.pages[0], "SIGSTOP");
    await sleep(4000);
    process.kill(first.pages[0], "SIGCONT");
    assert.equal(await app.execute(() => !!document.querySelector(".header")), true);

    // It stands for good, as a hung page does: after 10 s it is ended, and the page is loaded
    // again in a new process.
    process.kill(first.pages[0], "SIGSTOP");
    const stopped = Date.now();
    await reloadedPage(app, first, 20000);
    assert.ok(Date.now() - stopped >= 9000, "not ended before its 10 s");
    assert.match(app.said(), /the page of window `main` has not answered for 10 s; its process is ended/);
    assert.match(app.said(), /the page of window `main` ended \(its process was ended by the program\); loading it again/);
  } finally {
    await app.close();
  }
});
