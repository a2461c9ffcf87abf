// The shell as the pages meet it: the page origin and its policy, the command channel, the access
// list, events and scripted dialogs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { homedir, tmpdir } from "node:os";
import { join } from "node:path";
import { findWindow, startDisplay } from "./lib/display.mjs";
import { root, sessionBus, sleep, startProgram } from "./lib/program.mjs";
import { makeVideo, mediaDir } from "./lib/media.mjs";

let display, app;
before(async () => {
  display = await startDisplay();
  app = await startProgram({
    display: display.display,
    dialogs: ["/media/show/one.mp4", ["/a.mp4", "/b.wav"], null, true],
  });
});
after(async () => {
  await app?.close();
  display?.stop();
});

test("main shows index.html from the page origin with the title Vantor", async () => {
  const info = await app.execute(() => ({ url: location.href, title: document.title, label: window.__VANTOR__.label }));
  assert.equal(info.url, "vantor://localhost/index.html");
  assert.equal(info.title, "Vantor");
  assert.equal(info.label, "main");
  // The window's icon is the page icon, 32 x 32.
  const x = { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" };
  const window = await findWindow(display.display, "--name", "^Vantor$");
  assert.match(execFileSync("xprop", ["-id", window, "-notype", "_NET_WM_ICON"], x), /^_NET_WM_ICON = \tIcon \(32 x 32\):/);
});

test("the production policy refuses an inline style element", async () => {
  const margin = await app.executeAsync(async () => {
    const style = document.createElement("style");
    style.textContent = "body { margin: 37px !important; }";
    document.head.appendChild(style);
    await new Promise((r) => setTimeout(r, 100));
    const value = getComputedStyle(document.body).marginTop;
    style.remove();
    return value;
  });
  assert.notEqual(margin, "37px");
});

test("an unknown path serves the operator page; /output serves output.html", async () => {
  const visit = async (path) => {
    await app.execute((p) => location.assign(p), path);
    // Until the new page has committed, the old one still answers: wait for the visited path.
    return app.waitFor(
      (p) => document.readyState === "complete" && location.pathname === p &&
        { root: !!document.getElementById("root"), player: !!document.getElementById("player") },
      { args: [path] },
    );
  };
  assert.deepEqual(await visit("/no/such/image.png"), { root: true, player: false });
  assert.deepEqual(await visit("/output"), { root: false, player: true });
  await app.execute(() => location.assign("/index.html"));
  await app.waitFor(() => location.pathname === "/index.html" && document.readyState === "complete" && !!window.__VANTOR__);
});

test("unknown commands and refused arguments reject with the shell's texts", async () => {
  const errors = await app.executeAsync(async () => {
    const result = [];
    for (const [cmd, args] of [["foo", {}], ["Get_Media_Server_Port", {}]]) {
      await window.__VANTOR__.invoke(cmd, args).then(() => result.push("resolved"), (e) => result.push(e));
    }
    // A command that takes no arguments would answer: the function is refused, not dropped.
    await window.__VANTOR__
      .invoke("get_media_server_port", { f: () => 1 })
      .then(() => result.push("resolved"), (e) => result.push(e));
    return result;
  });
  assert.deepEqual(errors, [
    "Command foo not found",
    "Command Get_Media_Server_Port not found",
    "arguments are not JSON: `f` is a function",
  ]);
});

test("scripted dialogs answer in order, then as cancelled", async () => {
  const answers = await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    return [
      await s.dialog.open({ filters: [{ name: "Media", extensions: ["mp4"] }] }),
      await s.dialog.open({ multiple: true }),
      await s.dialog.save({ defaultPath: "project.vantor" }),
      await s.dialog.confirm("Sure?"),
      await s.dialog.open({}),
      await s.dialog.ask("Again?"),
    ];
  });
  assert.deepEqual(answers, ["/media/show/one.mp4", ["/a.mp4", "/b.wav"], null, true, null, false]);
});

