// X displays for end-to-end runs: Xvfb with one monitor, or Xorg's dummy driver with several,
// each with openbox (fullscreen and keep-above need a window manager).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freeDisplayNumber() {
  for (let n = 90 + Math.floor(Math.random() * 300); ; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
}

async function waitForDisplay(display, child, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`X server for ${display} ended (${child.exitCode})`);
    try {
      execFileSync("xdpyinfo", ["-display", display], { stdio: "ignore", timeout: 2000 });
      return;
    } catch {
      await sleep(100);
    }
  }
  throw new Error(`display ${display} did not come up`);
}

function kill(child) {
  if (child && child.exitCode === null) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      /* gone */
    }
  }
}

const dummyConfig = (monitors) => `
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
  Option "ConstantDPI" "true"
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${1920 * monitors} 1080
  EndSubSection
EndSection
`;

function spawnServer(display, monitors) {
  if (monitors === 1) {
    return spawn("Xvfb", [display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      detached: true,
      stdio: "ignore",
    });
  }
  const dir = mkdtempSync(join(tmpdir(), "vantor-xorg-"));
  writeFileSync(join(dir, "xorg.conf"), dummyConfig(monitors));
  return spawn(
    "Xorg",
    [display, "-config", join(dir, "xorg.conf"), "-configdir", dir, "-noreset", "-nolisten", "tcp",
     "-logfile", join(dir, "xorg.log")],
    { detached: true, stdio: "ignore" },
  );
}

/**
 * Starts an X display with `monitors` monitors of 1920x1080 side by side, and openbox on it.
 * Returns { display, stop() }.
 */
export async function startDisplay({ monitors = 1 } = {}) {
  // Two files may pick the same free number at once: the server that loses ends at start, and
  // its file tries another number.
  let display, server;
  for (let attempt = 1; ; attempt++) {
    display = `:${freeDisplayNumber()}`;
    server = spawnServer(display, monitors);
    try {
      await waitForDisplay(display, server);
      break;
    } catch (error) {
      kill(server);
      if (server.exitCode === null || attempt === 5) throw error;
    }
  }
  if (monitors > 1) {
    // The driver starts the first output at a smaller mode and the others off.
    const env = { ...process.env, DISPLAY: display };
    execFileSync("xrandr", ["--output", "DUMMY0", "--mode", "1920x1080"], { env, stdio: "ignore" });
    for (let i = 1; i < monitors; i++) {
      execFileSync("xrandr", ["--addmode", `DUMMY${i}`, "1920x1080"], { env, stdio: "ignore" });
      execFileSync("xrandr", ["--output", `DUMMY${i}`, "--mode", "1920x1080", "--right-of", `DUMMY${i - 1}`], {
        env,
        stdio: "ignore",
      });
    }
    // An output counts as connected once its mode is set, but the server's cached state (what GDK
    // reads) says so only after a query that polls the outputs again.
    execFileSync("xrandr", ["--query"], { env, stdio: "ignore" });
  }
  const wm = spawn("openbox", [], { detached: true, stdio: "ignore", env: { ...process.env, DISPLAY: display } });
  await sleep(300);
  return {
    display,
    stop() {
      kill(wm);
      kill(server);
    },
  };
}

/**
 * The first window that `xdotool search` finds on `display` with `args` (e.g. "--name", "^Vantor$"),
 * tried again while windows come and go (a window gone mid-search fails it with BadWindow).
 */
export async function findWindow(display, ...args) {
  const env = { ...process.env, DISPLAY: display };
  let last;
  for (const until = Date.now() + 10000; Date.now() < until; await sleep(200)) {
    try {
      const found = execFileSync("xdotool", ["search", "--onlyvisible", ...args], { env, encoding: "utf8" }).trim();
      if (found) return found.split("\n")[0];
    } catch (error) {
      last = error;
    }
  }
  throw new Error(`no window for ${args.join(" ")}: ${last?.message ?? "none found"}`);
}
