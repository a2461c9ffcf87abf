import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDisplay } from "./lib/display.mjs";
import { startProgram } from "./lib/program.mjs";

let display, app;
before(async () => {
  display = await startDisplay();
  app = await startProgram({ display: display.display });
});
after(async () => {
  await app?.close();
  display?.stop();
});

test("main shows the operator page from the page origin", async () => {
  const info = await app.execute(() => ({ origin: location.origin, title: document.title, label: window.__VANTOR__.label }));
  assert.deepEqual(info, { origin: "vantor://localhost", title: "Vantor", label: "main" });
});
