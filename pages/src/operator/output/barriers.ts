// Bringing outputs to the current cue: the waits for the outputs' answers, the opening barrier,
// the joining of an added monitor, the catch-up of an output that reports ready, and the
// re-sync of a silent one. Every wait is bounded; an output that never answers only delays.
import { monitorIndexOf, type OutputReportName } from "../../shared/outputProtocol";
import { effectiveGainDb } from "../playback/cueGain";
import type { OutputCue, SyncContext } from "./syncContext";
import { liveHasSource, ownerClock } from "./syncTick";

export const BARRIER_WAIT_MS = 5000;
export const SEEK_PASS_MS = 1000;
export const SEEK_PASSES = 2;
export const JOIN_REVEAL_MS = 200;

/** A wait for one report from each of a set of labels. */
export interface LabelWait {
  /** Settles once the listener is in place: send what must be answered only after it. */
  listening: Promise<void>;
  /** Settles with the number of distinct labels that answered. */
  done: Promise<number>;
}

/**
 * Listens for `event` until every label has sent it once or `timeoutMs` passed. Reports of
 * other labels are ignored; `onReport` sees each first report of a label.
 */
export function waitForLabels(
  ctx: SyncContext,
  event: OutputReportName,
  labels: readonly string[],
  timeoutMs: number,
  onTimeout?: (answered: number, expected: number) => void,
  onReport?: (label: string) => void,
): LabelWait {
  const expected = new Set(labels);
  const answered = new Set<string>();
  if (expected.size === 0) return { listening: Promise.resolve(), done: Promise.resolve(0) };
  let finish: (n: number) => void = () => {};
  const done = new Promise<number>((resolve) => (finish = resolve));
  let unlisten: (() => void) | null = null;
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    unlisten?.();
    finish(answered.size);
  };
  const timer = setTimeout(() => {
    if (ended) return;
    onTimeout?.(answered.size, expected.size);
    end();
  }, timeoutMs);
  const listening = ctx
    .listen(event, (payload) => {
      const label = (payload as { label?: unknown })?.label;
      if (ended || typeof label !== "string" || !expected.has(label) || answered.has(label)) return;
      answered.add(label);
      onReport?.(label);
      if (answered.size === expected.size) end();
    })
    .then(
      (u) => {
        if (ended) u();
        else unlisten = u;
      },
      () => {},
    );
  return { listening, done };
}

/** The wait for `output-ready` from every label, started before their windows exist. */
export function readyBarrier(ctx: SyncContext, labels: readonly string[]): LabelWait {
  return waitForLabels(
    ctx,
    "output-ready",
    labels,
    BARRIER_WAIT_MS,
    (n, of) => console.warn(`[syncBarrier] output-ready timeout, continuing with ${n}/${of}`),
    (label) => ctx.state.heartbeatTimes.set(label, ctx.now()),
  );
}

/** A `seek-video` to every label, and the wait for their `output-seeked`. */
export async function seekPass(ctx: SyncContext, labels: readonly string[], time: number): Promise<void> {
  const wait = waitForLabels(ctx, "output-seeked", labels, SEEK_PASS_MS);
  await wait.listening;
  for (const label of labels) ctx.send(label, "seek-video", { time });
  await wait.done;
}

export function livePosition(ctx: SyncContext): number {
  const live = ctx.liveElement();
  return liveHasSource(live) && live.currentTime > 0 ? ctx.liveHeardTime() : ctx.engineTime();
}

function sendSync(ctx: SyncContext, cue: OutputCue, label: string, time: number, paused: boolean): void {
  const muted = label !== ctx.owner();
  ctx.send(label, "sync-video", {
    src: cue.src,
    time,
    paused,
    volume: muted ? 0 : 1,
    muted,
    gainDb: effectiveGainDb(cue.gainDb),
    masterGain: ctx.masterVolume(),
    audioSink: ctx.audioSink(),
  });
}

/** The speed when it is not 1, then the monitor's stored display mode. */
export function sendFollowUp(ctx: SyncContext, label: string): void {
  const rate = ctx.speed();
  if (rate !== 1) ctx.send(label, "set-playback-rate", { rate });
  const n = monitorIndexOf(label);
  const mode = n === null ? undefined : ctx.fitMode(n);
  if (mode !== undefined) ctx.send(label, "set-fit-mode", { mode });
}

function syncOne(ctx: SyncContext, cue: OutputCue, label: string, time: number, paused: boolean): void {
  ctx.send(label, "set-muted", { muted: label !== ctx.owner() });
  sendSync(ctx, cue, label, time, paused);
}

/** `id` is still the current cue. A barrier that finds another cue (or none) must not sync. */
function stillCurrent(ctx: SyncContext, id: string): boolean {
  return ctx.currentCue()?.id === id;
}

/**
 * A barrier whose cue was replaced or stopped while it waited: the outputs it holds are brought
 * to whatever is current now, as if each had just reported ready, and revealed.
 */
