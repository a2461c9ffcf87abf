// The playback engine: which cue is on air, its time and pause state; it drives the LIVE element
// and, through the output bus, every output; it starts cues with their fade-in, seeks, pauses,
// stops, runs the fades, applies the loop and link rules at each end and watches for ends the
// outputs never reported. The rules live in endRules.ts, fade.ts and soundClock.ts; the element's
// start sequence in cueElement.ts, the wait for the outputs after a seek in seekBarrier.ts, the
// local level in localLevel.ts, the state of the cue's end in cueEnd.ts, the outputs' reports and
// the end watchdog in useOutputReports.ts. The selected cue waits prerolled on the LIVE element's
// twin (livePreroll.ts): GO on it swaps the two elements' roles and only plays.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { findShell } from "../../shared/shell";
import { debugLog } from "../debugLog";
import type { Cue } from "../model/cue";
import { effectiveEnd } from "../model/cue";
import type { BusPayload, OutputBus } from "../output/outputBus";
import type { OutputEventName } from "../../shared/outputProtocol";
import { useLiveStuckWatch } from "../output/useLiveStuckWatch";
import { getAudioGraph } from "./audioGraph";
import { effectiveGainDb } from "./cueGain";
import {
  afterEnd,
  endVerdict,
  playableLength,
  seekRange,
  type LoopMode,
} from "./endRules";
import { emptyElement, listenOn, loadCueElement, type CueElementSteps, type Listeners } from "./cueElement";
import { deliver } from "./delivery";
import { fadeState, overlayCalls, type ActiveFade, type NativeFadeArgs } from "./fade";
import { LocalLevel } from "./localLevel";
import { LivePreroll, type HeldCue } from "./livePreroll";
import { PREROLL_QUIET_MS, PREROLL_SETTLE_MS } from "../output/preroll";
import { CueEnd } from "./cueEnd";
import { SeekBarrier } from "./seekBarrier";
import { SoundClock } from "./soundClock";
import { MomentTimer, startMoment } from "./startMoment";
import { stillFrames, tickWait, type FrameAsk } from "./framePace";
import { framesShown, pauseReading } from "../../shared/shownFrame";
import { useOutputReports } from "./useOutputReports";
import { usePreloadNext } from "./usePreloadNext";
import { useStableCallbacks } from "../stableCallbacks";
import { MAX_HOLD_MS } from "../../output/element";

export interface PlayerInputs {
  playlist: readonly Cue[];
  /** The cue that GO starts next: it waits prerolled beside the LIVE element. */
  selectedIndex: number;
  videoRef: RefObject<HTMLVideoElement | null>;
  outputWindowRef: RefObject<OutputBus | null>;
  loopMode: LoopMode;
  isDraggingMarker: number | null;
  isDraggingTimeline: boolean;
  setOverlayOpacity: (opacity: number) => void;
  animateOverlay: (from: number, to: number, ms: number) => void;
  cancelOverlayAnimation: () => void;
  fadeActiveRef: RefObject<boolean>;
  playbackRate: number;
  onTimeUpdateDOM: (seconds: number) => void;
}

export const TIME_WRITE_MS = 250;

/** GO's play of a prerolled twin: the audio clock then, and whether it has reported "playing" since. */
interface GoPlay {
  clock: number;
  playing: boolean;
}

/** A start that found its cue prerolled; `played` when GO played the twin. */
interface TakenStart extends HeldCue {
  played: GoPlay | null;
}

/** What the outputs were told of a cue's start. */
interface AnnouncedStart {
  id: string;
  /** Seconds into the file. */
  start: number;
  fadeIn: number;
  gainDb: number;
}

const log = (message: string) => debugLog("Player", message);

/** `trigger_native_fade`; refusals (no overlay for a label) change nothing and are dropped. */
export function triggerNativeFade(args: NativeFadeArgs): void {
  findShell()
    ?.invoke("trigger_native_fade", { ...args })
    .catch(() => {});
}

