// Runs the real program under WebKitWebDriver and drives its web views through the W3C WebDriver
// protocol with plain fetch. Every request has a client-side time-out; the driver runs in its own
// process group and is killed by group.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import net from "node:net";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const program = process.env.VANTOR_PROGRAM ?? join(root, "build", "vantor");
export const artifacts = join(root, "e2e", "artifacts");
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((res, rej) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
    server.on("error", rej);
  });
}

class WebDriverError extends Error {}

/** `read()`, or null when what it reads of /proc went away meanwhile (a process that ended). */
function quietly(read) {
  try {
    return read();
  } catch {
    return null;
  }
}

/**
 * The processes of `rootPid`'s tree, itself included: pid -> the fields of its /proc/PID/stat after
 * the command (state, ppid, ...; utime and stime at 11 and 12).
 */
export function processTree(rootPid) {
  const stats = new Map();
  for (const entry of readdirSync("/proc").filter((e) => /^\d+$/.test(e))) {
    const stat = quietly(() => readFileSync(`/proc/${entry}/stat`, "utf8"));
    if (stat) stats.set(Number(entry), stat.slice(stat.lastIndexOf(")") + 2).split(" "));
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = Number(stats.get(p)?.[1] ?? 0)) if (p === rootPid) return true;
    return false;
  };
  return new Map([...stats].filter(([pid]) => inTree(pid)));
}

