// X displays for end-to-end runs: Xvfb with one monitor, or Xorg's dummy driver with several,
// each with openbox (fullscreen and keep-above need a window manager).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Waits for the number the server writes on its standard output once it accepts clients
 * (`-displayfd 1`). The server takes the number under its own lock, so two files starting a
 * display at once never share one.
 */
function waitForDisplay(child, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("the X server did not come up")), timeoutMs);
    child.stdout.on("data", (chunk) => {
      text += chunk;
      const line = /^(\d+)\n/.exec(text);
      if (line) {
        clearTimeout(timer);
        resolve(`:${line[1]}`);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the X server ended at start (${code})`));
    });
  });
}

/** Waits until openbox owns the display: xdotool and fullscreen need its _NET_ properties. */
async function waitForWindowManager(display, wm, timeoutMs = 15000) {
  const env = { ...process.env, DISPLAY: display };
  for (const until = Date.now() + timeoutMs; Date.now() < until; await sleep(100)) {
    if (wm.exitCode !== null) throw new Error(`openbox ended at start on ${display} (${wm.exitCode})`);
    try {
      const out = execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"], { env, encoding: "utf8" });
      if (/window id/.test(out) && /_NET_ACTIVE_WINDOW/.test(out)) return;
    } catch {
      /* not yet */
    }
  }
  throw new Error(`openbox did not come up on ${display}`);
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

const modeSize = (mode) => {
  const [width, height] = mode.split("x").map(Number);
  return { width, height };
};
/** The modes a monitor of the dummy driver can take (60 Hz each). */
const MODELINES = {
  "1920x1080": "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync",
  "1280x720": "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync",
};

const dummyConfig = (monitors, mode, { width, height } = modeSize(mode)) => `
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
  Modeline "${mode}" ${MODELINES[mode]}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${width * monitors} ${height}
  EndSubSection
EndSection
`;

function spawnServer(monitors, mode) {
  if (monitors === 1) {
    return spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      detached: true,
      stdio: ["ignore", "pipe", "ignore"],
    });
  }
  const dir = mkdtempSync(join(tmpdir(), "vantor-xorg-"));
  writeFileSync(join(dir, "xorg.conf"), dummyConfig(monitors, mode));
  return spawn(
    "Xorg",
    ["-displayfd", "1", "-config", join(dir, "xorg.conf"), "-configdir", dir, "-noreset", "-nolisten", "tcp",
     "-logfile", join(dir, "xorg.log")],
    { detached: true, stdio: ["ignore", "pipe", "ignore"] },
  );
}

/**
 * Starts an X display with `monitors` monitors side by side, each at `mode` (1920x1080 or
 * 1280x720; one monitor is always 1920x1080), and openbox on it. Returns { display, stop() }.
 */
export async function startDisplay({ monitors = 1, mode = "1920x1080" } = {}) {
  if (!MODELINES[mode]) throw new Error(`no monitor mode ${mode}`);
  const server = spawnServer(monitors, mode);
  let display;
  try {
    display = await waitForDisplay(server);
  } catch (error) {
    kill(server);
    throw error;
  }
  if (monitors > 1) {
    // The driver starts the first output at a smaller mode and the others off.
    const env = { ...process.env, DISPLAY: display };
    execFileSync("xrandr", ["--output", "DUMMY0", "--mode", mode], { env, stdio: "ignore" });
    for (let i = 1; i < monitors; i++) {
      execFileSync("xrandr", ["--addmode", `DUMMY${i}`, mode], { env, stdio: "ignore" });
      execFileSync("xrandr", ["--output", `DUMMY${i}`, "--mode", mode, "--right-of", `DUMMY${i - 1}`], {
        env,
        stdio: "ignore",
      });
    }
    // An output counts as connected once its mode is set, but the server's cached state (what GDK
    // reads) says so only after a query that polls the outputs again.
    execFileSync("xrandr", ["--query"], { env, stdio: "ignore" });
  }
  // An openbox that ends (seen now and then, at start and later, its reason unknown) is started
  // again: without it every `xdotool --sync` would wait for good. What it said is logged.
  let wm;
  let stopping = false;
  const startWindowManager = () => {
    const child = spawn("openbox", [], { detached: true, stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, DISPLAY: display } });
    let said = "";
    child.stderr.on("data", (chunk) => (said += chunk));
    child.on("exit", (code, signal) => {
      if (stopping || child !== wm || server.exitCode !== null) return;
      console.error(`[e2e] openbox ended on ${display} (${signal ?? code}${said ? `: ${said.trim()}` : ""}); starting it again`);
      wm = startWindowManager();
    });
    return child;
  };
  for (let attempt = 1; ; attempt++) {
    wm = startWindowManager();
    try {
      await waitForWindowManager(display, wm);
      break;
    } catch (error) {
      const failed = wm;
      wm = null; // ended here, not started again by its exit
      kill(failed);
      if (attempt === 3 || server.exitCode !== null) {
        stopping = true;
        kill(server);
        throw error;
      }
    }
  }
  return {
    display,
    stop() {
      stopping = true;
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
