// Bringing outputs to the current cue: the waits for the outputs' answers, the opening barrier,
// the joining of an added monitor, the catch-up of an output that reports ready, and the
// re-sync of a silent one. Every wait is bounded and serves one start (startIdentity.ts): it ends
// at once when another start begins, and the barrier then hands its outputs to that start
// instead of putting them back where it began.
import { monitorIndexOf, type OutputReportName } from "../../shared/outputProtocol";
import { effectiveGainDb } from "../playback/cueGain";
import { SEEK_LEAD_S } from "./driftVerdict";
import {
  beginStart,
  hasCurrentStart,
  isCurrentStart,
  isForOtherStart,
  markGiven,
  onNextStart,
  outputListening,
} from "./startIdentity";
import type { OutputCue, SyncContext } from "./syncContext";
import { frameBand, liveHasSource, ownerClock, SETTLE_MS } from "./syncTick";

export const BARRIER_WAIT_MS = 5000;
export const SEEK_PASS_MS = 1000;
export const JOIN_REVEAL_MS = 200;
/** The longest time an added output is corrected before it is revealed all the same. */
export const JOIN_LIMIT_MS = 6000;
/** How long a join waits for an output's report made after its last correction settled. */
export const JOIN_REPORT_MS = 1500;
/** In step at the reveal: within half a frame, or this much (s) when the frame interval is not known. */
export const JOIN_STEP_S = 0.02;

/** A wait for one report from each of a set of labels. */
export interface LabelWait {
  /** Settles once the listener is in place: send what must be answered only after it. */
  listening: Promise<void>;
  /** Settles with the number of distinct labels that answered. */
  done: Promise<number>;
}

/** A ready wait, and the start it was begun for. */
export interface ReadyWait extends LabelWait {
  start: number;
}

export interface WaitOptions {
  timeoutMs: number;
  /** The start the wait serves: it ends when another begins, and ignores answers for others. */
  start: number;
  onTimeout?: (answered: number, expected: number) => void;
  onReport?: (label: string) => void;
}

/**
 * Listens for `event` until every label has sent it once, `timeoutMs` passed or another start
 * began. Reports of other labels are ignored; `onReport` sees each first report of a label.
 */