export class Session {
  constructor(base, id, driver, dataHome, temporary = [], busPid = 0) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.dataHome = dataHome;
    this.temporary = temporary; // folders removed at close
    this.busPid = busPid; // the session bus started for this program alone, ended at close
    this.said = () => ""; // what the driver and the program have written to stderr (its first 100 kB)
  }

  async request(method, path, body, timeoutMs = 30000) {
    const url = `${this.base}/session/${this.id}${path}`;
    const response = await fetch(url, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  /** Runs `fn` (a function's source, called with `args`) in the page; answers its result. */
  execute(fn, ...args) {
    return this.request("POST", "/execute/sync", { script: `return (${fn}).apply(null, arguments);`, args });
  }

  /** Runs an async function in the page and awaits its promise. */
  executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`;
    return this.request("POST", "/execute/async", { script, args }).then((r) => {
      if (!r.ok) throw new Error(r.error);
      return r.value;
    });
  }

  /** Polls `fn` in the page until it answers a truthy value. */
  async waitFor(fn, { timeoutMs = 10000, intervalMs = 100, args = [] } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    while (Date.now() < deadline) {
      last = await this.execute(fn, ...args).catch((e) => e);
      if (last && !(last instanceof Error)) return last;
      await sleep(intervalMs);
    }
    throw new Error(`timed out waiting for ${fn}: ${last}`);
  }

  async find(css) {
    const element = await this.request("POST", "/element", { using: "css selector", value: css });
    return Object.values(element)[0];
  }

  async click(css) {
    const id = await this.find(css);
    await this.request("POST", `/element/${id}/click`, {});
  }

  /** Presses keys through the WebDriver action chain (key values such as "\uE007" for Enter). */
  async keys(...values) {
    const actions = [];
    for (const v of values) actions.push({ type: "keyDown", value: v }, { type: "keyUp", value: v });
    await this.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.request("DELETE", "/actions");
  }

  async screenshot(name) {
    const b64 = await this.request("GET", "/screenshot");
    mkdirSync(artifacts, { recursive: true });
    const file = join(artifacts, `${name}.png`);
    writeFileSync(file, Buffer.from(b64, "base64"));
    return file;
  }

  async windowHandles() {
    return this.request("GET", "/window/handles");
  }

  /** Makes the web view of the window `label` the target of later commands. */
  async switchTo(label, { timeoutMs = 10000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      for (const handle of await this.windowHandles()) {
        await this.request("POST", "/window", { handle });
        const here = await this.execute(() => (window.__VANTOR__ ? window.__VANTOR__.label : null)).catch(() => null);
        if (here === label) return handle;
      }
      await sleep(100);
    }
    throw new Error(`no window ${label}`);
  }

  /**
   * The copies of media files that the program's processes hold open: WebKit's download buffers
   * (a deleted file in /var/tmp per element that downloads its file whole).
   */
  mediaCopies() {
    return [...processTree(this.driver.pid).keys()].flatMap((pid) =>
      (quietly(() => readdirSync(`/proc/${pid}/fd`)) ?? [])
        .map((fd) => quietly(() => readlinkSync(`/proc/${pid}/fd/${fd}`)))
        .filter((target) => target?.startsWith("/var/tmp/WebKit-Media-"))
        .map((target) => `${pid}: ${target}`),
    );
  }

  async close() {
    try {
      await this.request("DELETE", "", undefined, 5000);
    } catch {
      /* the program may be gone */
    }
    try {
      process.kill(-this.driver.pid, "SIGKILL");
    } catch {
      /* gone */
    }
    for (const dir of this.temporary) rmSync(dir, { recursive: true, force: true });
    if (this.busPid) {
      try {
        process.kill(this.busPid, "SIGKILL");
      } catch {
        /* gone */
      }
    }
  }
}

/** The key values of the WebDriver protocol. */
export const Keys = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Space: " ",
  Delete: "\uE017",
  ArrowUp: "\uE013",
  ArrowDown: "\uE015",
  ArrowLeft: "\uE012",
  ArrowRight: "\uE014",
  F5: "\uE035",
};

/**
 * Starts the program under WebKitWebDriver on `display` and opens a session on its `main` view.
 * Options: dialogs (the scripted dialog answers), dataHome (XDG_DATA_HOME; a fresh one by default),
 * env (extra environment). Without a DBUS_SESSION_BUS_ADDRESS in `env` the program gets a session bus
 * of its own, so that its single-instance guard never meets a program of another test.
 */
export async function startProgram(options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(options);
    } catch (error) {
      if (!(error instanceof InspectorTaken) || attempt === 3) throw error;
      console.error(`[e2e] ${error.message}; starting again`);
    }
  }
}

/**
 * The driver picks the port on which the program's inspector serves it. When another process holds
 * that port, the program runs without one and the driver's session may be another program's.
 */
class InspectorTaken extends Error {}

/**
 * A D-Bus session of its own, to be ended by killing `pid`. A GTK program started without one has
 * one launched for it, which outlives the program and the accessibility bus it brings up.
 */
export function sessionBus() {
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { encoding: "utf8", env: { ...process.env, DISPLAY: "" } });
  return {
    address: /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1],
    pid: Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]),
  };
}

async function startOnce({ display, dialogs, dataHome, env = {} }) {
  const port = await freePort();
  const temporary = [];
  if (!dataHome) temporary.push((dataHome = mkdtempSync(join(tmpdir(), "vantor-e2e-data-"))));
  const extra = { ...env };
  let busPid = 0;
  if (!extra.DBUS_SESSION_BUS_ADDRESS) {
    const bus = sessionBus();
    extra.DBUS_SESSION_BUS_ADDRESS = bus.address;
    busPid = bus.pid;
  }
  if (dialogs) {
    const folder = mkdtempSync(join(tmpdir(), "vantor-dialogs-"));
    temporary.push(folder);
    const file = join(folder, "dialogs.json");
    writeFileSync(file, JSON.stringify(dialogs));
    extra.VANTOR_AUTOMATION_DIALOGS = file;
  }
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    detached: true,
    stdio: ["ignore", "inherit", "pipe"],
    env: { ...process.env, DISPLAY: display, XDG_DATA_HOME: dataHome, ...extra },
  });
  let said = "";
  driver.stderr.on("data", (chunk) => {
    process.stderr.write(chunk);
    if (said.length < 100000) said += chunk;
  });
  const inspectorTaken = () => /Failed to start remote inspector server/.test(said);
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
      break;
    } catch {
      if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
      await sleep(50);
    }
  }
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } },
      },
    }),
    signal: AbortSignal.timeout(30000),
  });
  const json = await response.json();
  if (!response.ok) {
    process.kill(-driver.pid, "SIGKILL");
    if (busPid) process.kill(busPid, "SIGKILL");
    throw new Error(`cannot start a session: ${JSON.stringify(json.value)}`);
  }
  const session = new Session(base, json.value.sessionId, driver, dataHome, temporary, busPid);
  session.said = () => said;
  const ready = await session
    .waitFor(() => document.readyState === "complete" && !!window.__VANTOR__, { timeoutMs: 15000 })
    .then(() => null, (error) => error);
  if (inspectorTaken()) {
    // Not the session's own program, perhaps: only this driver and what it started are ended.
    process.kill(-driver.pid, "SIGKILL");
    if (busPid) process.kill(busPid, "SIGKILL");
    for (const folder of temporary) rmSync(folder, { recursive: true, force: true });
    throw new InspectorTaken("the program's inspector port was taken");
  }
  if (ready) throw ready;
  return session;
}
