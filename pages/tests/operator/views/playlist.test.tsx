import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newCue, type Cue } from "../../../src/operator/model/cue";
import { usePlaylist } from "../../../src/operator/model/usePlaylist";
import { FakeShell } from "../../../src/shared/fakeShell";
import { setShell } from "../../../src/shared/shell";
import { FadePopup } from "../../../src/operator/views/FadePopup";
import { Playlist, type PlaylistProps } from "../../../src/operator/views/Playlist";
import { drawnRows, rowRange } from "../../../src/operator/views/rowWindow";

const cue = (name: string, over: Partial<Cue> = {}): Cue => ({ ...newCue(`C:\\media\\${name}`, `src-${name}`), ...over });

function props(playlist: Cue[], over: Partial<PlaylistProps> = {}): PlaylistProps {
  const none = () => {};
  return {
    playlist,
    selectedIndex: -1,
    playingIndex: -1,
    dragIndex: null,
    dragOverIndex: null,
    isDraggingItem: false,
    fadePopupIndex: null,
    missingIds: new Set(),
    unsupportedIds: new Set(),
    transcodingId: null,
    transcodePercent: 0,
    isLoading: false,
    setSelectedIndex: none,
    playVideo: none,
    handleItemPointerDown: none,
    toggleLink: none,
    setFadePopupIndex: none,
    updateFade: none,
    importFiles: none,
    onScrubPreview: none,
    onConvert: none,
    updateNotes: none,
    ...over,
  };
}

const rows = () => [...document.querySelectorAll<HTMLElement>(".playlist-item")];

describe("row glyph and classes", () => {
  it.each([
    ["plain", {}, "1", ["playlist-item"]],
    ["selected", { sel: true }, "1", ["playlist-item", "selected"]],
    ["playing wins the glyph over the selection", { sel: true, play: true }, "▶", ["playlist-item", "selected", "playing"]],
    ["missing wins over playing", { play: true, missing: true }, "⚠", ["playlist-item", "playing", "missing"]],
    ["unsupported", { unsupported: true }, "⚠", ["playlist-item", "unsupported"]],
    ["converting wins over missing", { missing: true, converting: true }, "⏳", ["playlist-item", "missing", "transcoding"]],
  ])("%s", (_, s: { sel?: boolean; play?: boolean; missing?: boolean; unsupported?: boolean; converting?: boolean }, glyph, classes) => {
    const c = cue("a.mp4", { duration: 10 });
    render(
      <Playlist
        {...props([c], {
          selectedIndex: s.sel ? 0 : -1,
          playingIndex: s.play ? 0 : -1,
          missingIds: new Set(s.missing ? [c.id] : []),
          unsupportedIds: new Set(s.unsupported ? [c.id] : []),
          transcodingId: s.converting ? c.id : null,
          transcodePercent: 42,
        })}
      />,
    );
    const row = rows()[0];
    expect(row.querySelector(".item-index")!.textContent).toBe(glyph);
    expect([...row.classList]).toEqual(classes);
    expect(row.querySelector(".item-duration")!.textContent).toBe(s.converting ? "42%" : "0:10:00");
    expect(!!row.querySelector(".convert-btn")).toBe(!!s.unsupported);
  });

  it("durations: trimmed between brackets, unknown as an ellipsis; the last link button is disabled", () => {
    render(<Playlist {...props([cue("a.mp4", { duration: 60, trimStart: 10, trimEnd: 40, linked: true }), cue("b.mp3")])} />);
    const [a, b] = rows();
    expect(a.querySelector(".item-duration")!.textContent).toBe("[0:30:00]");
    expect(b.querySelector(".item-duration")!.textContent).toBe("…");
    expect(a.querySelector(".link-btn")!.textContent).toBe("🔗");
    const last = b.querySelector<HTMLButtonElement>(".link-btn")!;
    expect(last.disabled).toBe(true);
    expect(last.title).toBe("Last item");
  });

  it("the empty list's link imports", () => {
    const importFiles = vi.fn();
    render(<Playlist {...props([], { importFiles })} />);
    fireEvent.click(screen.getByText("or click here to import"));
    expect(importFiles).toHaveBeenCalled();
  });
});

