// Which cue each output holds prerolled: the cue that GO will start next (the selected one) waits
// on every output loaded and paused at its start position, off screen, so that GO only plays it.
// The manager tells each listening output the wanted cue once (`preroll-video`), again after a
// change of selection or trims, after the output's page (re)loaded, and after a start used up what
// it held (the element that held it is the one on screen then). A start of another cue leaves the
// prerolled one where it is.
import type { OutputEvents } from "../../shared/outputProtocol";

export type PrerollCue = OutputEvents["preroll-video"];

/** How long after a start the outputs and the LIVE element are left to it before they preroll again. */
export const PREROLL_QUIET_MS = 1000;
/**
 * How long a selection stands before its cue prerolls: keys passing over the rows load nothing
 * (a load beside the LIVE element held each key's paint by about 30 ms), and outputs on air do not
 * load every cue the operator passes over.
 */
export const PREROLL_SETTLE_MS = 300;

/** What a cue is prerolled as: its source at its start position. */
export function prerollOf(cue: { src: string; trimStart: number } | null | undefined): PrerollCue | null {
  return cue && cue.src ? { src: cue.src, trimStart: cue.trimStart } : null;
}

const same = (a: PrerollCue | null | undefined, b: PrerollCue | null | undefined) =>
  !!a && !!b && a.src === b.src && a.trimStart === b.trimStart;

export class Prerolls {
  private wanted: PrerollCue | null = null;
  /** Per output, what it was last told to hold; absent: nothing (or not known). */
  private readonly held = new Map<string, PrerollCue>();

  /** Sets the cue wanted on every output (null: none). */
  want(cue: PrerollCue | null): void {
    this.wanted = cue;
  }

  /**
   * The `preroll-video` each of `labels` needs to hold the wanted cue: for the outputs that do not
   * hold it, the cue, or an empty source where nothing is wanted and they hold something.
   */
  due(labels: readonly string[]): [label: string, payload: PrerollCue][] {
    const out: [string, PrerollCue][] = [];
    for (const label of labels) {
      const held = this.held.get(label);
      if (this.wanted ? same(held, this.wanted) : !held) continue;
      if (this.wanted) this.held.set(label, this.wanted);
      else this.held.delete(label);
      out.push([label, this.wanted ?? { src: "", trimStart: 0 }]);
    }
    return out;
  }

  /**
   * A `play-video` of `cue` goes to `label`: true when the output holds it prerolled, so that it
   * only plays (and holds nothing afterwards); false when it has to load the cue.
   */
  started(label: string, cue: PrerollCue): boolean {
    if (!same(this.held.get(label), cue)) return false;
    this.held.delete(label);
    return true;
  }

  /** The output's page (re)loaded or its window went: it holds nothing. */
  forget(label: string): void {
    this.held.delete(label);
  }
}
