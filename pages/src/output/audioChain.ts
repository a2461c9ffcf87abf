// The output's sound. Graph mode: element → cueGain → fadeGain → routeGain → masterGain → device,
// with an analyser on masterGain for the level report. The element's own volume stays 1 and
// unmuted; every level change is scheduled on the gains. Without Web Audio the element's volume
// carries the fade stage and the ownership ramps and its muted flag the ownership.
//
// The page has two elements (elementPair.ts); the chain carries the sound of the one on screen.
// Each element's source feeds the cue stage through a gate of its own, open (1) for the element
// on screen and shut (0) for the other: the other gets its source before its `src` (WebKitGTK
// loses the first second of an element wrapped later) and its sound is drawn all along, as the
// one on screen's is, only not heard. On the element path the other one is hard-muted.
import { sleepWhenSilent, type ContextSleep } from "../shared/contextSleep";
import { easeCubic, rampParam } from "./rampParam";

export const OWNERSHIP_RAMP_MS = 80;

interface Graph {
  ctx: AudioContext;
  sleep: ContextSleep;
  cueGain: GainNode;
  fadeGain: GainNode;
  routeGain: GainNode;
  masterGain: GainNode;
  analyser: AnalyserNode;
  meterBuf: Float32Array<ArrayBuffer>;
}

export const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const clampUnit = (v: unknown) => (isNumber(v) ? clamp(v, 0, 1) : 1);
export const dbToLin = (db: number) => 10 ** (db / 20);

export interface AudioChain {
  /** This output is not the audio owner. */
  readonly muted: boolean;
  /** Builds the chain on first need (and resumes its context when asked); false on the element path. */
  ensure(resume?: boolean): boolean;
  /** Takes the ownership of a cue that starts, to be set by reset(). */
  takeOwnership(muted: boolean): void;
  /** The ownership stage: ramps to silence (muted) or full over 80 ms. */
  setMuted(muted: boolean): void;
  setCueGain(db: unknown): void;
  /** Silences the cue stage (a start not yet at its position), or gives it its gain back. */
  holdSilent(silent: boolean): void;
  setMasterGain(v: unknown, ms: number): void;
  /** The fade stage: a ramp over `ms` (at once at 0). */
  smoothVolume(value: unknown, ms?: number): void;
  setFadeInstant(v: number): void;
  setSink(id: unknown): void;
  /** An emptied element: fade stage full, ownership stage set at once (the output is silent now). */
  reset(): void;
  /** Readies `el` to take over later: its source made now, unconnected (element path: muted). */
  prepare(el: HTMLVideoElement): void;
  /** The chain carries `el` from now on, and no longer the element it carried. */
  carry(el: HTMLVideoElement): void;
  /** The peak of the last 1,024 samples after the master stage; null without a chain. */
  peak(): number | null;
  stop(): void;
}

