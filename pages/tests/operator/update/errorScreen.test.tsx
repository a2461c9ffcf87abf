// The error screen around the window and the page-wide loggers.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "../../../src/shared/fakeShell";
import { setShell } from "../../../src/shared/shell";
import { ErrorBoundary } from "../../../src/operator/update/ErrorBoundary";
import { attachPageLoggers } from "../../../src/operator/update/pageLoggers";
import { useUpdater } from "../../../src/operator/update/useUpdater";

let fake: FakeShell;
let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  fake = new FakeShell();
  setShell(fake);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  setShell(null);
  vi.restoreAllMocks();
});

let fault: unknown = null;
/** A window with state of its own, an update check, and a render that fails while `fault` is set. */
function Window() {
  const [count, setCount] = useState(0);
  useUpdater();
  if (fault !== null) throw fault;
  return <button onClick={() => setCount((n) => n + 1)}>{`clicked ${count}`}</button>;
}

function failNextRender(error: unknown) {
  fault = error;
  // Any state change renders the window again, which now throws.
  fireEvent.click(screen.getByRole("button"));
}

describe("ErrorBoundary", () => {
  it("replaces the window with the recovery screen and logs the error with its component stack", () => {
    render(
      <ErrorBoundary>
        <Window />
      </ErrorBoundary>,
    );
    failNextRender(new Error("playlist is not iterable"));
    fault = null;
    expect(screen.getByText("Vantor")).toBeTruthy();
    expect(screen.getByText("An unexpected error occurred")).toBeTruthy();
    expect(screen.getByText("playlist is not iterable")).toBeTruthy();
    expect(screen.getByText("Try to recover").tagName).toBe("BUTTON");
    expect(screen.getByText("Reload app").tagName).toBe("BUTTON");
    const logged = consoleError.mock.calls.find((c: unknown[]) => c[0] === "[Vantor] Uncaught render error:");
    expect(logged?.[1]).toBeInstanceOf(Error);
    expect(String(logged?.[2])).toContain("Window");
  });

  it.each([
    ["an error with an empty message", new Error("")],
    ["a thrown text", "boom"],
    ["a thrown object without message", { code: 7 }],
  ])("shows Unknown error for %s", (_, thrown) => {
    render(
      <ErrorBoundary>
        <Window />
      </ErrorBoundary>,
    );
    failNextRender(thrown);
    fault = null;
    expect(screen.getByText("Unknown error")).toBeTruthy();
  });

  it("Try to recover builds the window anew: fresh state and a new update check", async () => {
    let checks = 0;
    fake.updater.check = async () => {
      checks++;
      return null;
    };
    render(
      <ErrorBoundary>
        <Window />
      </ErrorBoundary>,
    );
    await act(async () => {});
    fireEvent.click(screen.getByText("clicked 0"));
    expect(screen.getByText("clicked 1")).toBeTruthy();
    failNextRender(new Error("x"));
    fault = null;
    fireEvent.click(screen.getByText("Try to recover"));
    await act(async () => {});
    expect(screen.getByText("clicked 0")).toBeTruthy();
    expect(checks).toBe(2);

    // A new render fault shows the screen again.
    failNextRender(new Error("again"));
    fault = null;
    expect(screen.getByText("again")).toBeTruthy();
  });
});

describe("page loggers", () => {
  it("log uncaught errors and unhandled rejections without showing anything", () => {
    const target = new EventTarget() as unknown as Window;
    attachPageLoggers(target);
    const error = new Error("late");
    target.dispatchEvent(Object.assign(new Event("error"), { error, message: "late" }));
    target.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: "no port" }));
    expect(consoleError.mock.calls).toEqual([
      ["[Vantor] Uncaught error:", error],
      ["[Vantor] Unhandled promise rejection:", "no port"],
    ]);
  });
});
