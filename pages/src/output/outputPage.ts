// The output page: one reused video element and its own audio chain, driven by the events of
// outputProtocol.ts and reporting back to every window. It reaches the shell only through the
// script object it is given (window.__VANTOR__ in the program).
//
// Audio chain (graph mode): element → cueGain → fadeGain → routeGain → masterGain → device, with
// an analyser on masterGain for the level report. The element's own volume stays 1 and unmuted;
// every level change is scheduled on the gains. Without Web Audio the element's volume carries
// the fade stage and the ownership ramps and its muted flag the ownership.
import type { Shell } from "../shared/shell";
import { OUTPUT_EVENT_NAMES, type OutputEvents, type OutputReports } from "../shared/outputProtocol";
import { trackShownFrame } from "../shared/shownFrame";
import { easeCubic, rampParam } from "./rampParam";

export const HEARTBEAT_MS = 3000;
export const TIME_REPORT_MS = 250;
export const LEVEL_REPORT_MS = 150;
export const HINT_MS = 3000;
export const OWNERSHIP_RAMP_MS = 80;
export const MEMORY_RELOAD_KEY = "_memoryReload";
/** The longest hold of the picture that the page accepts. */
export const MAX_HOLD_MS = 1500;

export interface OutputPageEnv {
  document: Document;
  /** null: the page runs outside the program and stays silent. */
  shell: Shell | null;
  /** Per-tab storage that survives a reload. */
  storage: Storage | null;
  reload(): void;
  createAudioContext?: () => AudioContext;
}

export interface OutputPage {
  /** Settles once `output-ready` has been sent (at once outside the program). */
  ready: Promise<void>;
  /** Stops the page's timers (tests). */
  stop(): void;
}

interface Graph {
  ctx: AudioContext;
  cueGain: GainNode;
  fadeGain: GainNode;
  routeGain: GainNode;
  masterGain: GainNode;
  analyser: AnalyserNode;
  meterBuf: Float32Array<ArrayBuffer>;
}

type Listeners = { [K in keyof OutputEvents]: (payload: Partial<OutputEvents[K]>) => void };

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clampUnit = (v: unknown) => (isNumber(v) ? clamp(v, 0, 1) : 1);
export const dbToLin = (db: number) => 10 ** (db / 20);