export function createAudioChain(
  first: HTMLVideoElement,
  log: (text: string) => void,
  createAudioContext: () => AudioContext = () => new AudioContext(),
): AudioChain {
  let intendedMuted = true;
  let graph: Graph | null = null;
  let graphFailed = false;
  let masterVolume = 1;
  let sinkId = "";
  let volTarget = 1;
  let volInterval: ReturnType<typeof setInterval> | null = null;
  let cueLevel = 1;
  let silent = false;
  let video = first;
  // Every element gets one source node in its life (a second createMediaElementSource throws),
  // and with it its gate.
  const gates = new WeakMap<HTMLVideoElement, GainNode>();

  function gateOf(g: Graph, el: HTMLVideoElement): GainNode {
    let gate = gates.get(el);
    if (!gate) {
      const source = g.ctx.createMediaElementSource(el);
      gate = g.ctx.createGain();
      gate.gain.value = el === video ? 1 : 0;
      source.connect(gate);
      gate.connect(g.cueGain);
      gates.set(el, gate);
      g.sleep.watch(el);
      el.volume = 1;
      el.muted = false;
    }
    return gate;
  }

  function ensureGraph(): Graph | null {
    if (graph) return graph;
    if (graphFailed) return null;
    try {
      const ctx = createAudioContext();
      const cueGain = ctx.createGain();
      const fadeGain = ctx.createGain();
      const routeGain = ctx.createGain();
      const masterGain = ctx.createGain();
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 1024;
      cueGain.connect(fadeGain);
      fadeGain.connect(routeGain);
      routeGain.connect(masterGain);
      masterGain.connect(ctx.destination);
      masterGain.connect(analyser);
      routeGain.gain.value = intendedMuted ? 0 : 1;
      masterGain.gain.value = masterVolume;
      const sleep = sleepWhenSilent(ctx, (text) => log(`[Output] ${text}`));
      graph = { ctx, sleep, cueGain, fadeGain, routeGain, masterGain, analyser, meterBuf: new Float32Array(1024) };
      gateOf(graph, video);
      log("[Output] Web Audio graph active");
      if (sinkId) applySink();
      return graph;
    } catch (error) {
      graphFailed = true;
      log(`[Output] Web Audio unavailable, legacy volume path: ${error}`);
      return null;
    }
  }

  function ramp(param: AudioParam, ctx: AudioContext, target: number, ms: number): void {
    rampParam(param, ctx.currentTime, target, ms, (error) => log(`[Output] rampParam conflict settled instantly: ${error}`));
  }

  function setNow(param: AudioParam, ctx: AudioContext, value: number): void {
    param.cancelScheduledValues(ctx.currentTime);
    param.setValueAtTime(value, ctx.currentTime);
  }

  function trySink(target: { setSinkId(id: string): Promise<void> }, id: string, what: string): void {
    Promise.resolve()
      .then(() => target.setSinkId(id))
      .catch((error) => log(`[Output] ${what} setSinkId failed, staying on default: ${error}`));
  }

  function applySink(): void {
    const ctx = graph?.ctx as (AudioContext & { setSinkId?: (id: string) => Promise<void> }) | undefined;
    if (ctx) {
      if (typeof ctx.setSinkId === "function") trySink(ctx as { setSinkId(id: string): Promise<void> }, sinkId, "ctx");
      return;
    }
    const el = video as HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };
    if (typeof el.setSinkId === "function") trySink(el as { setSinkId(id: string): Promise<void> }, sinkId, "element");
  }

  function stopVolumeRamp(): void {
    if (volInterval !== null) clearInterval(volInterval);
    volInterval = null;
  }

  /** Element path: moves the element's volume to `target` along the cubic curve. */
  function elementRamp(target: number, ms: number, stepMs: number, done?: () => void): void {
    stopVolumeRamp();
    const start = video.volume;
    const t0 = Date.now();
    volInterval = setInterval(() => {
      const p = Math.min((Date.now() - t0) / ms, 1);
      if (p >= 1) {
        video.volume = target;
        stopVolumeRamp();
        done?.();
        return;
      }
      video.volume = start + (target - start) * easeCubic(p, target >= start);
    }, stepMs);
  }

  /** The ownership stage on the element path. */
  function switchRamp(value: number, ms: number, done?: () => void): void {
    volTarget = clampUnit(value);
    elementRamp(volTarget, ms, 8, done);
  }

  const chain: AudioChain = {
    get muted() {
      return intendedMuted;
    },
    ensure(resume = false) {
      const g = ensureGraph();
      if (g && resume && g.ctx.state === "suspended") g.ctx.resume().catch(() => {});
      return g !== null;
    },
    takeOwnership(muted) {
      intendedMuted = muted;
    },
    setMuted(muted) {
      intendedMuted = muted;
      const g = ensureGraph();
      if (g) {
        ramp(g.routeGain.gain, g.ctx, muted ? 0 : 1, OWNERSHIP_RAMP_MS);
        volTarget = muted ? 0 : 1;
        return;
      }
      if (!muted) {
        if (video.muted) {
          video.volume = 0;
          video.muted = false;
          switchRamp(1, OWNERSHIP_RAMP_MS);
        } else if (volTarget < 1) {
          switchRamp(1, OWNERSHIP_RAMP_MS);
        }
      } else if (!video.muted) {
        // A non-owner is hard-muted, or a fade sent to every output could make it audible.
        switchRamp(0, OWNERSHIP_RAMP_MS, () => {
          if (intendedMuted) video.muted = true;
        });
      }
    },
    setCueGain(db) {
      cueLevel = dbToLin(isNumber(db) ? db : 0);
      const g = ensureGraph();
      if (g) setNow(g.cueGain.gain, g.ctx, silent ? 0 : cueLevel);
    },
    holdSilent(hold) {
      if (hold === silent) return;
      silent = hold;
      if (graph) setNow(graph.cueGain.gain, graph.ctx, silent ? 0 : cueLevel);
      else video.muted = silent || intendedMuted;
    },
    setMasterGain(v, ms) {
      masterVolume = clampUnit(v);
      const g = ensureGraph();
      if (g) ramp(g.masterGain.gain, g.ctx, masterVolume, ms);
    },
    smoothVolume(value, ms = 20) {
      const target = clampUnit(value);
      volTarget = target;
      if (graph) {
        ramp(graph.fadeGain.gain, graph.ctx, target, ms);
        return;
      }
      stopVolumeRamp();
      if (ms <= 0) video.volume = target;
      else elementRamp(target, ms, 16);
    },
    setFadeInstant(v) {
      if (graph) setNow(graph.fadeGain.gain, graph.ctx, v);
      else video.volume = v;
    },
    setSink(id) {
      const next = typeof id === "string" ? id : "";
      if (next === sinkId) return;
      sinkId = next;
      applySink();
    },
    reset() {
      volTarget = intendedMuted ? 0 : 1;
      stopVolumeRamp();
      if (graph) {
        video.muted = false;
        video.volume = 1;
        setNow(graph.fadeGain.gain, graph.ctx, 1);
        setNow(graph.routeGain.gain, graph.ctx, intendedMuted ? 0 : 1);
      } else {
        // A muted output must not keep volume 1, or a later promotion would start at full level.
        video.muted = intendedMuted;
        video.volume = intendedMuted ? 0 : 1;
      }
    },
    peak() {
      if (!graph) return null;
      graph.analyser.getFloatTimeDomainData(graph.meterBuf);
      let peak = 0;
      for (const v of graph.meterBuf) peak = Math.max(peak, Math.abs(v));
      return peak;
    },
    prepare(el) {
      if (el === video) return;
      const g = ensureGraph();
      if (g) gateOf(g, el);
      else el.muted = true;
    },
    carry(el) {
      if (el === video) return;
      stopVolumeRamp();
      const old = video;
      video = el;
      if (graph) {
        setNow(gateOf(graph, old).gain, graph.ctx, 0);
        setNow(gateOf(graph, el).gain, graph.ctx, 1);
      } else {
        old.muted = true;
        el.muted = silent || intendedMuted;
        el.volume = old.volume;
      }
    },
    stop: stopVolumeRamp,
  };
  return chain;
}
