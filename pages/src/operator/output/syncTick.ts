// The once-a-second correction against the audio owner's clock: heartbeat watch, holds and
// throttled seeks of the following outputs, and the LIVE element's own trim, hold or jump. The
// owner itself is never held or seeked, so the heard sound is never interrupted. Positions are
// the shown pictures' (reported by the outputs as `shownTime`, shownFrame.ts), in which a seek
// to t shows t.
//
// The outputs are never rate-trimmed: each feeds its audio chain, and on WebKitGTK every rate
// change of such an element throws its picture about a second ahead, so a 2 % trim meant to take
// back 60 ms was a 1 s jump. From 1.5 s of drift on they are seeked to the owner's time; below
// that an output ahead is held back and one behind is seeked a little ahead (fineCorrection).
// After a correction an output is judged again only by a report made after it settled. LIVE,
// which feeds the operator's chain, is corrected in the same way from several frames of drift on.
import { debugLog } from "../debugLog";
import { LIVE_LIMITS, OUTPUT_LIMITS, SEEK_LEAD_S, driftVerdict, fineCorrection, frameDrift } from "./driftVerdict";
import type { SyncContext } from "./syncContext";

export const SYNC_TICK_MS = 1000;
export const HEARTBEAT_SILENCE_MS = 5000;
export const REPORT_VALID_MS = 1500;
export const DRIFT_SEEK_GAP_MS = 2000;
export const LIVE_SEEK_STREAK = 3;
/** Time after a seek or the end of a hold before an output's reports count again. */
export const SETTLE_MS = 500;

export interface OwnerClock {
  label: string;
  time: number;
  frameInterval?: number;
}

/** The owner's time extrapolated to now, while its last report is fresh and its picture moves. */
export function ownerClock(ctx: SyncContext): OwnerClock | null {
  const owner = ctx.owner();
  if (owner === null || !ctx.labels().includes(owner)) return null;
  const report = ctx.state.timeReports.get(owner);
  const now = ctx.now();
  // A stuck owner is mended by its page; nothing follows it meanwhile.
  if (!report || report.stuck || now - report.arrivedAt >= REPORT_VALID_MS) return null;
  return { label: owner, time: reportedNow(ctx, report), frameInterval: report.frameInterval };
}

/** A report's time, extrapolated to now at the speed. */
export function reportedNow(ctx: SyncContext, report: { time: number; arrivedAt: number }): number {
  return report.time + ((ctx.now() - report.arrivedAt) / 1000) * ctx.speed();
}

/** The larger of two frame intervals: the band within which two pictures are in step. */
export function frameBand(a: number | null | undefined, b: number | null | undefined): number {
  return Math.max(a ?? 0, b ?? 0);
}

export function liveHasSource(el: HTMLMediaElement | null): el is HTMLMediaElement {
  return !!el && !!(el.currentSrc || el.getAttribute("src"));
}

function setLiveRate(el: HTMLMediaElement, rate: number): void {
  el.preservesPitch = true;
  el.playbackRate = rate;
}

/** What the tick does for an output whose heartbeat went silent. */
export interface SilenceMends {
  /** Brings it to the cue again: a page that lost what it was sent answers once more. */
  resync(label: string): void;
  /** Opens its window anew: a page that answers nothing after its re-sync has hung. */
  reopen(label: string): void;
}

