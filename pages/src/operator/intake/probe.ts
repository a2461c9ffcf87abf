// What the page learns of a cue's file without showing it: its duration (from the core's
// probe, else from a hidden media element's metadata) and whether the web view plays it.
import { getShell } from "../../shared/shell";
import { setStreamedSource } from "../../shared/streamedSource";
import { afterNextPaint } from "../afterPaint";
import { fileExists } from "../missing/missingWatch";
import type { Cue } from "../model/cue";
import { emptyElement } from "../playback/cueElement";

export const METADATA_TIMEOUT_MS = 10_000;
export const PLAYABLE_TIMEOUT_MS = 8_000;
export const PROBE_CONCURRENCY = 3;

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
      setStreamedSource(el, src);
    },
    settle() {
      for (const [type, handler] of handlers) el.removeEventListener(type, handler);
      emptyElement(el);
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

/** Runs tasks, at most `limit` at a time, each as soon as a place is free, in the order given. */
export function limiter(limit: number) {
  let active = 0;
  const queue: (() => void)[] = [];
  const next = () => {
    if (active >= limit) return;
    const start = queue.shift();
    if (start) start();
  };
  return function run<T>(task: () => Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      queue.push(() => {
        active++;
        new Promise<T>((done) => done(task()))
          .then(resolve, reject)
          .finally(() => {
            active--;
            next();
          });
      });
      next();
    });
  };
}

/** The page's places for probes and tests: each holds at most one hidden media element. */
const pageSlots = limiter(PROBE_CONCURRENCY);

export interface ProbeSink {
  /** A duration found for a cue whose duration was unknown in the snapshot. */
  onDuration(id: string, duration: number): void;
  onProbeError(id: string): void;
}

/** The cues (id and source) whose probe or test has ended, reported or not: later runs leave them be. */
export type ProbeMemory = Set<string>;

/** The page's memories: a run that follows a change of the list probes only the cues it brought. */
const pageProbes: ProbeMemory = new Set();
const pageTests: ProbeMemory = new Set();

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
  sink.onDuration(cue.id, duration);
  return true;
}

/**
 * Probes the duration of each cue of a snapshot that has none and that `memory` does not hold
 * yet, three at a time, the next as soon as one ends; each probe that ends is remembered. A cue
 * whose duration is known is not probed: its file is tested when its row is shown
 * (`playabilityTests`). Once `cancelled` answers true the run starts no further probe and
 * reports nothing.
 */
export async function probePlaylist(
  cues: readonly Cue[],
  sink: ProbeSink,
  cancelled: () => boolean,
  memory: ProbeMemory = pageProbes,
  run = pageSlots,
): Promise<void> {
  const due = cues.filter((cue) => cue.duration === null && !memory.has(probeKey(cue)));
  await Promise.all(
    due.map((cue) =>
      run(async () => {
        if (!cancelled() && (await probeCue(cue, sink, cancelled))) memory.add(probeKey(cue));
      }).catch(() => {}),
    ),
  );
}

/**
 * The playability tests of the cues whose rows are shown. `request` (cue) queues the test of a
 * cue not tested yet (by id and source) and answers the withdrawal, called when the row goes:
 * a test not begun by then is dropped. A test runs in one of the page's places, once the rows
 * are painted: the exists check, then `checkPlayable`; a file that does not play is reported. A
 * file not there is not remembered, so it is tested when asked again.
 */
export function playabilityTests(onUnplayable: (id: string) => void, memory: ProbeMemory = pageTests, run = pageSlots) {
  const wanted = new Map<string, number>();
  const queued = new Set<string>();
  const want = (key: string, by: number) => {
    const n = (wanted.get(key) ?? 0) + by;
    if (n > 0) wanted.set(key, n);
    else wanted.delete(key);
  };
  return {
    request(cue: Cue): () => void {
      const key = probeKey(cue);
      if (memory.has(key)) return () => {};
      want(key, 1);
      if (!queued.has(key)) {
        queued.add(key);
        void run(async () => {
          // Rows come in a screenful at a time, and a test's media element holds the page for
          // longer than a frame: the rows are painted first.
          await new Promise<void>((painted) => afterNextPaint(painted));
          queued.delete(key);
          if (!wanted.has(key) || memory.has(key)) return;
          if (!(await fileExists(cue.path))) return;
          memory.add(key);
          if (!(await checkPlayable(cue.src))) onUnplayable(cue.id);
        }).catch(() => {});
      }
      let withdrawn = false;
      return () => {
        if (!withdrawn) want(key, -1);
        withdrawn = true;
      };
    },
  };
}
