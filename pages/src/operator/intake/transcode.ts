// The conversion of a file that the web view cannot play into the core's cached MP4 copy, and
// the one converting state the playlist shows. Several conversions may run; only the shown one
// writes and clears the shown state, and a cue already converting cannot be converted again.
import { getShell, type Unlisten } from "../../shared/shell";
import type { Cue } from "../model/cue";
import { allowOnce } from "./allowOnce";
import { mediaUrl } from "./mediaUrl";
import { probeDuration } from "./probe";

interface TranscodeProgress {
  item_id: string;
  percent: number;
}

export interface ConvertedSource {
  src: string;
  /** From the copy's metadata; null when that probe failed. */
  duration: number | null;
}

/**
 * Converts one cue's file; `onPercent` hears its progress in whole percent from the first
 * event (0) on. Fails as the command fails, or when the copy gets no media URL.
 */
export async function convertCue(cue: Pick<Cue, "id" | "path">, onPercent: (percent: number) => void): Promise<ConvertedSource> {
  const shell = getShell();
  const unlisten: Unlisten = await shell.listen<TranscodeProgress>("transcode-progress", (p) => {
    if (p && p.item_id === cue.id && typeof p.percent === "number") onPercent(Math.round(p.percent));
  });
  try {
    const copy = await shell.invoke<string>("transcode_media", { inputPath: cue.path, itemId: cue.id });
    await allowOnce(copy);
    const src = await mediaUrl(copy);
    const duration = await probeDuration(src).catch(() => null);
    return { src, duration };
  } finally {
    unlisten();
  }
}

/** The shown converting state: the cue whose progress shows, or none, and its percent. */
export interface ConvertingView {
  transcodingId: string | null;
  transcodePercent: number;
}

export interface ConversionHost {
  /** The cue of that id in the current playlist. */
  findCue(id: string): Cue | undefined;
  show(view: ConvertingView): void;
  /** The ids converting now changed. */
  running(ids: ReadonlySet<string>): void;
  /** The conversion succeeded: the cue plays the copy from now on. */
  converted(id: string, source: ConvertedSource): void;
}

/** Runs conversions for one page; `onConvert` is the Convert button. */
export function conversions(host: ConversionHost) {
  const running = new Set<string>();
  let shownId: string | null = null;

  async function onConvert(id: string): Promise<void> {
    const cue = host.findCue(id);
    if (!cue || running.has(id)) return;
    running.add(id);
    host.running(new Set(running));
    shownId = id;
    host.show({ transcodingId: id, transcodePercent: 0 });
    try {
      const source = await convertCue(cue, (percent) => {
        if (shownId === id) host.show({ transcodingId: id, transcodePercent: percent });
      });
      host.converted(id, source);
    } catch (e) {
      console.error("[transcode] Failed:", e);
      await getShell().dialog.message(`Conversion failed: ${e}`, { title: "Conversion Error", kind: "error" });
    } finally {
      running.delete(id);
      host.running(new Set(running));
      if (shownId === id) {
        shownId = null;
        host.show({ transcodingId: null, transcodePercent: 0 });
      }
    }
  }
  return { onConvert };
}