export function usePlayer(inputs: PlayerInputs) {
  const inp = useRef(inputs);
  inp.current = inputs;
  useLiveStuckWatch(inputs.videoRef);

  const [playingIndex, setPlayingIndexState] = useState(-1);
  const [playingId, setPlayingIdState] = useState<string | null>(null);
  const [restartCount, setRestartCount] = useState(0);
  const [isPaused, setIsPausedState] = useState(true);
  const [currentTime, setCurrentTime] = useState(0);
  const [displayTime, setDisplayTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const preloadRef = useRef<HTMLVideoElement | null>(null);
  /** The LIVE element's twin, which holds the selected cue; `liveSlot`: which of the two is LIVE. */
  const standbyRef = useRef<HTMLVideoElement | null>(null);
  const [liveSlot, setLiveSlot] = useState(0);
  const preroll = useRef(new LivePreroll(() => standbyRef.current, getAudioGraph)).current;
  /**
   * The start that found its cue prerolled, until it runs on the twin (then the LIVE element);
   * `played` when GO played the twin, whose "playing" can come before the render runs the start.
   */
  const liveTaken = useRef<TakenStart | null>(null);
  /** Until then (ms since 1970) the start is left alone: nothing prerolls beside it. */
  const prerollQuietUntil = useRef(0);

  // The latest values, for handlers that run between renders.
  const indexRef = useRef(-1);
  const idRef = useRef<string | null>(null);
  const pausedRef = useRef(true);
  const pendingStart = useRef<number | null>(null);
  const fadeRef = useRef<ActiveFade | null>(null);
  const frame = useRef<number | null>(null);
  const paceTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // How the frame of the next tick was asked for (the displays' still frame is judged by it).
  const asked = useRef<FrameAsk>("action");
  const still = useRef(stillFrames()).current;
  const barrier = useRef(new SeekBarrier());
  const level = useRef(new LocalLevel(() => inp.current.videoRef.current)).current;
  const cueEnd = useRef(new CueEnd()).current;
  const startCleanup = useRef<(() => void) | null>(null);
  const clock = useRef(new SoundClock());
  /**
   * The position a cue start is loading the LIVE element at, until the element plays: the cue is
   * about to play although the element (and `isPaused`) still says paused. None otherwise.
   */
  const startingAt = useRef<number | null>(null);
  const lastWrite = useRef(0);
  /**
   * The LIVE element's play on after a seek, a pause or a hold, at the moment the outputs play on
   * too (or its hold ends). While it waits the element is paused and the cue still plays.
   */
  const livePlay = useRef(new MomentTimer()).current;
  const playLiveAt = (at: number) => livePlay.at(at, () => el()?.play().catch(() => {}));
  /** The LIVE element paused, or paused only until its play on. */
  const liveStands = (video: HTMLVideoElement) => video.paused && !livePlay.waiting;
  /** Drops a waiting play on; the cue is then paused, which the element's own pause did not tell. */
  const cancelLivePlay = () => {
    const waited = livePlay.waiting;
    livePlay.cancel();
    if (waited && el()?.paused) setIsPaused(true);
  };
  /** Plays a cue's start on `video`: at the engine's rate, its pitch kept. */
  const playFromStart = (video: HTMLVideoElement) => {
    video.playbackRate = inp.current.playbackRate;
    video.preservesPitch = true;
    video.play().catch(() => {});
  };
  /** The start the outputs were told of at GO, until the start runs on the LIVE element. */
  const announced = useRef<AnnouncedStart | null>(null);

  const setPlayingIndex = useCallback((i: number) => {
    indexRef.current = i;
    setPlayingIndexState(i);
  }, []);
  const setPlayingId = useCallback((id: string | null) => {
    idRef.current = id;
    setPlayingIdState(id);
  }, []);
  const setIsPaused = useCallback((p: boolean) => {
    pausedRef.current = p;
    setIsPausedState(p);
  }, []);
  /** The LIVE element's play and pause events: a pause that plays on at a moment is no pause of the cue. */
  const livePaused = useCallback((p: boolean) => {
    if (!(p && livePlay.waiting)) setIsPaused(p);
  }, []);

  const bus = () => inp.current.outputWindowRef.current;
  const send = <K extends OutputEventName>(event: K, ...payload: {} extends BusPayload<K> ? [BusPayload<K>?] : [BusPayload<K>]) =>
    deliver(inp.current.outputWindowRef, event, (payload[0] ?? {}) as BusPayload<K>);
  const el = () => inp.current.videoRef.current;
  const setFlag = (v: boolean) => {
    inp.current.fadeActiveRef.current = v;
  };

  /**
   * The heard time of the LIVE element (its own time where no chain shifts it); from GO until the
   * start runs, the new start's. A start asked for outside a key's task (a loop's restart, a
   * linked cue) runs a render and an effect later, and a frame between the two read the twin GO
   * played, wrapped for the chain but not yet attached, by its own time: a second ahead of its
   * sound (a loop's restart at 1 s showed 2.06 s for a frame).
   */
  const liveTime = useCallback((): number => {
    const told = announced.current;
    if (told) return told.start;
    const v = inp.current.videoRef.current;
    if (!v) return 0;
    const graph = getAudioGraph();
    const now = graph.now();
    return graph.attached() === v && now !== null ? clock.current.heard(v.currentTime, now) : v.currentTime;
  }, []);

  const cueStartingAt = useCallback((): number | null => startingAt.current, []);

  // ---- Frame loop ----
  const loopWanted = () =>
    indexRef.current >= 0 && (!pausedRef.current || fadeRef.current !== null || cueEnd.held);
  const stopFrameLoop = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    if (paceTimer.current !== null) clearTimeout(paceTimer.current);
    paceTimer.current = null;
  };
  /** Asks for the frame of the next tick, at once or after `wait` ms (the loop's pace). */
  const startFrameLoop = (wait = 0, fromTick = false) => {
    if (frame.current !== null || paceTimer.current !== null) return;
    asked.current = !fromTick ? "action" : wait <= 0 ? "next" : "paced";
    if (wait <= 0) {
      frame.current = requestAnimationFrame(tick);
      return;
    }
    paceTimer.current = setTimeout(() => {
      paceTimer.current = null;
      frame.current = requestAnimationFrame(tick);
    }, wait);
  };

  const cancelFade = (keepBlack: boolean) => {
    const i = inp.current;
    fadeRef.current = null;
    setFlag(false);
    i.cancelOverlayAnimation();
    level.stop();
    cueEnd.cancel();
    if (!keepBlack) {
      i.setOverlayOpacity(0);
      triggerNativeFade(overlayCalls.clear());
      send("start-audio-fade", { targetVolume: 1, durationMs: 0 });
    }
    level.set(1);
  };

  /**
   * The one fade starter: level and black layer from their start to their end values over `ms`
   * (at once for 0), the overlays by `native` (from their own opacity by default) and the outputs'
   * sound alike. `fromStart` first puts everything at the start values (a fade-in replayed).
   */
  const startFade = (f: Omit<ActiveFade, "startTime" | "durationMs"> & { ms: number; native?: NativeFadeArgs; fromStart?: boolean }) => {
    const i = inp.current;
    const now = performance.now();
    if (f.fromStart) {
      i.setOverlayOpacity(f.startOpacity);
      send("start-audio-fade", { targetVolume: f.startVol, durationMs: 0 });
    }
    const { ms, native, fromStart: _, ...levels } = f;
    fadeRef.current = { ...levels, startTime: now, durationMs: ms };
    setFlag(true);
    if (ms > 0) i.animateOverlay(f.startOpacity, f.endOpacity, ms);
    else i.setOverlayOpacity(f.endOpacity);
    if (ms > 0) level.ramp(f.startVol, f.endVol, ms, now);
    else level.set(f.endVol);
    triggerNativeFade(native ?? overlayCalls.fade(f.endOpacity, ms));
    send("start-audio-fade", { targetVolume: f.endVol, durationMs: ms });
    startFrameLoop();
  };

  const fadeVolume = (startVol: number, endVol: number, startOpacity: number, endOpacity: number, seconds: number, autoStop: boolean) =>
    startFade({ startVol, endVol, startOpacity, endOpacity, ms: seconds * 1000, autoStop });

  const startEndFadeOut = (cue: Cue) =>
    startFade({ startVol: 1, endVol: 0, startOpacity: 0, endOpacity: 1, ms: cue.fadeOut * 1000, autoStop: true, native: overlayCalls.fadeOut(cue.fadeOut) });

  const replayFadeIn = (cue: Cue) =>
    startFade({
      startVol: 0,
      endVol: 1,
      startOpacity: 1,
      endOpacity: 0,
      ms: cue.fadeIn * 1000,
      autoStop: false,
      native: overlayCalls.seekFadeIn(cue.fadeIn),
      fromStart: true,
    });

  // ---- Cue starts and ends ----
  /**
   * Tells the outputs of a start as it is asked for, ahead of the render that starts the LIVE
   * element: that render and its effects take 10 to 20 ms, which the outputs need not wait.
   */
  const announce = (cue: Cue, start: number): AnnouncedStart => {
    const fadeIn = cue.fadeIn > 0 ? cue.fadeIn : 0;
    const planned = { id: cue.id, start, fadeIn, gainDb: effectiveGainDb(cue.gainDb) };
    if (bus()) {
      send("play-video", { src: cue.src, trimStart: start, fadeInDuration: fadeIn * 1000, gainDb: planned.gainDb, at: startMoment() });
      triggerNativeFade(overlayCalls.cueStart(fadeIn));
    }
    return planned;
  };

  const playVideo = (index: number) => {
    const cue = inp.current.playlist[index];
    if (!cue) return;
    if (cue.id === idRef.current) pendingStart.current = cue.trimStart;
    const held = { src: cue.src, at: pendingStart.current ?? cue.trimStart };
    announced.current = announce(cue, held.at);
    if (preroll.take(held)) {
      // The twin becomes the LIVE element in this render; it plays from here, and the start
      // takes it on as it plays.
      const taken: TakenStart = { ...held, played: null };
      liveTaken.current = taken;
      setLiveSlot((slot) => 1 - slot);
      // Played here, in the key's own task, its play is under way before the render and the
      // page's work after it, which hold the main thread for 40 to 50 ms at a time for a while;
      // played in the start, its first frame waited for one of those to end (with outputs a
      // median of 93 ms after the key against 134 ms; without, 77 against 105 ms). Its sound
      // stays out of the chain until the start. With outputs LIVE then shows about 20 ms ahead
      // of them, within a frame: a full-screen page has the longer way to the screen.
      const twin = standbyRef.current;
      if (twin) {
        const played: GoPlay = { clock: getAudioGraph().now() ?? 0, playing: false };
        taken.played = played;
        twin.addEventListener("playing", () => (played.playing = true), { once: true });
        playFromStart(twin);
      }
    }
    if (cue.id === idRef.current) setRestartCount((n) => n + 1);
    else {
      setPlayingIndex(index);
      setPlayingId(cue.id);
    }
  };

  const playVideoAt = (index: number, time: number) => {
    pendingStart.current = time;
    playVideo(index);
  };

  const resetToStopped = () => {
    barrier.current.cancel();
    cancelLivePlay();
    fadeRef.current = null;
    cueEnd.done = false;
    const video = el();
    if (video) {
      video.pause();
      video.currentTime = 0;
    }
    send("stop-video");
    cancelFade(true);
    setPlayingIndex(-1);
    setPlayingId(null);
    setCurrentTime(0);
    setDisplayTime(0);
    setDuration(0);
  };

  const stop = () => {
    cueEnd.unplayedRun = 0;
    resetToStopped();
  };

  const handleVideoEnd = () => {
    const i = inp.current;
    const verdict = endVerdict({
      playingIndex: indexRef.current,
      autoStopFadeHeld: fadeRef.current?.autoStop === true,
      guardSet: cueEnd.done,
    });
    if (verdict === "idle") return;
    if (verdict === "blocked-autostop") return log("handleVideoEnd: blocked (autoStop fade still active)");
    if (verdict === "blocked-debounce") return log("handleVideoEnd: blocked (debounce)");
    // The element reports its end about a second before its last sample is heard.
    const video = el();
    if (video?.ended && video.duration > 0 && liveTime() < video.duration - 0.01) {
      cueEnd.held = true;
      startFrameLoop();
      return;
    }
    fadeRef.current = null;
    const index = indexRef.current;
    log(`handleVideoEnd: loopMode=${i.loopMode} idx=${index}/${i.playlist.length}`);
    const cue = i.playlist[index];
    const played = cueEnd.settle(cue ? playableLength(cue, video?.duration ?? 0) : null);
    const next = afterEnd({
      loopMode: i.loopMode,
      playingIndex: index,
      count: i.playlist.length,
      linked: cue?.linked === true,
      played,
      unplayedRun: cueEnd.unplayedRun,
    });
    if (next.kind === "play") return playVideo(next.index);
    if (i.loopMode !== "none") log("loop stopped: no cue could be heard");
    cueEnd.unplayedRun = 0;
    resetToStopped();
    setIsPaused(true);
  };

  /** Ends the cue after `ms` (fade markers in a loop mode, the outputs' end); replaces a waiting one. */
  const scheduleVideoEnd = (ms: number) => cueEnd.schedule(ms, () => latest.current.handleVideoEnd());

  // ---- Seek, pause and resume ----
  const seekTo = (time: number) => {
    const i = inp.current;
    const cue = indexRef.current >= 0 ? i.playlist[indexRef.current] ?? null : null;
    const video = el();
    const [low, high] = seekRange(cue, video?.duration && Number.isFinite(video.duration) ? video.duration : 0);
    const target = Math.min(high, Math.max(low, time));
    if (i.fadeActiveRef.current || fadeRef.current) cancelFade(false);
    // A held end still plays for the operator: the seek plays on from the target.
    const wasPaused = video ? liveStands(video) && !cueEnd.held : true;
    cueEnd.cancel();
    cancelLivePlay();
    const n = bus()?.getOutputCount() ?? 0;
    if (video) {
      if (!wasPaused && n > 0) video.pause();
      clock.current.beginAt(target);
      video.currentTime = target;
    }
    if (n > 0) {
      send("seek-video", { time: target });
      if (wasPaused) send("pause-video");
      else runSeekBarrier(n);
    } else if (!wasPaused) video?.play().catch(() => {});
    if (cue && cue.fadeIn > 0 && target < cue.trimStart + cue.fadeIn && !wasPaused) replayFadeIn(cue);
  };

  /** Waits for n distinct outputs to answer the seek, then plays on. */
  const runSeekBarrier = (n: number) =>
    barrier.current.start(n, (allAnswered) => {
      const at = startMoment();
      if (allAnswered) send("resume-video", { at });
      playLiveAt(at);
    });

  const togglePlayPause = () => {
    const i = inp.current;
    const video = el();
    // At its end the cue is still heard (held end) or over: play() would start the file again
    // from 0, past its trims. Nothing to pause or resume then.
    if (cueEnd.held || video?.ended) return;
    if (!video || liveStands(video)) {
      const cue = indexRef.current >= 0 ? i.playlist[indexRef.current] ?? null : null;
      const t = video ? liveTime() : 0;
      const at = startMoment();
      if (cue && cue.fadeIn > 0 && t < cue.trimStart + cue.fadeIn) {
        fadeRef.current = null;
        send("start-audio-fade", { targetVolume: 0, durationMs: 0 });
        playLiveAt(at);
        send("resume-video", { at });
        fadeVolume(0, 1, 1, 0, cue.trimStart + cue.fadeIn - t, false);
        return;
      }
      if (i.fadeActiveRef.current || fadeRef.current) cancelFade(false);
      playLiveAt(at);
      send("resume-video", { at });
    } else {
      cancelLivePlay();
      pauseReading(video);
      send("pause-video");
    }
  };

  /**
   * Holds the LIVE element's picture for `ms` (at most MAX_HOLD_MS) to take back its lead over
   * the outputs: a pause and a play on, which move the picture by the pause alone. Only while it
   * plays; the cue plays on meanwhile, and a pause, seek, stop or start cuts the hold short.
   */
  const holdLive = (ms: number) => {
    const video = el();
    if (!video || video.paused || pausedRef.current || !(ms > 0)) return;
    // Its play on waits before the pause is told, so that the pause is known for a hold.
    playLiveAt(Date.now() + Math.min(ms, MAX_HOLD_MS));
    pauseReading(video);
  };

  // ---- The frame tick ----
  /**
   * Shows the playing time where `write` (a frame where LIVE's picture stays: framePace.ts) and
   * acts at the cue's moments (the fade-out's start, a trimmed end, a held end); answers the media
   * time (s) to the next of the first two.
   */
  const updatePlayhead = (write: boolean): number => {
    const i = inp.current;
    const video = el();
    if (!video || i.isDraggingTimeline || i.isDraggingMarker !== null) return Infinity;
    const t = liveTime();
    if (write) i.onTimeUpdateDOM(t);
    const now = performance.now();
    if (!fadeRef.current && now - lastWrite.current > TIME_WRITE_MS) {
      lastWrite.current = now;
      setCurrentTime(t);
      setDisplayTime(t);
    }
    const cue = i.playlist[indexRef.current];
    const d = video.duration;
    if (!cue || !(d > 0) || !Number.isFinite(d)) return Infinity;
    const end = effectiveEnd(cue, d);
    const fadeOutAt = cue.fadeOut > 0 && !i.fadeActiveRef.current ? end - cue.fadeOut : Infinity;
    const endAt = cue.trimEnd !== null ? end : Infinity;
    if (t >= fadeOutAt) startEndFadeOut(cue);
    if (t >= endAt && !i.fadeActiveRef.current && !fadeRef.current) handleVideoEnd();
    else if (cueEnd.held && t >= d - 0.01) {
      cueEnd.held = false;
      handleVideoEnd();
    }
    return Math.min(fadeOutAt, endAt) - t;
  };

  const fadeProgress = () => {
    const fade = fadeRef.current;
    const video = el();
    if (!fade || !video) return;
    const i = inp.current;
    const state = fadeState(fade, performance.now());
    if (state === "running") return;
    if (state === "invalid") {
      level.set(fade.endVol);
      i.setOverlayOpacity(fade.endOpacity);
      triggerNativeFade(overlayCalls.fade(fade.endOpacity, 0));
      send("start-audio-fade", { targetVolume: fade.endVol, durationMs: 0 });
    }
    level.stop();
    i.cancelOverlayAnimation();
    if (state === "complete") i.setOverlayOpacity(fade.endOpacity);
    fadeRef.current = null;
    setFlag(fade.endOpacity === 1);
    if (fade.autoStop) {
      // Muted before the level returns to 1, so the return is silent; the next start unmutes.
      video.muted = true;
      level.set(1);
      if (state === "complete") send("set-muted", { muted: true });
      handleVideoEnd();
    }
  };

  function tick() {
    frame.current = null;
    const video = el();
    const write = still.still(video ? framesShown(video) : null, asked.current);
    const untilMoment = updatePlayhead(write);
    fadeProgress();
    const watching = fadeRef.current !== null || cueEnd.held || !write;
    if (loopWanted()) startFrameLoop(tickWait({ untilMoment, rate: video?.playbackRate || 1, watching }), true);
  }
  // Every closure here keeps its state in refs; listeners still call the latest render's.
  const latest = useRef({ handleVideoEnd, startFrameLoop, scheduleVideoEnd });
  latest.current = { handleVideoEnd, startFrameLoop, scheduleVideoEnd };

  // ---- Cue start: after every change of the playing id or the restart counter ----
  /** What every cue start and the stop share: nothing of the previous cue goes on acting. */
  const endPrevious = () => {
    const i = inp.current;
    startCleanup.current?.();
    startCleanup.current = null;
    barrier.current.cancel();
    cancelLivePlay();
    cueEnd.begin();
    clock.current.reset();
    startingAt.current = null;
    fadeRef.current = null;
    setFlag(false);
    level.stop();
    i.cancelOverlayAnimation();
  };

  const startCue = () => {
    const i = inp.current;
    const video = el();
    const index = indexRef.current;
    const cue = index >= 0 ? i.playlist[index] ?? null : null;
    const told = announced.current;
    announced.current = null;
    const plan = cue ? (told?.id === cue.id ? told : announce(cue, pendingStart.current ?? cue.trimStart)) : null;
    pendingStart.current = null;
    const fadeIn = plan?.fadeIn ?? 0;
    const start = plan?.start ?? 0;
    const taken = liveTaken.current;
    liveTaken.current = null;
    const prerolled = !!cue && !!taken && taken.src === cue.src && taken.at === start;
    prerollQuietUntil.current = Date.now() + PREROLL_QUIET_MS;
    const gainDb = plan?.gainDb ?? effectiveGainDb(undefined);

    /** A prerolled start's steps, run once the start is set up (its fade-in's levels first). */
    let prerolledSteps: (() => void) | null = null;
    const graph = getAudioGraph();
    // Attached before its src is set: attached later, WebKitGTK loses the first second.
    graph.attachToGraph(video);
    graph.setCueGainDb(gainDb);
    graph.setFadeLevel(1, 0);

    if (index >= 0 && video) {
      const clockOf = () => getAudioGraph().now() ?? 0;
      const rate = () => video.playbackRate || 1;
      // A twin that GO played (playVideo) plays from its start since then. The element reports
      // that play once, before these listeners or after them (a start that no key asked for is
      // rendered in a later task), and the report is not a new one.
      const early = prerolled && !video.paused ? taken?.played ?? null : null;
      let playedAtGo = early !== null;
      const listeners: Listeners = [
        ["error", () => latest.current.handleVideoEnd()],
        [
          "play",
          () => {
            if (playedAtGo) playedAtGo = false;
            else clock.current.started(video.currentTime, clockOf(), rate());
          },
        ],
        [
          "playing",
          () => {
            cueEnd.reachedPlaying = true;
            startingAt.current = null;
          },
        ],
        // At its end the element pauses while its last second is still to be heard.
        [
          "pause",
          () => {
            playedAtGo = false;
            if (!video.ended) clock.current.paused(video.currentTime, clockOf());
          },
        ],
        ["seeked", () => !video.paused && clock.current.started(video.currentTime, clockOf(), rate())],
        ["ratechange", () => clock.current.rateChanged(video.currentTime, clockOf(), rate())],
      ];
      clock.current.beginAt(start);
      if (early) {
        clock.current.started(start, early.clock, rate());
        if (early.playing) cueEnd.reachedPlaying = true;
      } else startingAt.current = start;
      const steps: CueElementSteps = {
        firstFrame: () => {
          if (!(fadeIn > 0)) return;
          const t0 = performance.now();
          if (fadeRef.current) fadeRef.current.startTime = t0;
          inp.current.animateOverlay(1, 0, fadeIn * 1000);
          level.ramp(0, 1, fadeIn * 1000, t0);
        },
        ready: () => {
          video.muted = bus() !== null;
          // At once, not at the outputs' moment: LIVE is painted with this page, whose rendering
          // of the start holds the main thread for 50 to 80 ms, so its picture comes later than
          // theirs. Played at once, its first frame is shown within a frame of the outputs'.
          playFromStart(video);
        },
      };
      // After a swap the element that was LIVE goes, as a load would have emptied it.
      const left = standbyRef.current;
      if (taken && left && left !== video) emptyElement(left);
      if (prerolled) {
        setDuration(video.duration || 0);
        startCleanup.current = listenOn(video, listeners);
        prerolledSteps = () => {
          steps.firstFrame();
          steps.ready();
        };
      } else {
        startCleanup.current = loadCueElement(video, { src: cue?.src ?? "", start }, steps, listeners);
      }
    }

    if (index >= 0 && fadeIn > 0) {
      i.setOverlayOpacity(1);
      level.set(0);
      fadeRef.current = { startTime: performance.now(), durationMs: fadeIn * 1000, startVol: 0, endVol: 1, startOpacity: 1, endOpacity: 0, autoStop: false };
      setFlag(true);
    } else {
      i.setOverlayOpacity(0);
    }
    prerolledSteps?.();
  };

  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    endPrevious();
    if (playingId !== null) return startCue();
    announced.current = null;
    log("playingId=null → stopping");
    el()?.pause();
    inp.current.setOverlayOpacity(0);
    send("stop-video");
  }, [playingId, restartCount]);

  // ---- Frame loop follows the playing and paused state ----
  useEffect(() => {
    stopFrameLoop();
    if (loopWanted()) latest.current.startFrameLoop();
  }, [playingIndex, isPaused]);

  // ---- Output reports and the end watchdog ----
  useOutputReports(
    () => ({
      watching: bus() !== null && indexRef.current >= 0,
      cue: inp.current.playlist[indexRef.current] ?? null,
      dragging: inp.current.isDraggingTimeline,
    }),
    () => ({
      ended: () => {
        if (indexRef.current < 0 || cueEnd.done) return;
        // The outputs' elements report their end as early as the LIVE one: wait for the sound.
        const video = el();
        const graph = getAudioGraph();
        const now = graph.now();
        const lead = video && graph.attached() === video && now !== null ? clock.current.leadSeconds(video.currentTime, now) : 0;
        if (lead > 0) latest.current.scheduleVideoEnd(lead * 1000);
        else latest.current.handleVideoEnd();
      },
      seeked: (label) => barrier.current.answer(label),
      silentNearEnd: (silentMs) => {
        log(`FALLBACK: time-sync silent ${Math.round(silentMs / 1000)}s, near end → handleVideoEnd`);
        latest.current.handleVideoEnd();
      },
    }),
    playingIndex,
  );

  usePreloadNext(preloadRef, playingIndex, inputs.playlist);

  // ---- The selected cue, prerolled on the twin once the selection has stood; again after a start took it (the twin is new) ----
  const selected = inputs.selectedIndex >= 0 ? inputs.playlist[inputs.selectedIndex] : undefined;
  useEffect(() => {
    const cue = selected ? { src: selected.src, at: selected.trimStart } : null;
    const wait = Math.max(PREROLL_SETTLE_MS, prerollQuietUntil.current - Date.now());
    const timer = setTimeout(() => preroll.hold(cue), wait);
    return () => clearTimeout(timer);
  }, [selected?.src, selected?.trimStart, liveSlot, playingId, restartCount]);

  // ---- Page close ----
  useEffect(
    () => () => {
      stopFrameLoop();
      level.stop();
      cueEnd.cancel();
      barrier.current.cancel();
      livePlay.cancel();
      startCleanup.current?.();
    },
    [],
  );

  // The operations keep their identity for the page's life: rows and effects that take one never
  // render again because the engine did.
  const operations = useStableCallbacks({
    playVideo,
    playVideoAt,
    seekTo,
    togglePlayPause,
    holdLive,
    stop,
    handleVideoEnd,
    fadeVolume,
    cancelFade,
    scheduleVideoEnd,
  });

  return {
    playingIndex,
    isPaused,
    currentTime,
    displayTime,
    duration,
    setPlayingIndex,
    setPlayingId,
    livePaused,
    setCurrentTime,
    setDisplayTime,
    setDuration,
    preloadRef,
    standbyRef,
    liveSlot,
    ...operations,
    /** The LIVE element's heard time. */
    liveTime,
    cueStartingAt,
  };
}