export function waitForLabels(
  ctx: SyncContext,
  event: OutputReportName,
  labels: readonly string[],
  { timeoutMs, start, onTimeout, onReport }: WaitOptions,
): LabelWait {
  const expected = new Set(labels);
  const answered = new Set<string>();
  if (expected.size === 0 || !isCurrentStart(ctx.state, start)) {
    return { listening: Promise.resolve(), done: Promise.resolve(answered.size) };
  }
  let finish: (n: number) => void = () => {};
  const done = new Promise<number>((resolve) => (finish = resolve));
  let unlisten: (() => void) | null = null;
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    cancelWatch();
    unlisten?.();
    finish(answered.size);
  };
  const timer = setTimeout(() => {
    if (ended) return;
    onTimeout?.(answered.size, expected.size);
    end();
  }, timeoutMs);
  const cancelWatch = onNextStart(ctx.state, end);
  const listening = ctx
    .listen(event, (payload) => {
      const label = (payload as { label?: unknown })?.label;
      if (ended || typeof label !== "string" || !expected.has(label) || answered.has(label)) return;
      if (isForOtherStart(payload, start)) return;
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
export function readyBarrier(ctx: SyncContext, labels: readonly string[]): ReadyWait {
  const start = ctx.state.starts.current.id;
  const wait = waitForLabels(ctx, "output-ready", labels, {
    timeoutMs: BARRIER_WAIT_MS,
    start,
    onTimeout: (n, of) => console.warn(`[syncBarrier] output-ready timeout, continuing with ${n}/${of}`),
    onReport: (label) => {
      outputListening(ctx.state, label);
      ctx.state.heartbeatTimes.set(label, ctx.now());
    },
  });
  return { ...wait, start };
}

/** A `seek-video` to every label, and the wait for their `output-seeked`. */
export async function seekPass(ctx: SyncContext, labels: readonly string[], time: number, start: number): Promise<void> {
  const wait = waitForLabels(ctx, "output-seeked", labels, { timeoutMs: SEEK_PASS_MS, start });
  await wait.listening;
  if (!isCurrentStart(ctx.state, start)) return;
  for (const label of labels) ctx.send(label, "seek-video", { time, start });
  await wait.done;
}

/** Where the cue is: where a start loads it, else where the LIVE element's sound is. */
export function livePosition(ctx: SyncContext): number {
  const starting = ctx.startingAt();
  if (starting !== null) return starting;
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
    start: ctx.state.starts.current.id,
  });
  markGiven(ctx.state, label);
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

/**
 * Another start than `start` is current, or another cue than `cueId` (one started while no
 * output was published, which the bus did not see: it becomes a start of its own, which no
 * output has).
 */
function startChanged(ctx: SyncContext, start: number, cueId: string): boolean {
  if (!isCurrentStart(ctx.state, start)) return true;
  const cue = ctx.currentCue();
  if (cue?.id === cueId) return false;
  beginStart(ctx.state, cue ? "play" : "stop", []);
  return true;
}

/**
 * A barrier whose start was replaced while it waited (a GO, a restart, a seek or a stop): it ends
 * at once. The outputs that the new start reached already play it and are revealed; those that
 * listen but did not get it are brought to it as if each had just reported ready, and revealed.
 * Those not listening yet (their pages still load) join the new start as an added monitor does,
 * revealed once in step. `playOn`: the barrier holds a cue that was playing, whose new start is
 * a seek made while the barrier held everything paused: the LIVE element and the outputs play on.
 * `holding`: the barrier had given the outputs its cue. A seek moves only a cue an output holds,
 * so one that got the seek before the cue is brought to it as if it had just reported ready.
 */
async function endForNewStart(
  ctx: SyncContext,
  labels: readonly string[],
  reveal: (labels: readonly string[]) => void,
  playOn: boolean,
  holding: boolean,
): Promise<void> {
  ctx.state.syncInProgress = false;
  const open = labels.filter((l) => ctx.labels().includes(l));
  const seek = ctx.state.starts.current.kind === "seek";
  const resume = playOn && seek && ctx.currentCue() !== null;
  if (resume) ctx.liveElement()?.play()?.catch(() => {});
  const late: string[] = [];
  for (const label of open) {
    if (hasCurrentStart(ctx.state, label) && (holding || !seek)) {
      if (resume) ctx.send(label, "resume-video", {});
    } else if (ctx.state.starts.listening.has(label)) {
      handleOutputReady(ctx, label, resume ? false : undefined);
    } else late.push(label);
  }
  reveal(open.filter((l) => !late.includes(l)));
  if (!late.length || !ctx.currentCue()) return reveal(late);
  ctx.state.syncInProgress = true;
  await syncNewOutputs(ctx, late, readyBarrier(ctx, late));
}
/** Outputs opened while a cue is current: all brought to one paused frame, then started together. */
export async function syncBarrier(ctx: SyncContext, labels: readonly string[], ready: ReadyWait): Promise<void> {
  // All at once; only the outputs a new start leaves to join later are kept back.
  const revealAll = (shown: readonly string[] = labels) => {
    if (shown.length === labels.length) ctx.fade("all", 0, 0);
    else for (const label of shown) ctx.fade(label, 0, 0);
  };
  const start = ready.start;
  try {
    const cue = ctx.currentCue();
    if (!cue) return;
    if (startChanged(ctx, start, cue.id)) return await endForNewStart(ctx, labels, revealAll, false, false);
    const live = ctx.liveElement();
    // A LIVE element that is still loading its cue is about to play: not paused.
    const wasPaused = live ? live.paused && ctx.isPaused() : true;
    if (live && !live.paused) live.pause();
    const position = livePosition(ctx);

    await ready.done;
    if (startChanged(ctx, start, cue.id)) return await endForNewStart(ctx, labels, revealAll, !wasPaused, false);
    ctx.ensureOwner();
    if (labels.length) {
      const wait = waitForLabels(ctx, "sync-ready", labels, {
        timeoutMs: BARRIER_WAIT_MS,
        start,
        onTimeout: (n, of) => console.warn(`[syncBarrier] sync-ready timeout, continuing with ${n}/${of}`),
      });
      await wait.listening;
      for (const label of labels) syncOne(ctx, cue, label, position, true);
      await wait.done;
      if (startChanged(ctx, start, cue.id)) return await endForNewStart(ctx, labels, revealAll, !wasPaused, true);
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

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** How many reports of an output a join judges it by, after each correction. */
export const JOIN_SAMPLES = 3;

/**
 * The drift (s, positive: ahead) of `label` against the owner, by the median of its next
 * JOIN_SAMPLES reports that arrive at or after `notBefore` (ms), each against the owner's clock
 * at its arrival; null when they do not come within JOIN_REPORT_MS or the start changes.
 */
async function driftAfter(ctx: SyncContext, label: string, notBefore: number, start: number) {
  const deadline = Math.max(ctx.now(), notBefore) + JOIN_REPORT_MS;
  const drifts: number[] = [];
  let band = 0;
  let seen = -1;
  while (drifts.length < JOIN_SAMPLES) {
    if (ctx.now() >= deadline || !isCurrentStart(ctx.state, start)) return null;
    const report = ctx.state.timeReports.get(label);
    const owner = ctx.owner() === null ? undefined : ctx.state.timeReports.get(ctx.owner()!);
    if (report && owner && !owner.stuck && report.arrivedAt >= notBefore && report.arrivedAt !== seen) {
      seen = report.arrivedAt;
      const ownerThen = owner.time + ((report.arrivedAt - owner.arrivedAt) / 1000) * ctx.speed();
      drifts.push(report.time - ownerThen);
      band = frameBand(report.frameInterval, owner.frameInterval);
    }
    await delay(50);
  }
  drifts.sort((a, b) => a - b);
  return { d: drifts[Math.floor(drifts.length / 2)], band };
}

/**
 * Brings an added output that plays the cue in step with the owner before it is shown: a seek a
 * little ahead of the owner (seeks land late), then holds for what it is ahead, each judged by
 * reports made after the correction settled, until its picture is within half a frame of the
 * owner's. A hold moves the picture by its length, to a few ms; what the reports tell right after
 * a seek runs ahead of the screen by up to a frame at times (the seek's first frames reach the
 * screen a frame later than they are counted), so the hold given from it keeps back one frame, and
 * the next, judged by reports made after a hold, takes the rest.
 * Ends without a result when the owner gives no clock, the start changes or time runs out.
 */
export async function bringInStep(ctx: SyncContext, label: string, start: number): Promise<void> {
  const until = ctx.now() + JOIN_LIMIT_MS;
  let seekNext = true;
  let sought = false;
  while (ctx.now() < until && isCurrentStart(ctx.state, start)) {
    const clock = ownerClock(ctx);
    if (clock?.label === label) return;
    if (!clock) {
      // The owner's reports are late or its picture stands still: wait for its clock.
      await delay(SETTLE_MS);
      continue;
    }
    if (seekNext) {
      await seekPass(ctx, [label], clock.time + SEEK_LEAD_S * ctx.speed(), start);
      seekNext = false;
      sought = true;
    }
    const drift = await driftAfter(ctx, label, ctx.now() + SETTLE_MS, start);
    if (!drift) continue;
    const frame = drift.band || 2 * JOIN_STEP_S;
    const afterSeek = sought;
    sought = false;
    if (!afterSeek && Math.abs(drift.d) <= frame / 2) return;
    if (drift.d < 0) {
      seekNext = true;
      continue;
    }
    // After a seek at least the shortest hold: the reports after a hold tell where it stands.
    const ahead = afterSeek ? drift.d - frame : drift.d;
    const ms = Math.max(1, Math.round((ahead * 1000) / ctx.speed()));
    ctx.send(label, "hold-video", { ms });
    await delay(ms);
  }
}

/** An output added while a cue is current: joined in step with the owner, then revealed over 200 ms. */
export async function syncNewOutputs(ctx: SyncContext, labels: readonly string[], ready: ReadyWait): Promise<void> {
  const start = ready.start;
  let targets: string[] = [];
  const reveal = (shown: readonly string[] = targets) => {
    for (const label of shown) {
      ctx.fade(label, 0, JOIN_REVEAL_MS);
      ctx.state.heartbeatTimes.set(label, ctx.now());
    }
  };
  try {
    const cue = ctx.currentCue();
    if (!cue) return;
    await ready.done;
    targets = labels.filter((l) => ctx.labels().includes(l));
    if (startChanged(ctx, start, cue.id)) return await endForNewStart(ctx, targets, reveal, false, false);
    ctx.ensureOwner();
    if (!targets.length) return;
    const position = livePosition(ctx);
    const paused = ctx.isPaused();
    const wait = waitForLabels(ctx, "sync-ready", targets, {
      timeoutMs: BARRIER_WAIT_MS,
      start,
      onTimeout: (n, of) => console.warn(`[syncNewOutputs] sync-ready timeout ${n}/${of}`),
    });
    await wait.listening;
    for (const label of targets) {
      syncOne(ctx, cue, label, position, paused);
      sendFollowUp(ctx, label);
    }
    await wait.done;
    if (!paused) {
      for (const label of targets) ctx.state.joining.add(label);
      await Promise.all(targets.map((label) => bringInStep(ctx, label, start)));
    }
    if (startChanged(ctx, start, cue.id)) return await endForNewStart(ctx, targets, reveal, false, true);
    reveal();
  } finally {
    for (const label of targets) ctx.state.joining.delete(label);
    ctx.state.syncInProgress = false;
  }
}

/**
 * An output that reported ready outside a barrier (a late start or a reload) joins the cue.
 * `paused` overrides the engine's paused state, which lags behind a barrier that just ended.
 */
export function handleOutputReady(ctx: SyncContext, label: unknown, paused?: boolean): void {
  if (typeof label !== "string" || !ctx.labels().includes(label) || ctx.state.syncInProgress) return;
  ctx.ensureOwner(label);
  const cue = ctx.currentCue();
  if (!cue) return;
  const position = livePosition(ctx);
  const muted = label !== ctx.owner();
  if (paused ?? ctx.isPaused()) {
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
      start: ctx.state.starts.current.id,
    });
    markGiven(ctx.state, label);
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
