// The LIVE element's twin: the selected cue waits on it loaded and paused at its start position,
// unseen and silent, so that GO on that cue only plays it (the engine then swaps the two
// elements' roles, and the one that played empties). Any other start loads on the LIVE element.
import { setStreamedSource } from "../../shared/streamedSource";
import type { AudioGraph } from "./audioGraph";
import { emptyElement } from "./cueElement";

export interface HeldCue {
  src: string;
  /** The start position (s). */
  at: number;
}

/** How near its start position (s) a waiting element must stand to be started as it is. */
const AT_START_S = 0.05;

const same = (a: HeldCue | null, b: HeldCue) => !!a && a.src === b.src && a.at === b.at;

export class LivePreroll {
  private held: HeldCue | null = null;
  private cancel: (() => void) | null = null;

  constructor(
    private readonly element: () => HTMLVideoElement | null,
    private readonly graph: () => AudioGraph,
  ) {}

  /** Holds `cue` on the waiting element (nothing when it holds it already); null empties it. */
  hold(cue: HeldCue | null): void {
    const el = this.element();
    if (!el || (cue && same(this.held, cue) && !el.error)) return;
    this.forget();
    if (!cue) return emptyElement(el);
    el.pause();
    // Wrapped for the chain before it has a source, and not muted then: WebKitGTK gives the chain
    // nothing of an element loaded muted. The chain keeps it silent until it is LIVE; on the
    // element path it stays muted.
    el.muted = !this.graph().prepare(el);
    this.held = cue;
    setStreamedSource(el, cue.src);
    el.load();
    if (!(cue.at > 0)) return;
    const onData = () => {
      this.cancel = null;
      el.currentTime = cue.at;
    };
    el.addEventListener("loadeddata", onData, { once: true });
    this.cancel = () => el.removeEventListener("loadeddata", onData);
  }

  /**
   * A start of `cue`: true when the waiting element holds it loaded at its start (and has not
   * failed), which is then the engine's to put on screen and play; false when the start has to
   * load (the waiting element goes on loading what it holds).
   */
  take(cue: HeldCue): boolean {
    const el = this.element();
    if (!el || !same(this.held, cue) || el.error || this.cancel !== null) return false;
    if (el.readyState < 2 || el.seeking || Math.abs(el.currentTime - cue.at) > AT_START_S) return false;
    this.forget();
    return true;
  }

  private forget(): void {
    this.cancel?.();
    this.cancel = null;
    this.held = null;
  }
}
