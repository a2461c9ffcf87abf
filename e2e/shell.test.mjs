// The shell as the pages meet it: the page origin and its policy, the command channel, the access
// list, events and scripted dialogs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDisplay } from "./lib/display.mjs";
import { startProgram } from "./lib/program.mjs";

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
    await window.__VANTOR__.invoke("x", { f: () => 1 }).then(() => result.push("resolved"), (e) => result.push(typeof e));
    return result;
  });
  assert.deepEqual(errors, ["Command foo not found", "Command Get_Media_Server_Port not found", "string"]);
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
      port: typeof (await s.invoke("get_media_server_port")),
    };
  });
  assert.deepEqual(fromOutput, {
    dialog: "Command plugin:dialog|open not allowed by ACL",
    focus: "Command plugin:window|set_focus not allowed by ACL",
    emit: "admitted",
    port: "number",
  });

  await app.switchTo("main");
  await app.executeAsync(async () => {
    const s = window.__VANTOR__;
    await s.emitTo("output-2", "for-output-2", {});
    await Promise.all(Array.from({ length: 1000 }, (_, n) => s.emitTo("output-1", "numbered", { n })));
  });
  await app.switchTo("output-1");
  const numbers = await app.waitFor(() => (window.__numbers.length >= 1000 ? window.__numbers : null));
  assert.deepEqual(numbers, Array.from({ length: 1000 }, (_, n) => n));
  assert.equal(await app.execute(() => window.__other), 0);
  await app.switchTo("main");
});