describe("drag reorder", () => {
  beforeEach(() => setShell(new FakeShell()));
  afterEach(() => setShell(null));

  function Harness({ initial, playing }: { initial: Cue[]; playing: number }) {
    const [playlist, setPlaylist] = useState(initial);
    const [selectedIndex, setSelectedIndex] = useState(0);
    const [playingIndex, setPlayingIndex] = useState(playing);
    const ops = usePlaylist({
      playlist,
      setPlaylist,
      selectedIndex,
      setSelectedIndex,
      playingIndex,
      setPlayingIndex,
      markDirty: () => {},
      onProbeError: () => {},
    });
    return <Playlist {...props(playlist, { selectedIndex, playingIndex, setSelectedIndex, ...ops })} />;
  }

  const drag = (from: number, over: number[]) => {
    const target = { el: rows()[from] as Element };
    document.elementFromPoint = () => target.el;
    fireEvent.pointerDown(rows()[from]);
    for (const i of over) {
      target.el = rows()[i].querySelector(".item-name")!;
      fireEvent.pointerMove(window, { clientX: 1, clientY: 1 });
    }
    expect(rows()[from].classList.contains("dragging")).toBe(true);
    fireEvent.pointerUp(window);
  };
  const names = () => rows().map((r) => r.querySelector(".item-name")!.textContent);

  it("the held row lands at its target; the playing and selected cues follow", () => {
    const list = ["a", "b", "c", "d"].map((n) => cue(n));
    render(<Harness initial={list} playing={2} />);
    drag(0, [1, 2]);
    expect(names()).toEqual(["b", "c", "a", "d"]);
    expect(rows()[2].classList.contains("selected")).toBe(true);
    expect(rows()[1].classList.contains("playing")).toBe(true);
    expect(rows().some((r) => r.classList.contains("dragging") || r.classList.contains("drag-over"))).toBe(false);
  });

  it("moving back over the held row keeps the last target; moving up lands before it", () => {
    render(<Harness initial={["a", "b", "c", "d"].map((n) => cue(n))} playing={-1} />);
    drag(3, [1]);
    expect(names()).toEqual(["a", "d", "b", "c"]);
    drag(0, [2, 0]);
    expect(names()).toEqual(["d", "b", "a", "c"]);
  });

  it("a press on the link button starts no drag", () => {
    render(<Harness initial={["a", "b"].map((n) => cue(n))} playing={-1} />);
    fireEvent.pointerDown(rows()[0].querySelector(".link-btn")!);
    expect(rows()[0].classList.contains("dragging")).toBe(false);
  });
});

describe("FadePopup", () => {
  function open(over: Partial<Cue> = {}) {
    const updateFade = vi.fn();
    const onClose = vi.fn();
    const anchor = { current: document.body };
    render(<FadePopup item={cue("a.mp4", over)} index={3} updateFade={updateFade} onClose={onClose} anchorRef={anchor} />);
    const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
    const step = (label: string, sign: "−" | "+") => {
      const row = field(label).closest(".fade-menu-field")!;
      fireEvent.click([...row.querySelectorAll("button")].find((b) => b.textContent === sign)!);
    };
    return { updateFade, onClose, field, step };
  }

  it("steppers: fades by 0.5 never below 0, rounded to one decimal; gain by 1 within -24..12", () => {
    const { field, step } = open({ fadeIn: 0, fadeOut: 0.25, gainDb: 12 });
    step("Fade In", "−");
    expect(field("Fade In").value).toBe("0");
    step("Fade Out", "+");
    expect(field("Fade Out").value).toBe("0.8");
    step("Gain", "+");
    expect(field("Gain").value).toBe("12");
    fireEvent.change(field("Gain"), { target: { value: "-23.5" } });
    step("Gain", "−");
    expect(field("Gain").value).toBe("-24");
  });

  it("Enter applies all fields as typed, clamps the gain and skips a field with no number", () => {
    const { field, updateFade, onClose } = open();
    fireEvent.change(field("Fade In"), { target: { value: "1.234" } });
    fireEvent.change(field("Fade Out"), { target: { value: "" } });
    fireEvent.change(field("Gain"), { target: { value: "20" } });
    fireEvent.keyDown(field("Gain"), { key: "Enter" });
    expect(updateFade.mock.calls).toEqual([
      [3, "fadeIn", 1.234],
      [3, "gainDb", 12],
    ]);
    expect(onClose).toHaveBeenCalled();
  });

  it("Escape closes without writing; a negative fade is not written", () => {
    const a = open();
    fireEvent.change(a.field("Fade In"), { target: { value: "-1" } });
    fireEvent.keyDown(a.field("Fade In"), { key: "Escape" });
    expect(a.updateFade).not.toHaveBeenCalled();
    expect(a.onClose).toHaveBeenCalled();
  });
});