export function syncTick(ctx: SyncContext, mends: SilenceMends): void {
  const s = ctx.state;
  const now = ctx.now();
  const labels = ctx.labels();
  const open = new Set(labels);

  for (const label of labels) {
    const heard = s.heartbeatTimes.get(label);
    if (heard === undefined || now - heard <= HEARTBEAT_SILENCE_MS) continue;
    const silent = `${label} silent for ${((now - heard) / 1000).toFixed(1)} s`;
    if (s.resynced.has(label)) {
      debugLog("Sync", `${silent} after its re-sync → window opened anew`);
      s.resynced.delete(label);
      s.heartbeatTimes.delete(label);
      mends.reopen(label);
    } else {
      debugLog("Sync", `${silent} → re-synced`);
      mends.resync(label);
      s.resynced.add(label);
      s.heartbeatTimes.set(label, now);
    }
  }
  for (const label of [...s.timeReports.keys()]) if (!open.has(label)) s.timeReports.delete(label);
  for (const label of [...s.lastDrift.keys()]) if (!open.has(label)) s.lastDrift.delete(label);
  for (const label of [...s.settledAt.keys()]) if (!open.has(label)) s.settledAt.delete(label);

  const speed = ctx.speed();
  const live = ctx.liveElement();
  const clock = ownerClock(ctx);
  if (ctx.isPaused() || !clock) {
    if (s.liveTrimmed) {
      if (live) setLiveRate(live, speed);
      s.liveTrimmed = false;
    }
    delete s.liveFine.lastDrift;
    return;
  }

  for (const [label, report] of s.timeReports) {
    if (label === clock.label || s.joining.has(label) || now - report.arrivedAt >= REPORT_VALID_MS) continue;
    const d = frameDrift(reportedNow(ctx, report) - clock.time, frameBand(report.frameInterval, clock.frameInterval));
    if (report.arrivedAt < (s.settledAt.get(label) ?? 0)) continue;
    const previous = s.lastDrift.get(label);
    s.lastDrift.set(label, d);
    const settle = (at: number) => {
      s.settledAt.set(label, at);
      s.lastDrift.delete(label);
    };
    const seekGapPassed = now - s.lastDriftSeekAt > DRIFT_SEEK_GAP_MS;
    if (driftVerdict(d, false, false).action === "seek") {
      if (seekGapPassed) {
        ctx.send(label, "seek-video", { time: clock.time });
        s.lastDriftSeekAt = now;
        settle(now + SETTLE_MS);
      }
      continue;
    }
    const fine = fineCorrection(d, previous);
    if (fine.action === "hold") {
      const ms = Math.round(fine.ms / speed); // media time, taken back at the speed
      ctx.send(label, "hold-video", { ms });
      settle(now + ms + SETTLE_MS);
    } else if (fine.action === "lead-seek" && seekGapPassed) {
      ctx.send(label, "seek-video", { time: clock.time + SEEK_LEAD_S * speed });
      s.lastDriftSeekAt = now;
      settle(now + SETTLE_MS);
    }
  }

  const liveShown = liveHasSource(live) && !live.paused && live.currentTime > 0 ? ctx.liveShownTime() : null;
  if (live && liveShown !== null) {
    // The LIVE element is trimmed only while it feeds no chain (its rate change then keeps it in place).
    const d = frameDrift(liveShown - clock.time, frameBand(ctx.liveFrameInterval(), clock.frameInterval));
    const trimmable = !ctx.liveFeedsChain();
    const verdict = driftVerdict(d, s.liveTrimmed, trimmable);
    if (verdict.action === "seek") {
      delete s.liveFine.lastDrift;
      s.liveSeekStreak++;
      if (s.liveTrimmed) {
        setLiveRate(live, speed);
        s.liveTrimmed = false;
      }
      if (s.liveSeekStreak >= LIVE_SEEK_STREAK) {
        s.liveSeekStreak = 0;
        live.currentTime = clock.time;
      }
    } else {
      s.liveSeekStreak = 0;
      if (verdict.action === "trim") {
        setLiveRate(live, speed * verdict.factor);
        s.liveTrimmed = verdict.factor !== 1;
      } else if (!trimmable) correctLiveFinely(ctx, live, d, clock.time);
    }
  }
}

/**
 * LIVE, which cannot be trimmed, `d` off the owner beyond the frame band: held when it is ahead,
 * seeked a little ahead when it is behind, as an output is, from LIVE_LIMITS on. The hold after a
 * lead seek takes back what the seek left from the outputs' limit: the lead was made on purpose.
 */
function correctLiveFinely(ctx: SyncContext, live: HTMLMediaElement, d: number, ownerTime: number): void {
  const s = ctx.state;
  const now = ctx.now();
  const fine = s.liveFine;
  if (now < fine.settledAt) return;
  const previous = fine.lastDrift;
  fine.lastDrift = d;
  const action = fineCorrection(d, previous, fine.leadSought ? OUTPUT_LIMITS : LIVE_LIMITS);
  if (previous !== undefined) fine.leadSought = false;
  const settle = (at: number) => {
    fine.settledAt = at;
    delete fine.lastDrift;
  };
  if (action.action === "hold") {
    const ms = Math.round(action.ms / ctx.speed());
    debugLog("Sync", `LIVE ${action.ms} ms ahead of ${ctx.owner()} → held`);
    ctx.holdLive(ms);
    settle(now + ms + SETTLE_MS);
  } else if (action.action === "lead-seek") {
    debugLog("Sync", `LIVE ${Math.round(-d * 1000)} ms behind ${ctx.owner()} → seeked ahead`);
    live.currentTime = ownerTime + SEEK_LEAD_S * ctx.speed();
    fine.leadSought = true;
    settle(now + SETTLE_MS);
  }
}
