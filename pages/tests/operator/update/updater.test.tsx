// The update offer as the window shows it: useUpdater driving UpdateDialog, against the fake
// shell's updater with a download channel the test feeds event by event.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "../../../src/shared/fakeShell";
import { setShell, type DownloadEvent } from "../../../src/shared/shell";
import { UpdateDialog } from "../../../src/operator/update/UpdateDialog";
import { useUpdater } from "../../../src/operator/update/useUpdater";

let fake: FakeShell;
let checks: number;
let feed: (event: DownloadEvent) => void;
let finishDownload: (error?: unknown) => void;

beforeEach(() => {
  fake = new FakeShell();
  fake.update = { version: "1.12.0", currentVersion: "1.11.0", body: "Faster start.\n<b>Not bold</b>" };
  checks = 0;
  const check = fake.updater.check;
  fake.updater.check = () => {
    checks++;
    return check();
  };
  fake.updater.downloadAndInstall = (onEvent) =>
    new Promise<void>((resolve, reject) => {
      feed = (event) => act(() => onEvent(event));
      finishDownload = (error) => (error === undefined ? resolve() : reject(error));
    });
  setShell(fake);
});
afterEach(() => {
  setShell(null);
  vi.restoreAllMocks();
});

/** The window's part: the hook once, the dialog while an update is available. */
function Window() {
  const { available, status, progress, install, dismiss } = useUpdater();
  const [, setRenders] = useState(0);
  return (
    <>
      <button onClick={() => setRenders((n) => n + 1)}>render again</button>
      {available && (
        <UpdateDialog
          version={available.version}
          notes={available.notes}
          status={status}
          progress={progress}
          onInstall={install}
          onLater={dismiss}
        />
      )}
    </>
  );
}

async function mount() {
  const view = render(
    <StrictMode>
      <Window />
    </StrictMode>,
  );
  await screen.findByText("Update available");
  return view;
}

const fill = () => document.querySelector(".update-progress-fill") as HTMLElement;
const label = () => document.querySelector(".update-progress-label")?.textContent;
const buttons = () => [...document.querySelectorAll(".update-dialog button")].map((b) => b.textContent);
const settle = () => act(async () => {});

describe("useUpdater with UpdateDialog", () => {
  it("offers the release once per window, with its notes as text", async () => {
    await mount();
    expect(checks).toBe(1);
    expect(document.querySelector(".dialog-box.update-dialog")).not.toBeNull();
    expect(screen.getByText("Vantor 1.12.0 is ready to install.")).toBeTruthy();
    const notes = document.querySelector(".update-notes")!;
    expect(notes.textContent).toBe("Faster start.\n<b>Not bold</b>");
    expect(notes.querySelector("b")).toBeNull();
    expect(buttons()).toEqual(["Update now", "Later"]);
    // Neither the backdrop nor a key answers the dialog.
    fireEvent.click(document.querySelector(".dialog-overlay")!);
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.keyDown(window, { key: "Enter" });
    expect(buttons()).toEqual(["Update now", "Later"]);
  });

  it("shows 0, 33, 67 and 100 % for 333 + 333 + 334 bytes of 1,000, then installs and restarts", async () => {
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    expect(fill().className).toBe("update-progress-fill indeterminate");
    expect(document.querySelector(".update-notes")).toBeNull();
    feed({ event: "Started", data: { contentLength: 1000 } });
    const seen = [[label(), fill().style.width]];
    for (const chunkLength of [333, 333, 334]) {
      feed({ event: "Progress", data: { chunkLength } });
      seen.push([label(), fill().style.width]);
    }
    expect(seen).toEqual([
      ["Downloading 0%", "0%"],
      ["Downloading 33%", "33%"],
      ["Downloading 67%", "67%"],
      ["Downloading 100%", "100%"],
    ]);
    expect(buttons()).toEqual([]);
    feed({ event: "Finished" });
    expect(label()).toBe("Installing \u2014 Vantor will restart");
    expect(fake.restarted).toBe(0);
    finishDownload();
    await settle();
    expect(fake.restarted).toBe(1);
  });

  it("keeps the bar indeterminate when no length is announced, and never passes 100 %", async () => {
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    feed({ event: "Started", data: {} });
    feed({ event: "Progress", data: { chunkLength: 5000 } });
    expect(fill().className).toBe("update-progress-fill indeterminate");
    expect(label()).toBe("Downloading");
    vi.spyOn(console, "error").mockImplementation(() => {});
    finishDownload(new Error("stop"));
    await settle();

    fireEvent.click(screen.getByText("Retry"));
    feed({ event: "Started", data: { contentLength: 100 } });
    feed({ event: "Progress", data: { chunkLength: 150 } });
    expect(label()).toBe("Downloading 100%");
  });

  it("a failed install shows the error with Retry and Later; Retry tries again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    feed({ event: "Started", data: { contentLength: 1000 } });
    feed({ event: "Progress", data: { chunkLength: 400 } });
    finishDownload("signature: the package does not match its signature");
    await settle();
    expect(error).toHaveBeenCalledWith("[updater] install failed:", "signature: the package does not match its signature");
    expect(
      screen.getByText(
        "Vantor 1.12.0 is ready to install. The update could not be installed \u2014 you can retry or continue with the current version.",
      ),
    ).toBeTruthy();
    expect(buttons()).toEqual(["Retry", "Later"]);
    expect(document.querySelector(".update-notes")).toBeNull();
    expect(fake.restarted).toBe(0);

    fireEvent.click(screen.getByText("Retry"));
    expect(label()).toBe("Downloading");
    finishDownload();
    await settle();
    expect(fake.restarted).toBe(1);
  });

  it("a failed restart also ends in the error state", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.process.restart = () => Promise.reject(new Error("exec failed"));
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    finishDownload();
    await settle();
    expect(buttons()).toEqual(["Retry", "Later"]);
  });

  it("pressing Update now twice starts one attempt", async () => {
    const start = vi.fn(fake.updater.downloadAndInstall);
    fake.updater.downloadAndInstall = start;
    await mount();
    const button = screen.getByText("Update now");
    act(() => {
      button.click();
      button.click();
    });
    expect(start).toHaveBeenCalledTimes(1);
  });

  it("Later holds for the run, however often the window renders", async () => {
    await mount();
    fireEvent.click(screen.getByText("Later"));
    expect(document.querySelector(".update-dialog")).toBeNull();
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByText("render again"));
    await settle();
    expect(document.querySelector(".update-dialog")).toBeNull();
    expect(checks).toBe(1);
  });

  it("no release, or a failed check, shows nothing; the failure is one warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fake.update = null;
    render(<Window />);
    await settle();
    expect(document.querySelector(".update-dialog")).toBeNull();
    expect(warn).not.toHaveBeenCalled();

    fake.updater.check = () => Promise.reject("Command plugin:updater|check not found");
    render(<Window />);
    await settle();
    expect(document.querySelector(".update-dialog")).toBeNull();
    expect(warn).toHaveBeenCalledWith("[updater] check skipped:", "Command plugin:updater|check not found");
  });

  it("a release without notes shows no notes block", async () => {
    fake.update = { version: "1.12.0", currentVersion: "1.11.0" };
    await mount();
    expect(document.querySelector(".update-notes")).toBeNull();
  });
});