test("module commands refuse a missing key or a value of the wrong kind, and change nothing", async () => {
  const folder = mkdtempSync(join(tmpdir(), "vantor-e2e-args-"));
  const project = join(folder, "show.vantor");
  writeFileSync(project, "kept");
  try {
    const answers = await app.executeAsync(async (project) => {
      const s = window.__VANTOR__;
      const outcome = (p) => p.then((v) => ({ resolved: v }), (e) => e);
      const calls = [
        ["plugin:fs|write_text_file", { path: project }],
        ["plugin:fs|write_text_file", { path: project, contents: 5 }],
        ["plugin:fs|write_text_file", { path: project, contents: ["x"] }],
        ["plugin:fs|exists", {}],
        ["plugin:fs|exists_many", { paths: ["/a.mp4", 3] }],
        ["plugin:fs|read_text_file", { path: null }],
        ["plugin:process|exit", { code: "x" }],
        ["plugin:process|exit", { code: 1.5 }],
        ["plugin:window|set_position", { x: 1e300, y: 0 }],
        ["plugin:window|set_size", { width: 100 }],
        ["plugin:window|set_fullscreen", { value: 1 }],
        ["plugin:window|destroy", { label: 7 }],
        ["plugin:event|emit", { payload: {} }],
        ["plugin:dialog|message", { message: 5 }],
        ["plugin:dialog|open", { options: { filters: [{ name: "Media", extensions: "mp4" }] } }],
        ["plugin:webview|create_webview_window", { label: "output-9", options: { x: "0" } }],
        ["plugin:opener|open_url", {}],
      ];
      const out = [];
      for (const [cmd, args] of calls) out.push(await outcome(s.invoke(cmd, args)));
      out.push(await s.fs.readTextFile(project));
      out.push(await s.windows.labels());
      return out;
    }, project);
    const refused = (key, command, reason) => `invalid args \`${key}\` for command \`${command}\`: ${reason}`;
    assert.deepEqual(answers, [
      refused("contents", "write_text_file", "command write_text_file missing required key contents"),
      refused("contents", "write_text_file", "invalid type: integer `5`, expected a string"),
      refused("contents", "write_text_file", "invalid type: sequence, expected a string"),
      refused("path", "exists", "command exists missing required key path"),
      refused("paths", "exists_many", "invalid type: integer `3`, expected a string"),
      refused("path", "read_text_file", "invalid type: null, expected a string"),
      refused("code", "exit", 'invalid type: string "x", expected i32'),
      refused("code", "exit", "invalid type: floating point `1.5`, expected i32"),
      refused("x", "set_position", "invalid value: floating point `1e+300`, expected i32"),
      refused("height", "set_size", "command set_size missing required key height"),
      refused("value", "set_fullscreen", "invalid type: integer `1`, expected a boolean"),
      refused("label", "destroy", "invalid type: integer `7`, expected a string"),
      refused("event", "emit", "command emit missing required key event"),
      refused("message", "message", "invalid type: integer `5`, expected a string"),
      refused("extensions", "open", 'invalid type: string "mp4", expected a sequence of strings'),
      refused("x", "create_webview_window", 'invalid type: string "0", expected i32'),
      refused("url", "open_url", "command open_url missing required key url"),
      "kept",
      ["main"],
    ]);
    assert.equal(readFileSync(project, "utf8"), "kept");
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("read_text_file refuses a device, a FIFO, a folder and the user's key folders without holding the program", async () => {
  const folder = mkdtempSync(join(tmpdir(), "vantor-e2e-files-"));
  const fifo = join(folder, "fifo");
  execFileSync("mkfifo", [fifo]); // no writer ever comes
  try {
    const answers = await app.executeAsync(async (paths) => {
      const s = window.__VANTOR__;
      // All at once: a FIFO without a writer or an endless device would hold an answer for ever.
      const refused = await Promise.all(paths.map((p) => s.fs.readTextFile(p).then(() => "resolved", (e) => e)));
      const written = await s.fs.writeTextFile(paths[3], "x").then(() => "resolved", (e) => e);
      const exists = await s.fs.exists(paths[3]).then(() => "resolved", (e) => e);
      // Checked, never opened: a FIFO or a device answers at once; a refused path is not there.
      const existsMany = await s.fs.existsMany([...paths, paths[2] + "/none.mp4"]);
      return { refused, written, exists, existsMany, answering: await s.windows.labels() };
    }, ["/dev/zero", fifo, folder, join(homedir(), ".ssh", "authorized_keys")]);
    assert.deepEqual(answers.refused, [
      "failed to read file at path: /dev/zero: a device, not a regular file",
      `failed to read file at path: ${fifo}: a FIFO, not a regular file`,
      `failed to read file at path: ${folder}: a folder, not a regular file`,
      `forbidden path: ${join(homedir(), ".ssh", "authorized_keys")}`,
    ]);
    assert.equal(answers.written, `forbidden path: ${join(homedir(), ".ssh", "authorized_keys")}`);
    assert.equal(answers.exists, `forbidden path: ${join(homedir(), ".ssh", "authorized_keys")}`);
    assert.deepEqual(answers.existsMany, [true, true, true, false, false]);
    assert.ok(answers.answering.includes("main"));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("a reader of the standard error that stands holds neither the shell nor a page; it gets their lines once it takes again", async () => {
  const own = await startProgram({ display: display.display, dialogs: [] });
  try {
    let heard = "";
    try {
      // The reader stands: nothing more is taken, and what is written fills what lies between.
      own.driver.stderr.pause();
      // A page's console messages and the shell's own lines go to the standard error: once it was
      // full, the page's process or the shell's main thread waited there for good. 2 MB is more
      // than the socket and the pipes on the way hold, and less than the program holds.
      const answered = await Promise.race([
        own
          .executeAsync(async () => {
            for (let i = 0; i < 6000; i++) console.warn(`[e2e] page line ${i} ${"x".repeat(320)}`);
            return window.__VANTOR__.dialog.open({});
          })
          .then(() => true),
        sleep(15000).then(() => false),
      ]);
      assert.equal(answered, true, "the page and the shell answered while the log's reader stood");
    } finally {
      own.driver.stderr.on("data", (chunk) => (heard += chunk));
      own.driver.stderr.resume();
    }
    for (const until = Date.now() + 10000; !/\[e2e\] page line 5999 /.test(heard) && Date.now() < until; ) await sleep(100);
    assert.match(heard, /\[e2e\] page line 5999 /);
    assert.match(heard, /\[dialog\] no scripted answer left for a \w+ dialog/);
  } finally {
    await own.close();
  }
});

/**
 * Runs `body` against a program of its own on a session bus where the test's session manager
 * (build/tests/app/session_manager_stub, answering or never answering) serves keep-awake.
 */
async function withSessionManager(mode, body) {
  const bus = sessionBus();
  const manager = spawn(join(root, "build", "tests", "app", "session_manager_stub"), [mode], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let said = "";
  manager.stdout.on("data", (chunk) => (said += chunk));
  const heard = async (pattern) => {
    for (const until = Date.now() + 10000; !pattern.test(said) && Date.now() < until; ) await sleep(50);
    assert.match(said, pattern);
  };
  let own;
  try {
    await heard(/^ready$/m);
    own = await startProgram({ display: display.display, dialogs: [], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    const keepAwake = (active) => own.executeAsync((on) => window.__VANTOR__.invoke("set_keep_awake", { active: on }), active);
    await body({ own, keepAwake, heard });
  } finally {
    await own?.close();
    manager.kill("SIGKILL");
    process.kill(bus.pid, "SIGKILL");
  }
}

test("keep-awake asks the session manager for an idle and suspend inhibitor in the program's name, and gives it back", async () => {
  await withSessionManager("answer", async ({ keepAwake, heard }) => {
    await keepAwake(true);
    await heard(/^Inhibit \S+ 0 12$/m);
    await keepAwake(false);
    await heard(/^Uninhibit 7$/m);
  });
});

test("a session manager that never answers does not hold the shell's main thread", async () => {
  await withSessionManager("stall", async ({ own, keepAwake, heard }) => {
    await keepAwake(true);
    await heard(/^Inhibit /m);
    // A dialog is the main thread's: it answers (cancelled) while the inhibit waits on the bus.
    const answered = await Promise.race([
      own.executeAsync(() => window.__VANTOR__.dialog.open({})).then(() => true),
      sleep(10000).then(() => false),
    ]);
    assert.equal(answered, true, "the main thread answered while the session manager stood");
  });
});

test("an output window: created event, access list, window-scoped events in order", async () => {
  const created = await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    const heard = new Promise((resolve) => s.windows.onCreated("output-1", () => resolve(true)));
    await s.windows.create("output-1", {
      url: "/output.html", title: "Vantor - Output 1", x: 0, y: 0, width: 640, height: 360,
      decorations: false, alwaysOnTop: true, fullscreen: true,
    });
    return heard;
  });
  assert.equal(created, true);

  await app.switchTo("output-1");
  const fromOutput = await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    const outcome = async (p) => p.then(() => "admitted", (e) => e);
    window.__numbers = [];
    window.__other = 0;
    await s.listen("numbered", (p) => window.__numbers.push(p.n));
    await s.listen("for-output-2", () => window.__other++);
    return {
      dialog: await outcome(s.invoke("plugin:dialog|open", { options: {} })),
      focus: await outcome(s.invoke("plugin:window|set_focus", { label: "output-1" })),
      emit: await outcome(s.invoke("plugin:event|emit", { event: "output-probe", payload: {} })),
      port: await outcome(s.invoke("get_media_server_port")),
      recovery: await outcome(s.invoke("save_app_state", { stateJson: "{}" })),
      destroyMain: await outcome(s.invoke("plugin:window|destroy", { label: "main" })),
      closeMain: await outcome(s.invoke("plugin:window|close", { label: "main" })),
      fileDrop: await outcome(s.emit("vantor://file-drop", ["/etc/passwd"])),
      closeRequest: await outcome(s.emitTo("main", "vantor://close-requested", {})),
    };
  });
  assert.deepEqual(fromOutput, {
    dialog: "Command plugin:dialog|open not allowed by ACL",
    focus: "Command plugin:window|set_focus not allowed by ACL",
    emit: "admitted",
    port: "Command get_media_server_port not allowed by ACL",
    recovery: "Command save_app_state not allowed by ACL",
    destroyMain: "Command plugin:window|destroy not allowed by ACL",
    closeMain: "Command plugin:window|close not allowed by ACL",
    fileDrop: "event `vantor://file-drop` is the shell's own: a page may not emit it",
    closeRequest: "event `vantor://close-requested` is the shell's own: a page may not emit it",
  });

  await app.switchTo("main");
  assert.deepEqual(await app.execute(() => window.__VANTOR__.label), "main", "main is still there");
  await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    await s.emitTo("output-2", "for-output-2", {});
    await Promise.all(Array.from({ length: 1000 }, (_, n) => s.emitTo("output-1", "numbered", { n })));
  });
  await app.switchTo("output-1");
  const numbers = await app.waitFor(() => (window.__numbers.length >= 1000 ? window.__numbers : null));
  assert.deepEqual(numbers, Array.from({ length: 1000 }, (_, n) => n));
  assert.equal(await app.execute(() => window.__other), 0);

  // Close handlers that came and went, and one that holds the close but is gone with its page:
  // neither keeps the window from closing.
  await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    const stops = [await s.windows.onCloseRequested(() => {}), await s.windows.onCloseRequested(() => {})];
    stops.forEach((stop) => stop());
    await s.windows.onCloseRequested((event) => event.preventDefault());
  });
  // Out of the script's own turn: a navigation inside it leaves WebDriver without its result.
  await app.execute(() => void setTimeout(() => location.reload(), 0));
  await app.waitFor(() => document.readyState === "complete" && !!window.__VANTOR__ && window.__numbers === undefined);
  // Well after the script's turn: a window closed before WebDriver has taken the result (even
  // from the next task) leaves it without one.
  await app.execute(() => void setTimeout(() => window.__VANTOR__.windows.close("output-1"), 250));
  await app.switchTo("main");
  await app.waitFor(async () => !(await window.__VANTOR__.windows.labels()).includes("output-1"));
});

test("files dragged over main and taken away import nothing; dropped, they import once", async () => {
  await app.switchTo("main");
  await app.waitFor(() => !!document.querySelector(".header"));
  const clip = makeVideo(join(mediaDir(), "dragged.mp4"), { seconds: 1 });
  const x = { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" };
  const xdotool = (...args) => execFileSync("xdotool", args, x);
  const source = spawn(join(root, "build", "tests", "shell", "drag_source"), [clip], { env: x.env, stdio: "ignore" });
  try {
    const window = await findWindow(display.display, "--name", "^drag-source$");
    xdotool("windowmove", "--sync", window, "1600", "800");
    await sleep(300);
    // Pressed on the source, moved over the operator page, then along the way back or to a rest.
    const drag = async (path) => {
      xdotool("mousemove", "--sync", "1700", "900");
      xdotool("mousedown", "1");
      for (const [px, py] of path) {
        xdotool("mousemove", "--sync", String(px), String(py));
        await sleep(150);
      }
      xdotool("mouseup", "1");
    };
    const items = () => app.execute(() => document.querySelectorAll(".playlist-item").length);
    await drag([[1650, 850], [1500, 700], [1000, 500], [800, 400], [1000, 500], [1500, 700], [1700, 900]]);
    await sleep(1500);
    assert.equal(await items(), 0, "a drag that only passed over imports nothing");
    await drag([[1650, 850], [1500, 700], [1000, 500], [800, 400], [790, 400]]);
    await app.waitFor(() => document.querySelectorAll(".playlist-item").length > 0);
    await sleep(1000);
    assert.equal(await items(), 1, "a drop imports its file once");
  } finally {
    source.kill();
  }
});
