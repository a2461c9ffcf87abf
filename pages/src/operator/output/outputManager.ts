// The output manager: opens an output window with its black overlay on each chosen monitor,
// keeps the map of open outputs, elects the audio owner, publishes the OutputBus, applies the
// display modes, brings outputs to the current cue (barriers.ts, syncTick.ts), keeps the
// selected cue prerolled on them (preroll.ts) and closes it all again. Plain TypeScript;
// useOutput gives it the latest inputs of each render.
import {
  monitorIndexOf,
  outputLabel,
  type FitMode,
  type OutputEventName,
  type OutputEvents,
  type OutputReports,
} from "../../shared/outputProtocol";
import type { CloseRequest, Monitor, Shell, Unlisten } from "../../shared/shell";
import { shownFrameOf } from "../../shared/shownFrame";
import { createStuckWatch } from "../../shared/stuckElement";
import { getAudioGraph } from "../playback/audioGraph";
import { stopAutosave } from "../recovery/useRecovery";
import { electAudioOwner } from "./audioOwner";
import { handleOutputReady, readyBarrier, resyncOutput, syncBarrier, syncNewOutputs } from "./barriers";
import { outputTargets, outputWindowOptions, withoutOperatorMonitor } from "./monitorTargets";
import { createOutputBus, type OutputBus } from "./outputBus";
import { PREROLL_QUIET_MS, PREROLL_SETTLE_MS, prerollOf, Prerolls } from "./preroll";
import { savedAudioSinkId } from "./savedAudioSink";
import { createSerialQueue } from "./serialQueue";
import { forgetOutput, isForOtherStart, outputListening } from "./startIdentity";
import { createSyncState, type OutputCue, type SyncContext } from "./syncContext";
import { SYNC_TICK_MS, syncTick } from "./syncTick";

export const OWNER_HANDOVER_MS = 150;
export const SECOND_PROMOTE_MS = 50;
export const RELOAD_DELAY_MS = 100;

export interface OutputInputs {
  monitors: readonly Monitor[];
  selectedMonitors: Iterable<number>;
  appMonitorIndex: number;
  playingIndex: number;
  /** The cue that GO starts next, held prerolled on every output. */
  selectedIndex: number;
  isPaused: boolean;
  currentTime: number;
  /** The position a cue start is loading at, until the LIVE element plays; none otherwise. */
  cueStartingAt: () => number | null;
  playlist: readonly OutputCue[];
  videoRef: { current: HTMLVideoElement | null };
  /** The LIVE element's heard time (the engine's; behind its currentTime while the chain shifts it). */
  liveTime: () => number;
  /** Holds the LIVE element's picture for the ms, while the cue plays on. */
  holdLive: (ms: number) => void;
  volume: number;
  playbackRate: number;
  outputWindowRef: { current: OutputBus | null };
  isDirty: boolean;
  exportProject: () => Promise<boolean>;
}

/** What the manager shows through the hook's state. */
export interface OutputView {
  setOutputOpen(open: boolean): void;
  setOutputFitModes(modes: ReadonlyMap<number, FitMode>): void;
  setCloseDialogVisible(visible: boolean): void;
}

