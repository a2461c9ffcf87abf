// The single instance and the operator page's microphone permission.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findWindow, startDisplay } from "./lib/display.mjs";
import { startProgram, program, sleep } from "./lib/program.mjs";

let display, app, bus, dataHome;
before(async () => {
  display = await startDisplay();
  // A session bus of our own: the single-instance guard lives on it.
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { encoding: "utf8" });
  bus = {
    address: /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1],
    pid: Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]),
  };
  dataHome = mkdtempSync(join(tmpdir(), "vantor-e2e-data-"));
  app = await startProgram({ display: display.display, dataHome, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
});
after(async () => {
  await app?.close();
  display?.stop();
  if (bus) process.kill(bus.pid, "SIGKILL");
  if (dataHome) rmSync(dataHome, { recursive: true, force: true });
});

test("a second start hands over to the running instance, which raises main", async () => {
  const x = { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" };
  const state = () => execFileSync("xprop", ["-display", display.display, "-name", "Vantor", "_NET_WM_STATE"], x);
  // Minimized through the window manager, as the operator does: WebDriver's minimize leaves no
  // window state behind.
  const window = await findWindow(display.display, "--name", "^Vantor$");
  execFileSync("xdotool", ["windowminimize", "--sync", window], x);
  assert.match(state(), /_NET_WM_STATE_HIDDEN/, "main is minimized before the second start");
  const second = spawnSync(program, ["/some/media/file.mp4"], {
    env: { ...process.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_DATA_HOME: app.dataHome },
    timeout: 20000,
    encoding: "utf8",
  });
  assert.equal(second.status, 0, second.stderr);
  // The second process opened no window of its own: still one view, and main is shown again.
  await sleep(500);
  assert.equal((await app.windowHandles()).length, 1);
  assert.doesNotMatch(state(), /_NET_WM_STATE_HIDDEN/, "main is shown again");
});

test("main gets audio capture without a prompt", async () => {
  // Under WebDriver, WebKit answers capture requests itself, so only the grant is seen here; which
  // requests the shell refuses is covered by the capture-permission unit test.
  const audio = await app.executeAsync(async () =>
    navigator.mediaDevices.getUserMedia({ audio: true }).then(
      (stream) => {
        stream.getTracks().forEach((t) => t.stop());
        return "granted";
      },
      (e) => e.name,
    ),
  );
  assert.equal(audio, "granted");
});

test("stored settings survive a restart of the program", async () => {
  await app.execute(() => localStorage.setItem("vantor.masterVolume", "0.42"));
  // Let the web process write its storage before the program goes.
  await sleep(1500);
  await app.close();
  app = await startProgram({ display: display.display, dataHome, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  assert.equal(await app.execute(() => localStorage.getItem("vantor.masterVolume")), "0.42");
});
