// What the synchronisation reads and does, given by the output manager. Times are the operator
// page's wall clock in milliseconds; the outputs' clocks are never compared.
import type { FitMode, OutputEventName, OutputEvents, OutputReportName, OutputReports } from "../../shared/outputProtocol";
import type { Unlisten } from "../../shared/shell";
import type { StuckWatch } from "../../shared/stuckElement";
import { createStartTracking, type StartTracking } from "./startIdentity";

/** What the synchronisation needs of the current cue. */
export interface OutputCue {
  id: string;
  src: string;
  gainDb?: number;
  trimStart: number;
  fadeIn?: number;
}

export interface TimeReport {
  time: number;
  arrivedAt: number;
  /** The content's frame interval (s) as the output measured it. */
  frameInterval?: number;
  /** Its picture has stood still while it should be playing (stuckElement.ts). */
  stuck?: boolean;
}

export interface SyncState {
  /** A barrier runs; the ready handler stays out. */
  syncInProgress: boolean;
  heartbeatTimes: Map<string, number>;
  /** Outputs re-synced for a silent heartbeat, and not heard from since. */
  resynced: Set<string>;
  /** Insertion order is the order of first report. */
  timeReports: Map<string, TimeReport>;
  lastDriftSeekAt: number;
  /** Each output's drift at the tick before, while no correction came between. */
  lastDrift: Map<string, number>;
  /** Reports that arrived before this (ms) predate the output's last correction. */
  settledAt: Map<string, number>;
  liveTrimmed: boolean;
  liveSeekStreak: number;
  /** LIVE's corrections below the seek threshold while it cannot be trimmed. */
  liveFine: LiveFine;
  /** The current start and which output has it (startIdentity.ts). */
  starts: StartTracking;
  /** Outputs being brought in step before their reveal: the tick leaves them alone. */
  joining: Set<string>;
  /** Per output, whether its reported picture stands still. */
  reportWatches: Map<string, StuckWatch>;
}

/** What LIVE's fine corrections keep from tick to tick; each start begins it anew (startIdentity.ts). */
export interface LiveFine {
  /** LIVE's drift at the tick before, while no correction came between. */
  lastDrift?: number;
  /** Until then (ms) LIVE's picture is not judged: a correction is still settling. */
  settledAt: number;
  /** A lead seek was made, so the hold that follows takes back a lead from the outputs' limit. */
  leadSought: boolean;
}

export function createLiveFine(): LiveFine {
  return { settledAt: 0, leadSought: false };
}

export function createSyncState(): SyncState {
  return {
    syncInProgress: false,
    heartbeatTimes: new Map(),
    resynced: new Set(),
    timeReports: new Map(),
    lastDriftSeekAt: 0,
    lastDrift: new Map(),
    settledAt: new Map(),
    liveTrimmed: false,
    liveSeekStreak: 0,
    liveFine: createLiveFine(),
    starts: createStartTracking(),
    joining: new Set(),
    reportWatches: new Map(),
  };
}

export interface SyncContext {
  readonly state: SyncState;
  now(): number;
  /** The open outputs in creation order. */
  labels(): string[];
  owner(): string | null;
  /** When the owner is unset or no longer open, `preferred` (else the first open output) takes over. */
  ensureOwner(preferred?: string): void;
  currentCue(): OutputCue | null;
  /** The cue is paused; one that is still loading counts as playing. */
  isPaused(): boolean;
  /** The engine's time of the current cue (seconds); the start position while it loads. */
  engineTime(): number;
  /** The position a cue start is loading the LIVE element at, until it plays; null otherwise. */
  startingAt(): number | null;
  speed(): number;
  masterVolume(): number;
  audioSink(): string;
  fitMode(monitorIndex: number): FitMode | undefined;
  liveElement(): HTMLMediaElement | null;
  /**
   * Where the LIVE element's sound is. Its currentTime runs about a second ahead of it while it
   * feeds the audio chain, and a position given to an output is where that output's sound starts.
   */
  liveHeardTime(): number;
  /** The media time of the LIVE element's shown picture (shownFrame.ts); null until it shows one. */
  liveShownTime(): number | null;
  /** The frame interval of the LIVE element's content (s), once known. */
  liveFrameInterval(): number | null;
  /** The LIVE element feeds the operator's audio chain, so a rate change throws it ahead. */
  liveFeedsChain(): boolean;
  /** Holds the LIVE element's picture for `ms`, the cue playing on (a pause and a play on). */
  holdLive(ms: number): void;
  /** Failures are dropped. */
  send<K extends OutputEventName>(label: string, event: K, payload: OutputEvents[K]): void;
  listen<K extends OutputReportName>(event: K, handler: (payload: OutputReports[K]) => void): Promise<Unlisten>;
  /** trigger_native_fade; failures are dropped. */
  fade(outputLabel: string, targetOpacity: number, durationMs: number): void;
}