/** One created (or adopted) window: the identity that the loss handling compares. */
interface OutputWindow {
  label: string;
  unlisten: Unlisten[];
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class OutputManager {
  readonly state = createSyncState();
  readonly bus: OutputBus;
  private readonly windows = new Map<string, OutputWindow>();
  private owner: string | null = null;
  private readonly fitModes = new Map<number, FitMode>();
  private readonly queue = createSerialQueue();
  private readonly ctx: SyncContext;
  private adopted = false;
  /** Between start() and its stop: a stopped manager (an earlier mount of the page) elects nobody. */
  private live = true;
  private readonly prerolls = new Prerolls();
  private prerollTimer: ReturnType<typeof setTimeout> | null = null;
  /** Until then (ms) a start is left alone: no preroll loads beside it. */
  private quietUntil = 0;

  constructor(
    private readonly shell: Shell,
    private readonly inputs: () => OutputInputs,
    private readonly view: OutputView,
  ) {
    this.ctx = this.makeContext();
    this.bus = createOutputBus(this.ctx);
  }

  get audioOwner(): string | null {
    return this.owner;
  }
  get outputLabels(): string[] {
    return [...this.windows.keys()];
  }

  /**
   * Registers the listeners and the tick for the life of the operator page, and adopts the
   * output windows that outlived an earlier mount of it (a recovered or reloaded operator
   * page), so that they are neither duplicated nor left without a manager.
   */
  start(): () => void {
    this.live = true;
    const unlisten: Promise<Unlisten | void>[] = [
      this.listen("output-ready", (p) => {
        if (typeof p?.label === "string" && this.windows.has(p.label)) {
          outputListening(this.state, p.label);
          this.prerolls.forget(p.label);
        }
        handleOutputReady(this.ctx, p?.label);
        this.schedulePreroll();
      }),
      this.listen("output-heartbeat", (p) => {
        if (typeof p?.label !== "string" || !this.windows.has(p.label)) return;
        this.state.heartbeatTimes.set(p.label, Date.now());
        this.state.resynced.delete(p.label);
      }),
      this.listen("output-time-sync", (p) => this.onTimeReport(p)),
      this.shell.windows.onCloseRequested((request) => this.onCloseRequested(request)).catch(() => {}),
    ];
    const mends = {
      resync: (label: string) => resyncOutput(this.ctx, label),
      reopen: (label: string) => void this.reopenOutput(label),
    };
    const tick = setInterval(() => syncTick(this.ctx, mends), SYNC_TICK_MS);
    if (!this.adopted) {
      this.adopted = true;
      // Queued, so that it never interleaves with an opening or closing.
      void this.queue.run(() => this.adoptOpenOutputs());
    }
    return () => {
      this.live = false;
      clearInterval(tick);
      if (this.prerollTimer !== null) clearTimeout(this.prerollTimer);
      this.prerollTimer = null;
      for (const u of unlisten) void u.then((f) => f?.());
      // The windows' created and destroyed listeners too: a later mount adopts the windows.
      for (const win of this.windows.values()) win.unlisten.splice(0).forEach((u) => u());
    };
  }

    openOutput(): Promise<void> {
    return this.queue.run(async () => {
      await this.invokeQuiet("destroy_all_fade_overlays");
      await this.closeAllWindows();
      const { monitors, selectedMonitors, appMonitorIndex } = this.inputs();
      let targets = outputTargets(selectedMonitors, monitors, appMonitorIndex);
      if (!targets.length) return this.singleMonitor();
      try {
        const current = await this.shell.windows.currentMonitor();
        if (current) targets = withoutOperatorMonitor(targets, monitors, current);
      } catch {
        // The targets stay as they were.
      }
      if (!targets.length) return this.singleMonitor();

      const labels = targets.map(outputLabel);
      const ready = this.currentCue() ? this.startReadyBarrier(labels) : null;
      if (ready) await ready.listening;
      for (const n of targets) {
        const monitor = this.inputs().monitors[n];
        if (monitor) await this.createOutput(n, monitor);
      }
      if (ready) await syncBarrier(this.ctx, labels, ready);
      this.shell.windows.setFocus(this.shell.label).catch(() => {});
    });
  }

  closeOutput(): Promise<void> {
    return this.queue.run(async () => {
      await this.invokeQuiet("destroy_all_fade_overlays");
      await this.closeAllWindows();
      this.view.setOutputOpen(false);
    });
  }

  toggleMonitorOutput(n: number): Promise<void> {
    return this.queue.run(async () => {
      const label = outputLabel(n);
      if (this.windows.has(label)) return this.removeOutput(label);
      const { monitors, appMonitorIndex } = this.inputs();
      const monitor = monitors[n];
      if (!monitor || n === appMonitorIndex) return;
      await this.addOutput(n, monitor);
    });
  }

  /**
   * An output whose page answers nothing, not even its re-sync (it hung): its window is closed
   * and opened again on the same monitor, and the new page joins the cue in step, as a monitor
   * ticked while a cue plays does.
   */
  private reopenOutput(label: string): Promise<void> {
    return this.queue.run(async () => {
      const n = monitorIndexOf(label);
      const monitor = n === null ? undefined : this.inputs().monitors[n];
      if (!this.windows.has(label) || n === null || !monitor) return;
      await this.removeOutput(label);
      await this.addOutput(n, monitor);
    });
  }

  /** Opens the output of monitor `n`; while a cue is current, it joins it before it is shown. */
  private async addOutput(n: number, monitor: Monitor): Promise<void> {
    const label = outputLabel(n);
    const ready = this.currentCue() ? this.startReadyBarrier([label]) : null;
    if (ready) await ready.listening;
    await this.createOutput(n, monitor);
    this.view.setOutputOpen(true);
    if (ready) await syncNewOutputs(this.ctx, [label], ready);
    this.shell.windows.setFocus(this.shell.label).catch(() => {});
  }

  /** Blacks out every overlay, then reloads every output page; each then reports ready again. */
  reloadAllOutputs(): void {
    if (!this.windows.size) return;
    this.fade("all", 1, 0);
    setTimeout(() => {
      for (const label of this.windows.keys()) this.send(label, "force-reload", {});
    }, RELOAD_DELAY_MS);
  }

  /** Adopts output windows that already exist. */
  async reconnectOutputs(labels: readonly string[]): Promise<void> {
    if (!labels.length) return;
    try {
      for (const label of labels) {
        if (this.windows.has(label) || !(await this.shell.windows.exists(label))) continue;
        const win: OutputWindow = { label, unlisten: [] };
        win.unlisten.push(await this.shell.windows.onDestroyed(label, () => this.onWindowLost(win)));
        this.windows.set(label, win);
      }
      if (!this.windows.size) return;
      this.publish();
      this.view.setOutputOpen(true);
      this.reloadAllOutputs();
    } catch {
      // Adoption is best effort; the next openOutput closes whatever is left.
    }
  }

  setOutputFitMode(n: number, mode: FitMode): void {
    if (mode === "contain") this.fitModes.delete(n);
    else this.fitModes.set(n, mode);
    this.view.setOutputFitModes(new Map(this.fitModes));
    const label = outputLabel(n);
    if (this.windows.has(label)) this.send(label, "set-fit-mode", { mode });
  }

  /**
   * The selection or its trims changed: once they have stood PREROLL_SETTLE_MS (and a start is
   * left alone), every output prerolls the selected cue.
   */
  prerollSelected(): void {
    const { selectedIndex, playlist } = this.inputs();
    this.prerolls.want(prerollOf(selectedIndex >= 0 ? playlist[selectedIndex] : null));
    this.schedulePreroll(PREROLL_SETTLE_MS);
  }

  promoteAudioSource(): void {
    if (!this.live) return;
    const election = electAudioOwner(this.outputLabels, this.owner);
    this.owner = election.owner;
    for (const [label, muted] of election.muted) this.send(label, "set-muted", { muted });
  }

  /** The close dialog's answers. */
  readonly closeDialog = {
    onSave: async (): Promise<void> => {
      this.view.setCloseDialogVisible(false);
      if (await this.inputs().exportProject()) await this.cleanClose();
      else this.view.setCloseDialogVisible(true);
    },
    onDiscard: (): Promise<void> => {
      this.view.setCloseDialogVisible(false);
      return this.cleanClose();
    },
    onCancel: (): void => this.view.setCloseDialogVisible(false),
  };

  // ---- internals ----

  /** The shown picture's time is the measure of sync; `time` only from a page that lacks it. */
  private onTimeReport(p: Partial<OutputReports["output-time-sync"]>): void {
    if (typeof p?.label !== "string" || isForOtherStart(p, this.state.starts.current.id)) return;
    const time = typeof p.shownTime === "number" ? p.shownTime : p.time;
    if (typeof time !== "number") return;
    const now = Date.now();
    let watch = this.state.reportWatches.get(p.label);
    if (!watch) this.state.reportWatches.set(p.label, (watch = createStuckWatch()));
    const stuck = watch.observe({ moving: true, time, now });
    const frameInterval = typeof p.frameInterval === "number" ? p.frameInterval : undefined;
    this.state.timeReports.set(p.label, { time, arrivedAt: now, frameInterval, stuck });
  }

  private onCloseRequested(request: CloseRequest): void {
    request.preventDefault();
    if (this.inputs().isDirty) this.view.setCloseDialogVisible(true);
    else void this.cleanClose();
  }

  private async cleanClose(): Promise<void> {
    // A save still pending would write the recovery file again after it is cleared, and the next
    // start would offer a recovery nobody needs.
    stopAutosave();
    await this.invokeQuiet("clear_app_state");
    const labels = this.outputLabels;
    this.forgetAllWindows();
    await Promise.allSettled(labels.map((l) => this.shell.windows.destroy(l)));
    await this.shell.windows.destroy(this.shell.label).catch(() => {});
  }

  private async adoptOpenOutputs(): Promise<void> {
    try {
      const labels = (await this.shell.windows.labels()).filter((l) => monitorIndexOf(l) !== null);
      // Outputs opened by this page already (before the listing answered) are not leftovers.
      if (this.windows.size) return;
      // Overlays outlive the page as well: start from exactly one black overlay per adopted window.
      await this.invokeQuiet("destroy_all_fade_overlays");
      if (!labels.length) return;
      const monitors = await this.shell.windows.availableMonitors();
      for (const label of labels) {
        const monitor = monitors[monitorIndexOf(label)!];
        if (monitor) this.createOverlay(label, monitor);
      }
      await this.reconnectOutputs(labels);
    } catch {
      // Nothing to adopt.
    }
  }

  private startReadyBarrier(labels: string[]) {
    this.state.syncInProgress = true;
    return readyBarrier(this.ctx, labels);
  }

  private async createOutput(n: number, monitor: Monitor): Promise<void> {
    const label = outputLabel(n);
    const win: OutputWindow = { label, unlisten: [] };
    // Listen first: the notifications may come before create() returns.
    try {
      win.unlisten.push(
        await this.shell.windows.onCreated(label, () => {
          if (this.windows.get(label) === win) this.view.setOutputOpen(true);
        }),
      );
      win.unlisten.push(await this.shell.windows.onDestroyed(label, () => this.onWindowLost(win)));
    } catch {
      // Without the notifications the window still works; its loss goes unnoticed.
    }
    this.windows.set(label, win);
    this.publish();
    await this.shell.windows.create(label, outputWindowOptions(n, monitor)).catch(() => {});
    this.createOverlay(label, monitor);
  }

  private createOverlay(label: string, monitor: Monitor): void {
    this.shell
      .invoke("create_fade_overlay", {
        outputLabel: label,
        x: monitor.position.x,
        y: monitor.position.y,
        width: monitor.size.width,
        height: monitor.size.height,
      })
      .catch((error) => console.error("[useOutput] create_fade_overlay failed:", error));
  }

  private async removeOutput(label: string): Promise<void> {
    if (label === this.owner) {
      for (const l of this.windows.keys()) this.send(l, "set-muted", { muted: true });
      this.owner = this.outputLabels.find((l) => l !== label) ?? null;
      if (this.owner !== null) this.send(this.owner, "set-muted", { muted: false });
      // Both ownership ramps take 80 ms.
      await delay(OWNER_HANDOVER_MS);
    }
    this.invokeQuiet("destroy_fade_overlay", { outputLabel: label });
    this.forget(label);
    const closed = this.shell.windows.close(label).catch(() => {});
    this.publish();
    this.promoteAudioSource();
    if (!this.windows.size) {
      this.owner = null;
      this.view.setOutputOpen(false);
    }
    // A window of the same label is opened only once this one is gone.
    await closed;
  }

  /** The destroyed notification; windows that the manager closed or replaced are ignored. */
  private onWindowLost(win: OutputWindow): void {
    if (!this.live || this.windows.get(win.label) !== win) return;
    this.invokeQuiet("destroy_fade_overlay", { outputLabel: win.label });
    this.forget(win.label);
    if (this.owner === win.label) this.owner = null;
    this.publish();
    this.promoteAudioSource();
    setTimeout(() => this.promoteAudioSource(), SECOND_PROMOTE_MS);
    if (!this.windows.size) {
      this.owner = null;
      this.view.setOutputOpen(false);
    }
  }

  /** Sends the due prerolls to the outputs that listen, after `waitMs` or when the last start is left alone. */
  private schedulePreroll(waitMs = 0): void {
    if (this.prerollTimer !== null) clearTimeout(this.prerollTimer);
    this.prerollTimer = setTimeout(() => {
      this.prerollTimer = null;
      if (!this.live) return;
      const listening = this.outputLabels.filter((l) => this.state.starts.listening.has(l));
      for (const [label, payload] of this.prerolls.due(listening)) this.send(label, "preroll-video", payload);
    }, Math.max(waitMs, this.quietUntil - Date.now()));
  }

  private forget(label: string): void {
    this.prerolls.forget(label);
    this.windows.get(label)?.unlisten.forEach((u) => u());
    this.windows.delete(label);
    this.state.heartbeatTimes.delete(label);
    this.state.resynced.delete(label);
    this.state.reportWatches.delete(label);
    forgetOutput(this.state, label);
  }

  private forgetAllWindows(): void {
    for (const label of this.outputLabels) this.forget(label);
    this.state.heartbeatTimes.clear();
    this.owner = null;
    this.publish();
  }

  /** Closes every window and waits for each close; the map is emptied first. */
  private async closeAllWindows(): Promise<void> {
    const labels = this.outputLabels;
    this.forgetAllWindows();
    await Promise.allSettled(labels.map((l) => this.shell.windows.close(l)));
  }

  private async singleMonitor(): Promise<void> {
    await this.shell.dialog
      .message("Output requires a second display.", { title: "Single monitor", kind: "info" })
      .catch(() => {});
  }

  private publish(): void {
    this.inputs().outputWindowRef.current = this.windows.size ? this.bus : null;
  }

  private currentCue(): OutputCue | null {
    const { playingIndex, playlist } = this.inputs();
    return playingIndex >= 0 ? (playlist[playingIndex] ?? null) : null;
  }

  private send<K extends OutputEventName>(label: string, event: K, payload: OutputEvents[K]): void {
    if (event === "play-video") {
      // The output uses up what it holds when it is this cue, or loads it: either way, it is
      // prerolled again once the start is left alone.
      const { src, trimStart } = payload as OutputEvents["play-video"];
      this.prerolls.started(label, { src, trimStart });
      this.quietUntil = Date.now() + PREROLL_QUIET_MS;
      this.schedulePreroll();
    }
    try {
      this.shell.emitTo(label, event, payload).catch(() => {});
    } catch {
      // A send to a window that is gone is lost without an error.
    }
  }

  private fade(outputLabel: string, targetOpacity: number, durationMs: number): void {
    this.invokeQuiet("trigger_native_fade", { outputLabel, targetOpacity, durationMs });
  }

  private invokeQuiet(command: string, args?: Record<string, unknown>): Promise<void> {
    return this.shell.invoke(command, args).then(
      () => {},
      () => {},
    );
  }

  private listen: SyncContext["listen"] = (event, handler) =>
    this.shell.listen(event, (payload) => handler((payload ?? {}) as never)).catch(() => () => {});

  private makeContext(): SyncContext {
    return {
      state: this.state,
      now: () => Date.now(),
      labels: () => this.outputLabels,
      owner: () => this.owner,
      ensureOwner: (preferred) => {
        if (!this.live) return;
        if (this.owner === null || !this.windows.has(this.owner)) {
          this.owner = preferred ?? this.outputLabels[0] ?? null;
        }
      },
      currentCue: () => this.currentCue(),
      // A cue that is still loading is about to play, although the engine still says paused.
      isPaused: () => this.inputs().isPaused && this.inputs().cueStartingAt() === null,
      engineTime: () => this.inputs().cueStartingAt() ?? this.inputs().currentTime,
      startingAt: () => this.inputs().cueStartingAt(),
      speed: () => this.inputs().playbackRate,
      masterVolume: () => this.inputs().volume,
      audioSink: () => savedAudioSinkId(),
      fitMode: (n) => this.fitModes.get(n),
      liveElement: () => this.inputs().videoRef.current,
      liveHeardTime: () => this.inputs().liveTime(),
      liveShownTime: () => {
        const live = this.inputs().videoRef.current;
        return live ? shownFrameOf(live).time() : null;
      },
      liveFrameInterval: () => {
        const live = this.inputs().videoRef.current;
        return live ? shownFrameOf(live).frameInterval() : null;
      },
      holdLive: (ms) => this.inputs().holdLive(ms),
      liveFeedsChain: () => {
        const live = this.inputs().videoRef.current;
        return live !== null && getAudioGraph().attached() === live;
      },
      send: (label, event, payload) => this.send(label, event, payload),
      listen: this.listen,
      fade: (label, opacity, ms) => this.fade(label, opacity, ms),
    };
  }
}
