// What the page learns of a cue's file without showing it: its duration (from the core's
// probe, else from a hidden media element's metadata) and whether the web view plays it.
import { getShell } from "../../shared/shell";
import { fileExists } from "../missing/missingWatch";
import type { Cue } from "../model/cue";

export const METADATA_TIMEOUT_MS = 10_000;
export const PLAYABLE_TIMEOUT_MS = 8_000;
export const PROBE_BATCH = 3;

interface MediaInfo {
  duration: number;
}

/**
 * A media element never attached to the document, loading `src` until `settle` is called;
 * settling removes its handlers and stops its loading.
 */
function hiddenMedia(src: string, preload: "metadata" | "auto") {
  const el = document.createElement("video");
  el.preload = preload;
  const handlers: [string, EventListener][] = [];
  return {
    el,
    on(type: string, handler: () => void) {
      handlers.push([type, handler]);
      el.addEventListener(type, handler);
    },
    start() {
      el.src = src;
    },
    settle() {
      for (const [type, handler] of handlers) el.removeEventListener(type, handler);
      el.removeAttribute("src");
      el.load();
    },
  };
}

/** The file's duration from its metadata; fails on an element error or after 10 s. */
export function probeMetadata(src: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const media = hiddenMedia(src, "metadata");
    const finish = (fn: () => void) => {
      clearTimeout(timer);
      media.settle();
      fn();
    };
    const timer = setTimeout(
      () => finish(() => reject(new Error(`Timeout probing metadata for: ${src}`))),
      METADATA_TIMEOUT_MS,
    );
    media.on("loadedmetadata", () => {
      const duration = media.el.duration;
      finish(() => resolve(duration));
    });
    media.on("error", () => finish(() => reject(new Error(`Failed to load metadata for: ${src}`))));
    media.start();
  });
}

/** Whether the web view plays the file: data loaded or playable is yes, an error no; after 8 s yes. */
export function checkPlayable(src: string): Promise<boolean> {
  return new Promise((resolve) => {
    const media = hiddenMedia(src, "auto");
    const finish = (playable: boolean) => {
      clearTimeout(timer);
      media.settle();
      resolve(playable);
    };
    const timer = setTimeout(() => finish(true), PLAYABLE_TIMEOUT_MS);
    media.on("loadeddata", () => finish(true));
    media.on("canplay", () => finish(true));
    media.on("error", () => finish(false));
    media.start();
  });
}

/** The core's probe when a path is given and it finds a duration above 0, else the metadata probe. */
export async function probeDuration(src: string, path?: string): Promise<number> {
  if (path) {
    try {
      const info = await getShell().invoke<MediaInfo>("native_open", { path });
      if (info && typeof info.duration === "number" && info.duration > 0) return info.duration;
    } catch {
      // The metadata probe below decides.
    }
  }
  return probeMetadata(src);
}

export interface ProbeSink {
  /** A duration found for a cue whose duration was unknown in the snapshot. */
  onDuration(id: string, duration: number): void;
  onProbeError(id: string): void;
}

/** The cues (id and source) whose probe has ended, reported or not: a later run leaves them be. */
export type ProbeMemory = Set<string>;

/** The page's memory: a run that follows a change of the list probes only the cues it brought. */
const pageProbes: ProbeMemory = new Set();

const probeKey = (cue: Cue) => `${cue.id}\n${cue.src}`;

async function probeCue(cue: Cue, sink: ProbeSink, cancelled: () => boolean): Promise<boolean> {
  // A file not there now is probed again once it is back.
  if (!(await fileExists(cue.path))) return false;
  if (cancelled()) return false;
  let duration: number;
  try {
    duration = await probeDuration(cue.src, cue.path);
  } catch {
    if (cancelled()) return false;
    sink.onProbeError(cue.id);
    return true;
  }
  if (cancelled()) return false;
  if (cue.duration === null) sink.onDuration(cue.id, duration);
  const playable = await checkPlayable(cue.src);
  if (cancelled()) return false;
  if (!playable) sink.onProbeError(cue.id);
  return true;
}

/**
 * Probes and tests the cues of a snapshot that `memory` does not hold yet, three at a time, each
 * batch after the previous one has ended; each probe that ends is remembered. Once `cancelled`
 * answers true the run starts no further step and reports nothing.
 */
export async function probePlaylist(
  cues: readonly Cue[],
  sink: ProbeSink,
  cancelled: () => boolean,
  memory: ProbeMemory = pageProbes,
): Promise<void> {
  const due = cues.filter((cue) => !memory.has(probeKey(cue)));
  for (let i = 0; i < due.length && !cancelled(); i += PROBE_BATCH) {
    await Promise.all(
      due.slice(i, i + PROBE_BATCH).map(async (cue) => {
        if (await probeCue(cue, sink, cancelled)) memory.add(probeKey(cue));
      }),
    );
  }
}
