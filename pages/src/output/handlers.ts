// The output page's answer to each event of the operator page (outputProtocol.ts).
import type { OutputEvents } from "../shared/outputProtocol";
import { clampUnit, isNumber, type AudioChain } from "./audioChain";
import type { ElementPair } from "./elementPair";
import type { Send } from "./reports";

export const MEMORY_RELOAD_KEY = "_memoryReload";

export type Listeners = { [K in keyof OutputEvents]: (payload: Partial<OutputEvents[K]>) => void };

export interface HandlerContext {
  errorMsg: HTMLElement | null;
  chain: AudioChain;
  pair: ElementPair;
  send: Send;
  label(): string;
  /** The start now played, as the last cue or seek named it. */
  setStart(start: number | undefined): void;
  start(): number | undefined;
  /** The first cue hides the hint. */
  cueShown(): void;
  log(text: string): void;
  storage: Storage | null;
  reload(): void;
}

export function createHandlers(h: HandlerContext): Listeners {
  const { chain, pair } = h;
  const element = () => pair.active().element;

  /**
   * The set-up shared by play-video and sync-video, up to the emptied element, or the prerolled
   * one brought on screen when it holds the cue at `prerolledAt`; answers whether it was.
   */
  function prepareCue(p: Partial<OutputEvents["play-video"]>, prerolledAt?: number): boolean {
    if (p.muted !== undefined) chain.takeOwnership(!!p.muted);
    if (p.audioSink !== undefined) chain.setSink(p.audioSink);
    chain.ensure(true);
    chain.setCueGain(p.gainDb);
    if (isNumber(p.masterGain)) chain.setMasterGain(p.masterGain, 0);
    const taken = prerolledAt !== undefined && pair.take(p.src ?? "", prerolledAt);
    if (!taken) element().reset();
    chain.reset();
    h.setStart(p.start);
    if (!taken) h.cueShown();
    pair.active().video.style.display = "";
    if (h.errorMsg) h.errorMsg.style.display = "";
    return taken;
  }

  /** An answer names the start it belongs to, when the operator gave one. */
  const withStart = <T extends object>(payload: T): T & { start?: number } => {
    const start = h.start();
    return start === undefined ? payload : { ...payload, start };
  };

  return {
    "play-video": (p) => {
      if (!p.src) return;
      const at = isNumber(p.trimStart) ? p.trimStart : 0;
      const prerolled = prepareCue(p, at);
      if (isNumber(p.fadeInDuration) && p.fadeInDuration > 0) {
        chain.setFadeInstant(0);
        chain.smoothVolume(1, p.fadeInDuration);
      }
      if (prerolled) {
        h.log(`[Output] play-video of the held cue at ${at} s`);
        // On screen with its play, and the hint gone with it: a swap or the hint's removal made
        // before the moment held the play up behind the page's redraw of it.
        element().resume(p.at, () => {
          pair.reveal();
          h.cueShown();
        });
      } else element().start(p.src, at, { paused: false });
    },
    "preroll-video": (p) => {
      if (!p.src) return pair.dropPreroll();
      chain.ensure();
      pair.preroll(p.src, isNumber(p.trimStart) ? p.trimStart : 0);
    },
    "sync-video": (p) => {
      if (!p.src) return;
      prepareCue(p);
      // In graph mode ownership lives on routeGain; `volume` on the fade stage would leave a
      // muted joiner silent after a later promotion.
      if (p.volume !== undefined && !chain.ensure()) chain.smoothVolume(p.volume, 5);
      const answer = withStart({ label: h.label() });
      element().start(p.src, isNumber(p.time) ? p.time : 0, {
        paused: !!p.paused,
        settled: () => h.send("sync-ready", answer),
      });
    },
    "stop-video": () => {
      element().reset();
      chain.reset();
      h.setStart(undefined);
    },
    "pause-video": () => element().pause(),
    "resume-video": (p) => element().resume(p.at),
    "hold-video": (p) => {
      h.log(`[Output] hold-video ${p.ms} ms`);
      element().hold(p.ms);
    },
    "seek-video": (p) => {
      h.log(`[Output] seek-video → ${p.time} s`);
      if (p.start !== undefined) h.setStart(p.start);
      const answer = withStart({ label: h.label() });
      element().seek(p.time ?? 0, (time) => h.send("output-seeked", { ...answer, time }));
    },
    "set-volume": (p) => {
      chain.ensure();
      chain.smoothVolume(p.volume);
    },
    "set-muted": (p) => {
      // The heard output never plays time-stretched.
      if (!p.muted) element().dropTrim();
      chain.setMuted(!!p.muted);
    },
    // Both elements: the prerolled one plays at the operator's speed once it is on screen.
    "set-playback-rate": (p) => pair.all().forEach((slot) => slot.element.setBaseRate(p.rate as number)),
    "sync-rate-trim": (p) => element().setTrim(p.factor),
    "set-fit-mode": (p) => pair.all().forEach((slot) => (slot.video.style.objectFit = p.mode || "contain")),
    "start-audio-fade": (p) => {
      chain.ensure();
      if (!p.durationMs) chain.setFadeInstant(p.targetVolume === undefined ? 1 : clampUnit(p.targetVolume));
      else if (p.targetVolume !== undefined) chain.smoothVolume(p.targetVolume, p.durationMs);
    },
    "set-audio-sink": (p) => {
      chain.ensure();
      chain.setSink(p.sinkId);
    },
    "set-master-gain": (p) => chain.setMasterGain(p.value, 50),
    "set-cue-gain": (p) => chain.setCueGain(p.gainDb),
    "force-reload": () => {
      h.log("[Output] force-reload received → reloading");
      try {
        h.storage?.setItem(MEMORY_RELOAD_KEY, "1");
      } catch {
        // Without the mark the reloaded page only shows its hint again.
      }
      h.reload();
    },
  };
}
