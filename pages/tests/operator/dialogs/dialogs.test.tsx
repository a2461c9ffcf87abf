import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ConfirmDialog, deleteMessage, recoveryMessage } from "../../../src/operator/dialogs/ConfirmDialog";
import { CreditsPopup } from "../../../src/operator/dialogs/CreditsPopup";
import { Footer } from "../../../src/operator/dialogs/Footer";
import { MissingMediaDialog } from "../../../src/operator/dialogs/MissingMediaDialog";
import { useKeyboardShortcuts, type KeyboardShortcutsArgs } from "../../../src/operator/keyboard/useKeyboardShortcuts";

function Shortcuts(props: Partial<KeyboardShortcutsArgs>) {
  const none = () => {};
  useKeyboardShortcuts({
    playlist: [1, 2],
    selectedIndex: 0,
    setSelectedIndex: none,
    contextMenu: null,
    setContextMenu: none,
    showLoopMenu: false,
    setShowLoopMenu: none,
    exportProject: none,
    outputOpen: false,
    openOutput: none,
    closeOutput: none,
    moveItem: none,
    playVideo: none,
    togglePlayPause: none,
    stop: none,
    toggleLink: none,
    addMarker: none,
    requestDelete: none,
    restartMedia: none,
    fadeToBlack: none,
    ...props,
  });
  return null;
}

const key = (k: string) => fireEvent.keyDown(window, { key: k });

describe("ConfirmDialog", () => {
  it("Enter confirms exactly once and GO does not also act; Escape cancels without stopping", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const playVideo = vi.fn();
    const stop = vi.fn();
    render(
      <>
        <Shortcuts playVideo={playVideo} stop={stop} />
        <ConfirmDialog title="Delete" message="m" onConfirm={onConfirm} onCancel={onCancel} danger />
      </>,
    );
    key("Enter");
    key("Escape");
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(playVideo).not.toHaveBeenCalled();
    expect(stop).not.toHaveBeenCalled();
    expect(screen.getByText("OK").className).toBe("dialog-btn dialog-btn-danger");
    expect(screen.getByText("Cancel").className).toBe("dialog-btn");
  });

  it("takes its keys before the focused element does, which never sees them (capturing phase)", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const fieldKeys = vi.fn();
    render(
      <>
        <input aria-label="field" onKeyDown={(e) => fieldKeys(e.key)} />
        <ConfirmDialog title="Delete" message="m" onConfirm={onConfirm} onCancel={onCancel} />
      </>,
    );
    const field = screen.getByLabelText("field");
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.keyDown(field, { key: "a" });
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(fieldKeys.mock.calls).toEqual([["a"]]);
  });

  it("a click on the backdrop cancels; a click in the box does not", () => {
    const onCancel = vi.fn();
    const { container } = render(<ConfirmDialog title="T" message="M" onConfirm={() => {}} onCancel={onCancel} />);
    fireEvent.click(screen.getByText("M"));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector(".dialog-overlay")!);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("words the removal and the recovery questions", () => {
    expect(deleteMessage("")).toBe('Remove "this item" from playlist?');
    expect(deleteMessage("a.mp4")).toBe('Remove "a.mp4" from playlist?');
    expect(recoveryMessage(1)).toMatch(/\(1 cue\)\?$/);
    expect(recoveryMessage(3)).toMatch(/\(3 cues\)\?$/);
  });
});

describe("MissingMediaDialog", () => {
  it("with no file found offers no Load button and Enter does nothing", () => {
    const onContinue = vi.fn();
    render(<MissingMediaDialog missingFiles={["a.mp4"]} availableCount={0} totalCount={1} onContinue={onContinue} onCancel={() => {}} />);
    expect(screen.getByText("No media files found")).toBeTruthy();
    expect(screen.queryByText(/Load available/)).toBeNull();
    key("Enter");
    expect(onContinue).not.toHaveBeenCalled();
  });
});

describe("Footer and About", () => {
  it("settings dialog: Escape closes it and does not stop playback; Space does nothing while it shows", () => {
    const stop = vi.fn();
    const togglePlayPause = vi.fn();
    render(
      <>
        <Shortcuts stop={stop} togglePlayPause={togglePlayPause} />
        <Footer />
      </>,
    );
    fireEvent.click(screen.getByTitle("Settings"));
    expect(screen.getByText("Coming soon", { selector: ".settings-section-last .settings-coming-soon" })).toBeTruthy();
    key(" ");
    key("Escape");
    expect(screen.queryByText("Language")).toBeNull();
    expect(stop).not.toHaveBeenCalled();
    expect(togglePlayPause).not.toHaveBeenCalled();
  });

  it("the help list: eleven rows; a click inside keeps it, the help button or a click outside hides it", () => {
    render(<Footer />);
    const help = screen.getByTitle("Keyboard shortcuts");
    fireEvent.click(help);
    expect(document.querySelectorAll(".shortcut-row")).toHaveLength(11);
    fireEvent.click(screen.getByText("Navigate playlist"));
    expect(document.querySelector(".shortcut-menu")).not.toBeNull();
    fireEvent.click(help);
    expect(document.querySelector(".shortcut-menu")).toBeNull();
    fireEvent.click(help);
    fireEvent.click(document.body);
    expect(document.querySelector(".shortcut-menu")).toBeNull();
  });

  it("the shortcuts stay live while the About box shows", () => {
    const togglePlayPause = vi.fn();
    render(
      <>
        <Shortcuts togglePlayPause={togglePlayPause} />
        <CreditsPopup onClose={() => {}} />
      </>,
    );
    expect(screen.getByText("v1.11.0")).toBeTruthy();
    key(" ");
    expect(togglePlayPause).toHaveBeenCalledTimes(1);
  });
});