function clockText(d: Date): string {
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

export function startOutputPage(env: OutputPageEnv): OutputPage {
  const doc = env.document;
  const video = doc.getElementById("player") as HTMLVideoElement;
  const hint = doc.getElementById("hint");
  const errorMsg = doc.getElementById("error-msg");
  const timers: ReturnType<typeof setInterval>[] = [];
  const shown = trackShownFrame(video);

  video.addEventListener("error", () => {
    video.style.display = "none";
    if (errorMsg) errorMsg.style.display = "flex";
  });

  let _emitFn: Shell["emit"] | null = null;
  function send<K extends keyof OutputReports>(event: K, payload: OutputReports[K]): void {
    if (!_emitFn) return;
    try {
      _emitFn(event, payload).catch(() => {});
    } catch {
      // A failed report is dropped; the operator side's waits are bounded.
    }
  }
  function _debugLog(text: string): void {
    const line = `[${clockText(new Date())}] ${text}`;
    console.warn(line);
    send("output-debug-log", { msg: line });
  }

  let _isMemoryReload = false;
  try {
    _isMemoryReload = !!env.storage?.getItem(MEMORY_RELOAD_KEY);
    if (_isMemoryReload) env.storage?.removeItem(MEMORY_RELOAD_KEY);
  } catch {
    _isMemoryReload = false;
  }

  let _intendedMuted = true;
  let _graph: Graph | null = null;
  let _graphFailed = false;
  let _masterVolume = 1;
  let _sinkId = "";
  let _baseRate = 1;
  let _trimFactor = 1;
  let _volTarget = 1;
  let _volInterval: ReturnType<typeof setInterval> | null = null;
  let _pendingLoadedData: (() => void) | null = null;
  let _holdTimer: ReturnType<typeof setTimeout> | null = null;
  // Bumped by every reset of the element, so that an answer still pending from a replaced
  // synchronisation (its seek completing after a newer load began) is never sent.
  let loadGeneration = 0;
  let label = "";

  if (hint) {
    if (_isMemoryReload) hint.classList.add("hidden");
    else setTimeout(() => hint.classList.add("hidden"), HINT_MS);
  }

  function ensureGraph(): Graph | null {
    if (_graph) return _graph;
    if (_graphFailed) return null;
    try {
      const ctx = env.createAudioContext ? env.createAudioContext() : new AudioContext();
      const source = ctx.createMediaElementSource(video);
      const cueGain = ctx.createGain();
      const fadeGain = ctx.createGain();
      const routeGain = ctx.createGain();
      const masterGain = ctx.createGain();
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 1024;
      source.connect(cueGain);
      cueGain.connect(fadeGain);
      fadeGain.connect(routeGain);
      routeGain.connect(masterGain);
      masterGain.connect(ctx.destination);
      masterGain.connect(analyser);
      routeGain.gain.value = _intendedMuted ? 0 : 1;
      masterGain.gain.value = _masterVolume;
      video.volume = 1;
      video.muted = false;
      _graph = { ctx, cueGain, fadeGain, routeGain, masterGain, analyser, meterBuf: new Float32Array(1024) };
      _debugLog("[Output] Web Audio graph active");
      if (_sinkId) applySink();
      return _graph;
    } catch (error) {
      _graphFailed = true;
      _debugLog(`[Output] Web Audio unavailable, legacy volume path: ${error}`);
      return null;
    }
  }

  function ramp(param: AudioParam, ctx: AudioContext, target: number, ms: number): void {
    rampParam(param, ctx.currentTime, target, ms, (error) =>
      _debugLog(`[Output] rampParam conflict settled instantly: ${error}`),
    );
  }

  function setNow(param: AudioParam, ctx: AudioContext, value: number): void {
    param.cancelScheduledValues(ctx.currentTime);
    param.setValueAtTime(value, ctx.currentTime);
  }

  function resumeCtx(): void {
    if (_graph?.ctx.state === "suspended") _graph.ctx.resume().catch(() => {});
  }

  function setFadeInstant(v: number): void {
    if (_graph) setNow(_graph.fadeGain.gain, _graph.ctx, v);
    else video.volume = v;
  }

  function trySink(target: { setSinkId(id: string): Promise<void> }, id: string, what: string): void {
    Promise.resolve()
      .then(() => target.setSinkId(id))
      .catch((error) => _debugLog(`[Output] ${what} setSinkId failed, staying on default: ${error}`));
  }

  function applySink(): void {
    const ctx = _graph?.ctx as (AudioContext & { setSinkId?: (id: string) => Promise<void> }) | undefined;
    if (ctx) {
      if (typeof ctx.setSinkId === "function") trySink(ctx as { setSinkId(id: string): Promise<void> }, _sinkId, "ctx");
      return;
    }
    const el = video as HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };
    if (typeof el.setSinkId === "function") trySink(el as { setSinkId(id: string): Promise<void> }, _sinkId, "element");
  }

  function setSink(id: unknown): void {
    const next = typeof id === "string" ? id : "";
    if (next === _sinkId) return;
    _sinkId = next;
    applySink();
  }

  function setMasterGain(v: unknown, ms: number): void {
    _masterVolume = clampUnit(v);
    const g = ensureGraph();
    if (g) ramp(g.masterGain.gain, g.ctx, _masterVolume, ms);
  }

  function setCueGain(db: unknown): void {
    const g = ensureGraph();
    if (g) setNow(g.cueGain.gain, g.ctx, dbToLin(isNumber(db) ? db : 0));
  }

  function applyRate(): void {
    video.preservesPitch = true;
    video.playbackRate = _baseRate * _trimFactor;
  }

  function stopVolumeRamp(): void {
    if (_volInterval !== null) clearInterval(_volInterval);
    _volInterval = null;
  }

  /** Element path: moves the element's volume to `target` along the cubic curve. */
  function elementRamp(target: number, ms: number, stepMs: number, done?: () => void): void {
    stopVolumeRamp();
    const start = video.volume;
    const t0 = Date.now();
    const step = () => {
      const p = Math.min((Date.now() - t0) / ms, 1);
      if (p >= 1) {
        video.volume = target;
        stopVolumeRamp();
        done?.();
        return;
      }
      video.volume = start + (target - start) * easeCubic(p, target >= start);
    };
    _volInterval = setInterval(step, stepMs);
  }

  /** Drops a pending end of a hold, whatever paused, resumed or reloaded the element deciding now; true when one was pending. */
  function cancelHold(): boolean {
    if (_holdTimer === null) return false;
    clearTimeout(_holdTimer);
    _holdTimer = null;
    return true;
  }

  function reuseVideoElement(): void {
    cancelHold();
    loadGeneration++;
    video.pause();
    video.removeAttribute("src");
    video.srcObject = null;
    video.load();
    _trimFactor = 1;
    applyRate();
    _volTarget = _intendedMuted ? 0 : 1;
    stopVolumeRamp();
    if (_graph) {
      video.muted = false;
      video.volume = 1;
      setNow(_graph.fadeGain.gain, _graph.ctx, 1);
      setNow(_graph.routeGain.gain, _graph.ctx, _intendedMuted ? 0 : 1);
    } else {
      // A muted output must not keep volume 1, or a later promotion would start at full level.
      video.muted = _intendedMuted;
      video.volume = _intendedMuted ? 0 : 1;
    }
  }

  /** The fade stage. */
  function smoothVolume(value: unknown, ms = 20): void {
    const target = clampUnit(value);
    _volTarget = target;
    if (_graph) {
      ramp(_graph.fadeGain.gain, _graph.ctx, target, ms);
      return;
    }
    stopVolumeRamp();
    if (ms <= 0) video.volume = target;
    else elementRamp(target, ms, 16);
  }

  /** The ownership stage. */
  function switchRamp(value: number, ms: number, done?: () => void): void {
    const target = clampUnit(value);
    _volTarget = target;
    if (_graph) {
      ramp(_graph.routeGain.gain, _graph.ctx, target, ms);
      if (done) setTimeout(done, ms);
      return;
    }
    elementRamp(target, ms, 8, done);
  }

  function clearPendingListeners(): void {
    if (_pendingLoadedData) video.removeEventListener("loadeddata", _pendingLoadedData);
    _pendingLoadedData = null;
  }

  function showPicture(): void {
    video.style.display = "";
    if (errorMsg) errorMsg.style.display = "";
  }

  /** The set-up shared by play-video and sync-video, up to the emptied element. */
  function prepareCue(p: Partial<OutputEvents["play-video"]>): void {
    if (p.muted !== undefined) _intendedMuted = !!p.muted;
    if (p.audioSink !== undefined) setSink(p.audioSink);
    if (ensureGraph()) resumeCtx();
    setCueGain(p.gainDb);
    if (isNumber(p.masterGain)) setMasterGain(p.masterGain, 0);
    clearPendingListeners();
    reuseVideoElement();
    showPicture();
  }

  const listeners: Listeners = {
    "play-video": (p) => {
      if (!p.src) return;
      prepareCue(p);
      video.src = p.src;
      if (isNumber(p.trimStart) && p.trimStart > 0) video.currentTime = p.trimStart;
      if (isNumber(p.fadeInDuration) && p.fadeInDuration > 0) {
        setFadeInstant(0);
        smoothVolume(1, p.fadeInDuration);
      }
      video.play().catch((error) => console.error("Playback error:", error));
    },
    "sync-video": (p) => {
      if (!p.src) return;
      prepareCue(p);
      // In graph mode ownership lives on routeGain; `volume` on the fade stage would leave a
      // muted joiner silent after a later promotion.
      if (p.volume !== undefined && !_graph) smoothVolume(p.volume, 5);
      video.src = p.src;
      const generation = loadGeneration;
      const answer = () => {
        if (generation !== loadGeneration) return;
        if (p.paused) video.pause();
        send("sync-ready", { label });
      };
      const afterSeek = () => {
        if (generation !== loadGeneration) return;
        if (p.paused && video.readyState >= 2) {
          // Playing once makes the element present the frame before it holds it.
          video.play().then(answer, answer);
        } else {
          answer();
        }
      };
      const onLoaded = () => {
        video.removeEventListener("loadeddata", onLoaded);
        _pendingLoadedData = null;
        const time = isNumber(p.time) ? p.time : 0;
        video.currentTime = time;
        if (time > 0) video.addEventListener("seeked", afterSeek, { once: true });
        else afterSeek();
      };
      _pendingLoadedData = onLoaded;
      video.addEventListener("loadeddata", onLoaded);
      video.play().catch(() => {});
    },
    "stop-video": () => reuseVideoElement(),
    "pause-video": () => {
      cancelHold();
      video.pause();
    },
    "resume-video": () => {
      cancelHold();
      video.play().catch(() => {});
    },
    "hold-video": (p) => {
      if (video.paused || _holdTimer !== null || !isNumber(p.ms) || p.ms <= 0) return;
      // A pause and play move neither the picture nor currentTime, unlike a rate change or a seek.
      video.pause();
      _holdTimer = setTimeout(() => {
        _holdTimer = null;
        video.play().catch(() => {});
      }, Math.min(p.ms, MAX_HOLD_MS));
    },
    "seek-video": (p) => {
      // A held element was playing: it plays on from the new position.
      if (cancelHold()) video.play().catch(() => {});
      _trimFactor = 1;
      applyRate();
      video.currentTime = p.time ?? 0;
      video.addEventListener("seeked", () => send("output-seeked", { label, time: video.currentTime }), {
        once: true,
      });
    },
    "set-volume": (p) => {
      ensureGraph();
      smoothVolume(p.volume);
    },
    "set-muted": (p) => {
      const muted = !!p.muted;
      _intendedMuted = muted;
      if (!muted && _trimFactor !== 1) {
        // The heard output never plays time-stretched.
        _trimFactor = 1;
        applyRate();
      }
      const g = ensureGraph();
      if (g) {
        ramp(g.routeGain.gain, g.ctx, muted ? 0 : 1, OWNERSHIP_RAMP_MS);
        _volTarget = muted ? 0 : 1;
        return;
      }
      if (!muted) {
        if (video.muted) {
          video.volume = 0;
          video.muted = false;
          switchRamp(1, OWNERSHIP_RAMP_MS);
        } else if (_volTarget < 1) {
          switchRamp(1, OWNERSHIP_RAMP_MS);
        }
      } else if (!video.muted) {
        // A non-owner is hard-muted, or a fade sent to every output could make it audible.
        switchRamp(0, OWNERSHIP_RAMP_MS, () => {
          if (_intendedMuted) video.muted = true;
        });
      }
    },
    "set-playback-rate": (p) => {
      _baseRate = p.rate as number;
      applyRate();
    },
    "sync-rate-trim": (p) => {
      _trimFactor = isNumber(p.factor) ? clamp(p.factor, 0.97, 1.03) : 1;
      applyRate();
    },
    "set-fit-mode": (p) => {
      video.style.objectFit = p.mode || "contain";
    },
    "start-audio-fade": (p) => {
      ensureGraph();
      if (!p.durationMs) setFadeInstant(p.targetVolume === undefined ? 1 : clampUnit(p.targetVolume));
      else if (p.targetVolume !== undefined) smoothVolume(p.targetVolume, p.durationMs);
    },
    "set-audio-sink": (p) => {
      ensureGraph();
      setSink(p.sinkId);
    },
    "set-master-gain": (p) => setMasterGain(p.value, 50),
    "set-cue-gain": (p) => setCueGain(p.gainDb),
    "force-reload": () => {
      _debugLog("[Output] force-reload received → reloading");
      try {
        env.storage?.setItem(MEMORY_RELOAD_KEY, "1");
      } catch {
        // Without the mark the reloaded page only shows its hint again.
      }
      env.reload();
    },
  };

  function reportTime(): void {
    if (video.paused || !video.getAttribute("src") || video.readyState < 2 || video.seeking) return;
    // The operator compares and seeks outputs by the picture (shownFrame.ts); the element's own
    // time stays in `time` for the end watchdog, which judges it against the duration.
    const shownTime = shown.time();
    if (shownTime === null) return;
    send("output-time-sync", { label, time: video.currentTime, shownTime, duration: video.duration, paused: false });
  }

  function reportLevel(): void {
    const g = _graph;
    if (!g || _intendedMuted || video.paused || !video.getAttribute("src")) return;
    g.analyser.getFloatTimeDomainData(g.meterBuf);
    let peak = 0;
    for (const v of g.meterBuf) peak = Math.max(peak, Math.abs(v));
    send("output-audio-level", { label, peak });
  }

  const shell = env.shell;
  if (!shell) return { ready: Promise.resolve(), stop: () => {} };

  const ready = (async () => {
    _emitFn = (event, payload) => shell.emit(event, payload);
    label = shell.label;
    for (const name of OUTPUT_EVENT_NAMES) {
      const handler = listeners[name] as (payload: unknown) => void;
      await shell.listen(name, (payload) => handler(payload ?? {}));
    }
    timers.push(setInterval(() => send("output-heartbeat", { label }), HEARTBEAT_MS));
    timers.push(setInterval(reportTime, TIME_REPORT_MS));
    timers.push(setInterval(reportLevel, LEVEL_REPORT_MS));
    video.addEventListener("ended", () => {
      _debugLog("[Output] VIDEO ENDED → emitting output-video-ended");
      send("output-video-ended", { label });
    });
    _debugLog(`[Output] All listeners ready → emitting output-ready (isMemoryReload=${_isMemoryReload})`);
    send("output-ready", { label });
  })();

  return {
    ready,
    stop: () => {
      timers.forEach(clearInterval);
      cancelHold();
      stopVolumeRamp();
    },
  };
}