function abandon(ctx: SyncContext, labels: readonly string[], reveal: () => void): void {
  ctx.state.syncInProgress = false;
  for (const label of labels) if (ctx.labels().includes(label)) handleOutputReady(ctx, label);
  reveal();
}

/** Outputs opened while a cue is current: all brought to one paused frame, then started together. */
export async function syncBarrier(ctx: SyncContext, labels: readonly string[], ready: Promise<number>): Promise<void> {
  const revealAll = () => ctx.fade("all", 0, 0);
  try {
    const cue = ctx.currentCue();
    if (!cue) return;
    const live = ctx.liveElement();
    // A LIVE element that is still loading its cue is about to play: not paused.
    const wasPaused = live ? live.paused && ctx.isPaused() : true;
    if (live && !live.paused) live.pause();
    const position = livePosition(ctx);

    await ready;
    if (!stillCurrent(ctx, cue.id)) return abandon(ctx, labels, revealAll);
    ctx.ensureOwner();
    if (labels.length) {
      const wait = waitForLabels(ctx, "sync-ready", labels, BARRIER_WAIT_MS, (n, of) =>
        console.warn(`[syncBarrier] sync-ready timeout, continuing with ${n}/${of}`),
      );
      await wait.listening;
      for (const label of labels) syncOne(ctx, cue, label, position, true);
      await wait.done;
      if (!stillCurrent(ctx, cue.id)) return abandon(ctx, labels, revealAll);
      for (const label of labels) sendFollowUp(ctx, label);
    }
    if (!wasPaused) {
      for (const label of labels) ctx.send(label, "resume-video", {});
      const el = ctx.liveElement();
      if (el) {
        el.currentTime = position;
        el.play()?.catch(() => {});
      }
    }
    revealAll();
  } finally {
    ctx.state.syncInProgress = false;
  }
}

/** An output added while a cue is current: joined at the owner's time, then revealed over 200 ms. */
export async function syncNewOutputs(
  ctx: SyncContext,
  labels: readonly string[],
  ready: Promise<number>,
): Promise<void> {
  try {
    const cue = ctx.currentCue();
    if (!cue) return;
    await ready;
    const targets = labels.filter((l) => ctx.labels().includes(l));
    const reveal = () => {
      for (const label of targets) {
        ctx.fade(label, 0, JOIN_REVEAL_MS);
        ctx.state.heartbeatTimes.set(label, ctx.now());
      }
    };
    if (!stillCurrent(ctx, cue.id)) return abandon(ctx, targets, reveal);
    ctx.ensureOwner();
    if (!targets.length) return;
    const position = livePosition(ctx);
    const paused = ctx.isPaused();
    const wait = waitForLabels(ctx, "sync-ready", targets, BARRIER_WAIT_MS, (n, of) =>
      console.warn(`[syncNewOutputs] sync-ready timeout ${n}/${of}`),
    );
    await wait.listening;
    for (const label of targets) {
      syncOne(ctx, cue, label, position, paused);
      sendFollowUp(ctx, label);
    }
    await wait.done;
    if (!paused) {
      for (let pass = 0; pass < SEEK_PASSES; pass++) {
        if (!stillCurrent(ctx, cue.id)) return abandon(ctx, targets, reveal);
        await seekPass(ctx, targets, ownerClock(ctx)?.time ?? livePosition(ctx));
      }
    }
    if (!stillCurrent(ctx, cue.id)) return abandon(ctx, targets, reveal);
    reveal();
  } finally {
    ctx.state.syncInProgress = false;
  }
}

/** An output that reported ready outside a barrier (a late start or a reload) joins the cue. */
export function handleOutputReady(ctx: SyncContext, label: unknown): void {
  if (typeof label !== "string" || !ctx.labels().includes(label) || ctx.state.syncInProgress) return;
  ctx.ensureOwner(label);
  const cue = ctx.currentCue();
  if (!cue) return;
  const position = livePosition(ctx);
  const muted = label !== ctx.owner();
  if (ctx.isPaused()) {
    sendSync(ctx, cue, label, position, true);
  } else {
    const elapsed = Math.max(0, position - cue.trimStart);
    ctx.send(label, "play-video", {
      src: cue.src,
      trimStart: position,
      fadeInDuration: Math.max(0, ((cue.fadeIn ?? 0) - elapsed) * 1000),
      muted,
      gainDb: effectiveGainDb(cue.gainDb),
      masterGain: ctx.masterVolume(),
      audioSink: ctx.audioSink(),
    });
  }
  sendFollowUp(ctx, label);
  ctx.send(label, "set-muted", { muted });
  ctx.state.heartbeatTimes.set(label, ctx.now());
}

/** An output whose heartbeat went silent: re-synced at the owner's time; no answer awaited. */
export function resyncOutput(ctx: SyncContext, label: string): void {
  const cue = ctx.currentCue();
  if (!cue) return;
  ctx.ensureOwner();
  const time = ownerClock(ctx)?.time ?? livePosition(ctx);
  syncOne(ctx, cue, label, time, ctx.isPaused());
  sendFollowUp(ctx, label);
}
