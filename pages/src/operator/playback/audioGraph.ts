// The operator page's own audio chain, built at the first attachment and kept for the page's
// life: element source -> cueGain -> fadeGain -> masterGain -> output, with the meter's analyser
// on the master stage. After one failure the chain is never used again and levels act on the
// LIVE element's volume instead.
//
// Timing (WebKitGTK): an element must be attached before its `src` is set, or its first second
// is lost or it never starts; once attached, its currentTime runs ahead of what is heard (see
// soundClock.ts).
import { rampParam, type RampTarget } from "../../output/rampParam";
import { dbToGain, effectiveGainDb } from "./cueGain";
import { sleepWhenSilent, type ContextSleep } from "../../shared/contextSleep";
import { applySinkTo, getSavedSinkId } from "./audioSink";

export interface GraphNodes {
  cueGain: GainNode;
  fadeGain: GainNode;
  masterGain: GainNode;
  analyser: AnalyserNode;
  meterBuf: Float32Array<ArrayBuffer>;
}

export interface AudioGraph {
  /** Builds the chain on first use and routes `el` through it; answers whether the chain is in use. */
  attachToGraph(el: HTMLMediaElement | null | undefined): boolean;
  /**
   * Readies `el` to be attached later without losing its start: its source is made now, before
   * its `src`, and left unconnected (silent) until attachToGraph(el). False without a chain.
   */
  prepare(el: HTMLMediaElement): boolean;
  rampGain(param: RampTarget, target: number, ms?: number): void;
  setFadeLevel(level: number, ms?: number): boolean;
  setCueGainDb(db: number): void;
  setMasterVolume(volume: number, ms?: number): void;
  setGraphSink(id: string): Promise<boolean>;
  readPeak(): number | null;
  /** The chain exists and has not failed. */
  inUse(): boolean;
  /** The audio clock in seconds, or null without a chain. */
  now(): number | null;
  /** The element whose sound goes through the chain, if any. */
  attached(): HTMLMediaElement | null;
}

const clampUnit = (v: number) => Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));

export function createAudioGraph(makeContext: () => AudioContext): AudioGraph {
  let ctx: AudioContext | null = null;
  let sleep: ContextSleep | null = null;
  let nodes: GraphNodes | null = null;
  let failed = false;
  let master = 1;
  let current: HTMLMediaElement | null = null;
  // Every element gets one source node in its life; a second createMediaElementSource throws.
  const sources = new WeakMap<HTMLMediaElement, MediaElementAudioSourceNode>();

  const inUse = () => !failed && ctx !== null && nodes !== null;
  const sourceOf = (c: AudioContext, el: HTMLMediaElement) => {
    let source = sources.get(el);
    if (!source) {
      source = c.createMediaElementSource(el);
      sources.set(el, source);
    }
    return source;
  };

  const graph: AudioGraph = {
    attachToGraph(el) {
      if (!el || failed) return false;
      try {
        if (!ctx) {
          const c = makeContext();
          const n: GraphNodes = {
            cueGain: c.createGain(),
            fadeGain: c.createGain(),
            masterGain: c.createGain(),
            analyser: c.createAnalyser(),
            meterBuf: new Float32Array(1024),
          };
          n.analyser.fftSize = 1024;
          n.cueGain.connect(n.fadeGain);
          n.fadeGain.connect(n.masterGain);
          n.masterGain.connect(c.destination);
          n.masterGain.connect(n.analyser);
          n.masterGain.gain.value = clampUnit(master);
          ctx = c;
          sleep = sleepWhenSilent(c, (text) => console.warn(`[audioGraph] ${text}`));
          nodes = n;
          const sink = getSavedSinkId();
          if (sink) void applySinkTo(c, sink);
        }
        if (el !== current) {
          if (current) {
            try {
              sources.get(current)?.disconnect();
            } catch {
              // Already disconnected.
            }
          }
          sourceOf(ctx, el).connect(nodes!.cueGain);
          current = el;
          el.volume = 1;
        }
        sleep!.watch(el);
        return true;
      } catch (error) {
        console.warn("[audioGraph] Web Audio unavailable, element-volume fallback:", error);
        failed = true;
        return false;
      }
    },

    prepare(el) {
      if (!graph.attachToGraph(current ?? el)) return false;
      if (el === current) return true;
      try {
        sourceOf(ctx!, el);
        sleep!.watch(el);
        el.volume = 1;
        return true;
      } catch (error) {
        console.warn("[audioGraph] Web Audio unavailable, element-volume fallback:", error);
        failed = true;
        return false;
      }
    },

    rampGain(param, target, ms) {
      if (!ctx) return;
      rampParam(param, ctx.currentTime, target, ms);
    },

    setFadeLevel(level, ms) {
      if (!inUse()) return false;
      graph.rampGain(nodes!.fadeGain.gain, clampUnit(level), ms);
      return true;
    },

    setCueGainDb(db) {
      if (!inUse()) return;
      const param = nodes!.cueGain.gain;
      try {
        param.cancelScheduledValues(ctx!.currentTime);
        param.setValueAtTime(dbToGain(effectiveGainDb(db)), ctx!.currentTime);
      } catch {
        param.value = dbToGain(effectiveGainDb(db));
      }
    },

    setMasterVolume(volume, ms = 50) {
      master = clampUnit(volume);
      if (inUse()) graph.rampGain(nodes!.masterGain.gain, master, ms);
    },

    async setGraphSink(id) {
      if (!ctx || failed) return false;
      return applySinkTo(ctx, id);
    },

    readPeak() {
      if (!inUse()) return null;
      const { analyser, meterBuf } = nodes!;
      analyser.getFloatTimeDomainData(meterBuf);
      let peak = 0;
      for (const v of meterBuf) peak = Math.max(peak, Math.abs(v));
      return peak;
    },

    inUse,
    now: () => (inUse() ? ctx!.currentTime : null),
    attached: () => (inUse() ? current : null),
  };
  return graph;
}

let pageGraph: AudioGraph | null = null;

/** The page's one chain. */
export function getAudioGraph(): AudioGraph {
  return (pageGraph ??= createAudioGraph(() => new AudioContext()));
}

/** Replaces the page's chain (tests); null makes a fresh one at the next use. */
export function setAudioGraph(graph: AudioGraph | null): void {
  pageGraph = graph;
}