it("the scrub preview reports the full file's time once per frame and the trim start on leave", () => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  try {
    const onScrubPreview = vi.fn();
    render(<Playlist {...props([cue("a.mp4", { duration: 60, trimStart: 20 })], { selectedIndex: 0, onScrubPreview })} />);
    const row = rows()[0];
    row.getBoundingClientRect = () => ({ left: 0, width: 600, top: 0, height: 40 }) as DOMRect;
    fireEvent.pointerMove(row, { clientX: 100 });
    fireEvent.pointerMove(row, { clientX: 600 });
    act(() => vi.advanceTimersToNextFrame());
    expect(onScrubPreview.mock.calls).toEqual([[60]]);
    fireEvent.pointerLeave(row);
    expect(onScrubPreview).toHaveBeenLastCalledWith(null);
  } finally {
    vi.useRealTimers();
  }
});

describe("a long list draws the rows in view", () => {
  it.each([
    ["a view not laid out draws every row", [2000, 42, 0, 0], { start: 0, end: 2000 }],
    ["the top of the list", [2000, 42, 0, 420], { start: 0, end: 20 }],
    ["scrolled into the middle, part of a row showing", [2000, 42, 42 * 1000 + 21, 420], { start: 990, end: 1021 }],
    ["scrolled past the end", [30, 42, 42 * 40, 420], { start: 30, end: 30 }],
    ["a list shorter than the view", [5, 42, 0, 420], { start: 0, end: 5 }],
  ] as const)("%s", (_, [count, rowHeight, top, height], range) => {
    expect(rowRange(count, rowHeight, top, height)).toEqual(range);
  });

  it("pinned rows outside the range are drawn too, in order and once", () => {
    expect(drawnRows({ start: 10, end: 13 }, [2, 11, null, 500, 2, -1, 9999], 1000)).toEqual([2, 10, 11, 12, 500]);
  });

  /** jsdom lays nothing out: the list is given a height, every other element none. */
  function withViewHeight(height: number) {
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("playlist") ? height : 0;
      },
    });
    return () => void delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  }

  it("draws a screenful at each place in its own spot, keeps the selected row drawn and brings it into view", () => {
    const restore = withViewHeight(420);
    try {
      const list = Array.from({ length: 2000 }, (_, i) => cue(`${i}.mp4`));
      const view = render(<Playlist {...props(list, { selectedIndex: 5 })} />);
      const drawn = () => rows().map((r) => Number(r.dataset.index));
      expect(drawn()).toEqual(Array.from({ length: 20 }, (_, i) => i));
      expect(rows()[7].style.top).toBe(`${7 * 42}px`);
      expect(document.querySelector<HTMLElement>(".playlist-rows")!.style.height).toBe(`${2000 * 42}px`);

      const listEl = document.querySelector<HTMLElement>(".playlist")!;
      listEl.scrollTop = 42 * 1500;
      fireEvent.scroll(listEl);
      expect(drawn()).toEqual([5, ...Array.from({ length: 30 }, (_, i) => 1490 + i)]);
      expect(rows()[0].classList.contains("selected")).toBe(true);

      const shown = vi.fn();
      HTMLElement.prototype.scrollIntoView = function (this: HTMLElement) {
        shown(this.dataset.index);
      };
      view.rerender(<Playlist {...props(list, { selectedIndex: 1800 })} />);
      expect(shown).toHaveBeenLastCalledWith("1800");
    } finally {
      restore();
      delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
    }
  });

  it("tells the rows in view, and each drawn row asks for its file's test while it is shown", () => {
    const restore = withViewHeight(420);
    try {
      const list = Array.from({ length: 100 }, (_, i) => cue(`${i}.mp4`));
      const onRowsInView = vi.fn();
      const withdrawn: string[] = [];
      const testPlayable = vi.fn((c: Cue) => () => void withdrawn.push(c.name));
      render(<Playlist {...props(list, { onRowsInView, testPlayable, missingIds: new Set([list[3].id]) })} />);
      expect(onRowsInView).toHaveBeenLastCalledWith(0, 10);
      // The missing cue's row waits until its file is back.
      expect(testPlayable.mock.calls.map(([c]) => c.name)).toEqual(list.slice(0, 20).filter((_, i) => i !== 3).map((c) => c.name));
      const listEl = document.querySelector<HTMLElement>(".playlist")!;
      listEl.scrollTop = 42 * 60;
      fireEvent.scroll(listEl);
      expect(onRowsInView).toHaveBeenLastCalledWith(60, 70);
      expect(withdrawn).toContain(list[0].name);
    } finally {
      restore();
    }
  });
});
