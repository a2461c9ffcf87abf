// The output's two video elements: the one on screen, which plays the cue, and the one behind it,
// which holds the cue that GO will start next loaded and paused at its start position, unseen and
// unheard (prerolled). A start of that cue swaps the two and only plays: no load and no first
// decode at GO. The sound moves over at once; the pictures swap when the cue plays, at its
// start's moment: the page's redraw of a swap made as the event came could run past the moment
// (20 ms at the first start of a session) and hold the play up with it. A start of any other cue
// loads on the element on screen, as it always did. The element that leaves the screen is emptied
// and waits for the next preroll.
import { trackShownFrame, type ShownFrame } from "../shared/shownFrame";
import type { AudioChain } from "./audioChain";
import { createOutputElement, type OutputElement } from "./element";

export interface Slot {
  video: HTMLVideoElement;
  shown: ShownFrame;
  element: OutputElement;
}

/** A cue as the element off screen holds it: its source at its start position (s). */
interface Prerolled {
  src: string;
  at: number;
}

export interface ElementPair {
  /** The element on screen. */
  active(): Slot;
  /** Both elements, the one on screen first. */
  all(): readonly Slot[];
  isActive(video: HTMLVideoElement): boolean;
  /** Loads `src` off screen, paused at `at`; nothing when it holds just that already. */
  preroll(src: string, at: number): void;
  /**
   * When the element off screen holds `src` at `at` (and has not failed), makes it the active one,
   * heard at once, and answers true; otherwise changes nothing. The other stays on screen until
   * `reveal`.
   */
  take(src: string, at: number): boolean;
  /** Shows the element taken in place of the other, which is emptied; nothing when none waits. */
  reveal(): void;
  /** Empties the element off screen. */
  dropPreroll(): void;
  stop(): void;
}

export function createElementPair(
  videos: readonly [HTMLVideoElement, HTMLVideoElement],
  chain: AudioChain,
  log: (text: string) => void,
): ElementPair {
  /** Whether each element's start keeps its sound silent; only the one on screen's reaches the chain. */
  const silent = new Map<HTMLVideoElement, boolean>();
  const slot = (video: HTMLVideoElement): Slot => {
    const shown = trackShownFrame(video);
    const holdSilent = (hold: boolean) => {
      silent.set(video, hold);
      if (active.video === video) chain.holdSilent(hold);
    };
    return { video, shown, element: createOutputElement(video, shown, log, holdSilent) };
  };
  let active = slot(videos[0]);
  let standby = slot(videos[1]);
  let held: Prerolled | null = null;
  /** The element that an element taken replaces, on screen until the taken one is revealed. */
  let replaced: Slot | null = null;
  const offScreen = (video: HTMLVideoElement, off: boolean) => {
    video.style.opacity = off ? "0" : "";
    video.style.zIndex = off ? "0" : "";
  };
  offScreen(standby.video, true);
  /** The element off screen holds (or still loads) `src` at `at`, and has not failed. */
  const holds = (src: string, at: number) => !!held && held.src === src && held.at === at && !standby.video.error;

  const reveal = () => {
    if (!replaced) return;
    const leaving = replaced;
    replaced = null;
    offScreen(active.video, false);
    offScreen(leaving.video, true);
    leaving.element.reset();
  };

  const pair: ElementPair = {
    active: () => active,
    all: () => [active, standby],
    isActive: (video) => active.video === video,
    preroll(src, at) {
      if (holds(src, at)) return;
      reveal();
      standby.element.reset();
      // Wrapped for the chain before it has a source, and silent until it is on screen.
      chain.prepare(standby.video);
      held = { src, at };
      standby.element.start(src, at, { paused: true, unseen: true });
    },
    take(src, at) {
      if (!holds(src, at)) return false;
      replaced = active;
      active = standby;
      standby = replaced;
      held = null;
      chain.carry(active.video);
      chain.holdSilent(silent.get(active.video) ?? false);
      return true;
    },
    reveal,
    dropPreroll() {
      reveal();
      held = null;
      standby.element.reset();
    },
    stop() {
      reveal();
      active.element.stop();
      standby.element.stop();
    },
  };
  return pair;
}
