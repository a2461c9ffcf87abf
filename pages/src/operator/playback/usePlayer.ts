// The playback engine: which cue is on air, its time and pause state; it drives the LIVE element
// and, through the output bus, every output; it starts cues with their fade-in, seeks, pauses,
// stops, runs the fades, applies the loop and link rules at each end and watches for ends the
// outputs never reported. The rules live in endRules.ts, fade.ts and soundClock.ts.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { findShell } from "../../shared/shell";
import { debugLog } from "../debugLog";
import type { Cue } from "../model/cue";
import { effectiveEnd } from "../model/cue";
import type { OutputBus } from "../output/outputBus";
import { useLiveStuckWatch } from "../output/useLiveStuckWatch";
import { getAudioGraph } from "./audioGraph";
import { effectiveGainDb } from "./cueGain";
import {
  afterEnd,
  endVerdict,
  MIN_PLAYABLE_S,
  playableLength,
  seekRange,
  WATCHDOG_PERIOD_MS,
  watchdogDue,
  type LoopMode,
  type TimeReport,
} from "./endRules";
import { fadeState, overlayCalls, shaped, type ActiveFade, type NativeFadeArgs } from "./fade";
import { SoundClock } from "./soundClock";

export interface PlayerInputs {
  playlist: readonly Cue[];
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
export const SEEK_BARRIER_MS = 2000;
const VOLUME_STEP_MS = 16;

const log = (message: string) => debugLog("Player", message);
const clampUnit = (v: number) => Math.min(1, Math.max(0, v));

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

  // The latest values, for handlers that run between renders.
  const indexRef = useRef(-1);
  const idRef = useRef<string | null>(null);
  const pausedRef = useRef(true);
  const pendingStart = useRef<number | null>(null);
  const fadeRef = useRef<ActiveFade | null>(null);
  const endGuard = useRef(false);
  const report = useRef<TimeReport>({ time: 0, duration: 0, arrival: 0 });
  const frame = useRef<number | null>(null);
  const seekBarrier = useRef<{ answer(label: string): void; cancel(): void } | null>(null);
  const volInterval = useRef<ReturnType<typeof setInterval> | null>(null);
  const endTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const startCleanup = useRef<(() => void) | null>(null);
  const clock = useRef(new SoundClock());
  /** The LIVE element ended before its sound did; the frame loop ends the cue once it is heard. */
  const endPending = useRef(false);
  const reachedPlaying = useRef(false);
  /**
   * The position a cue start is loading the LIVE element at, until the element plays: the cue is
   * about to play although the element (and `isPaused`) still says paused. None otherwise.
   */
  const startingAt = useRef<number | null>(null);
  const unplayedRun = useRef(0);
  const lastWrite = useRef(0);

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

  const bus = () => inp.current.outputWindowRef.current;
  const send = (event: Parameters<OutputBus["emit"]>[0], payload: object = {}) => {
    try {
      bus()?.emit(event, payload as never);
    } catch {
      // A failed delivery is dropped.
    }
  };
  const el = () => inp.current.videoRef.current;
  const setFlag = (v: boolean) => {
    inp.current.fadeActiveRef.current = v;
  };

  /** The heard time of the LIVE element (its own time where no chain shifts it). */
  const liveTime = useCallback((): number => {
    const v = inp.current.videoRef.current;
    if (!v) return 0;
    const graph = getAudioGraph();
    const now = graph.now();
    return graph.attached() === v && now !== null ? clock.current.heard(v.currentTime, now) : v.currentTime;
  }, []);

  const cueStartingAt = useCallback((): number | null => startingAt.current, []);

  const cancelEndTimer = () => {
    if (endTimer.current !== null) clearTimeout(endTimer.current);
    endTimer.current = null;
    endPending.current = false;
  };

  // ---- The local level (fade stage, or the element's volume without a chain) ----
  const stopVolInterval = () => {
    if (volInterval.current !== null) clearInterval(volInterval.current);
    volInterval.current = null;
  };
  const setVolumeNow = (v: number) => {
    if (getAudioGraph().setFadeLevel(v, 0)) return;
    const video = el();
    if (video) video.volume = clampUnit(v);
  };
  const startVolInterval = (from: number, to: number, ms: number, t0: number) => {
    stopVolInterval();
    const graph = getAudioGraph();
    if (graph.attachToGraph(el())) {
      const remaining = Math.max(0, ms - (performance.now() - t0));
      graph.setFadeLevel(from, 0);
      graph.setFadeLevel(to, remaining);
      return;
    }
    const video = el();
    if (!video) return;
    video.volume = clampUnit(from);
    volInterval.current = setInterval(() => {
      const p = Math.min((performance.now() - t0) / ms, 1);
      video.volume = clampUnit(from + (to - from) * shaped(p, to >= from));
      if (p >= 1) stopVolInterval();
    }, VOLUME_STEP_MS);
  };

  // ---- Frame loop ----
  const loopWanted = () =>
    indexRef.current >= 0 && (!pausedRef.current || fadeRef.current !== null || endPending.current);
  const stopFrameLoop = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };
  const startFrameLoop = () => {
    if (frame.current === null) frame.current = requestAnimationFrame(tick);
  };

  const cancelFade = (keepBlack: boolean) => {
    const i = inp.current;
    fadeRef.current = null;
    setFlag(false);
    i.cancelOverlayAnimation();
    stopVolInterval();
    cancelEndTimer();
    if (!keepBlack) {
      i.setOverlayOpacity(0);
      triggerNativeFade(overlayCalls.clear());
      send("start-audio-fade", { targetVolume: 1, durationMs: 0 });
    }
    setVolumeNow(1);
  };

  const fadeVolume = (startVol: number, endVol: number, startOpacity: number, endOpacity: number, seconds: number, autoStop: boolean) => {
    const ms = seconds * 1000;
    const now = performance.now();
    fadeRef.current = { startTime: now, durationMs: ms, startVol, endVol, startOpacity, endOpacity, autoStop };
    setFlag(true);
    if (ms > 0) inp.current.animateOverlay(startOpacity, endOpacity, ms);
    else inp.current.setOverlayOpacity(endOpacity);
    if (ms > 0) startVolInterval(startVol, endVol, ms, now);
    else setVolumeNow(endVol);
    triggerNativeFade(overlayCalls.fade(endOpacity, ms));
    send("start-audio-fade", { targetVolume: endVol, durationMs: ms });
    startFrameLoop();
  };

  const startEndFadeOut = (cue: Cue) => {
    const ms = cue.fadeOut * 1000;
    const t0 = performance.now();
    fadeRef.current = { startTime: t0, durationMs: ms, startVol: 1, endVol: 0, startOpacity: 0, endOpacity: 1, autoStop: true };
    setFlag(true);
    inp.current.animateOverlay(0, 1, ms);
    startVolInterval(1, 0, ms, t0);
    triggerNativeFade(overlayCalls.fadeOut(cue.fadeOut));
    send("start-audio-fade", { targetVolume: 0, durationMs: ms });
  };

  // ---- Cue starts and ends ----
  const playVideo = (index: number) => {
    const cue = inp.current.playlist[index];
    if (!cue) return;
    if (cue.id === idRef.current) {
      pendingStart.current = cue.trimStart;
      setRestartCount((n) => n + 1);
    } else {
      setPlayingIndex(index);
      setPlayingId(cue.id);
    }
  };

  const playVideoAt = (index: number, time: number) => {
    pendingStart.current = time;
    playVideo(index);
  };

  const resetToStopped = () => {
    fadeRef.current = null;
    endGuard.current = false;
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
    unplayedRun.current = 0;
    resetToStopped();
  };

  const handleVideoEnd = () => {
    const i = inp.current;
    const verdict = endVerdict({
      playingIndex: indexRef.current,
      autoStopFadeHeld: fadeRef.current?.autoStop === true,
      guardSet: endGuard.current,
    });
    if (verdict === "idle") return;
    if (verdict === "blocked-autostop") return log("handleVideoEnd: blocked (autoStop fade still active)");
    if (verdict === "blocked-debounce") return log("handleVideoEnd: blocked (debounce)");
    // The element reports its end about a second before its last sample is heard.
    const video = el();
    if (video?.ended && video.duration > 0 && liveTime() < video.duration - 0.01) {
      endPending.current = true;
      startFrameLoop();
      return;
    }
    endGuard.current = true;
    fadeRef.current = null;
    cancelEndTimer();
    const index = indexRef.current;
    log(`handleVideoEnd: loopMode=${i.loopMode} idx=${index}/${i.playlist.length}`);
    const cue = i.playlist[index];
    const length = cue ? playableLength(cue, video?.duration ?? 0) : null;
    const played = reachedPlaying.current && (length === null || length >= MIN_PLAYABLE_S);
    unplayedRun.current = played ? 0 : unplayedRun.current + 1;
    const next = afterEnd({
      loopMode: i.loopMode,
      playingIndex: index,
      count: i.playlist.length,
      linked: cue?.linked === true,
      played,
      unplayedRun: unplayedRun.current,
    });
    if (next.kind === "play") return playVideo(next.index);
    if (i.loopMode !== "none") log("loop stopped: no cue could be heard");
    unplayedRun.current = 0;
    resetToStopped();
    setIsPaused(true);
  };

  /** Ends the cue after `ms` (fade markers in a loop mode, the outputs' end); replaces a waiting one. */
  const scheduleVideoEnd = (ms: number) => {
    if (endTimer.current !== null) clearTimeout(endTimer.current);
    endTimer.current = setTimeout(() => {
      endTimer.current = null;
      handleVideoEnd();
    }, ms);
  };

  // ---- Seek, pause and resume ----
  const seekTo = (time: number) => {
    const i = inp.current;
    const cue = indexRef.current >= 0 ? i.playlist[indexRef.current] ?? null : null;
    const video = el();
    const [low, high] = seekRange(cue, video?.duration && Number.isFinite(video.duration) ? video.duration : 0);
    const target = Math.min(high, Math.max(low, time));
    if (i.fadeActiveRef.current || fadeRef.current) cancelFade(false);
    cancelEndTimer();
    const wasPaused = video ? video.paused : true;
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

  /** Waits for n distinct outputs to answer the seek (at most 2000 ms), then plays on. */
  const runSeekBarrier = (n: number) => {
    seekBarrier.current?.cancel();
    const labels = new Set<string>();
    const end = (resumeOutputs: boolean) => {
      clearTimeout(timer);
      seekBarrier.current = null;
      if (resumeOutputs) send("resume-video");
      el()?.play().catch(() => {});
    };
    const timer = setTimeout(() => end(false), SEEK_BARRIER_MS);
    seekBarrier.current = {
      answer(label) {
        labels.add(label);
        if (labels.size >= n) end(true);
      },
      cancel() {
        clearTimeout(timer);
        seekBarrier.current = null;
      },
    };
  };

  const replayFadeIn = (cue: Cue) => {
    const i = inp.current;
    const ms = cue.fadeIn * 1000;
    const t0 = performance.now();
    i.setOverlayOpacity(1);
    send("start-audio-fade", { targetVolume: 0, durationMs: 0 });
    setFlag(true);
    fadeRef.current = { startTime: t0, durationMs: ms, startVol: 0, endVol: 1, startOpacity: 1, endOpacity: 0, autoStop: false };
    i.animateOverlay(1, 0, ms);
    startVolInterval(0, 1, ms, t0);
    triggerNativeFade(overlayCalls.seekFadeIn(cue.fadeIn));
    send("start-audio-fade", { targetVolume: 1, durationMs: ms });
  };

  const togglePlayPause = () => {
    const i = inp.current;
    const video = el();
    if (!video || video.paused) {
      const cue = indexRef.current >= 0 ? i.playlist[indexRef.current] ?? null : null;
      const t = video ? liveTime() : 0;
      if (cue && cue.fadeIn > 0 && t < cue.trimStart + cue.fadeIn) {
        fadeRef.current = null;
        send("start-audio-fade", { targetVolume: 0, durationMs: 0 });
        video?.play().catch(() => {});
        send("resume-video");
        fadeVolume(0, 1, 1, 0, cue.trimStart + cue.fadeIn - t, false);
        return;
      }
      if (i.fadeActiveRef.current || fadeRef.current) cancelFade(false);
      video?.play().catch(() => {});
      send("resume-video");
    } else {
      video.pause();
      send("pause-video");
    }
  };

  // ---- The frame tick ----
  const updatePlayhead = () => {
    const i = inp.current;
    const video = el();
    if (!video || i.isDraggingTimeline || i.isDraggingMarker !== null) return;
    const t = liveTime();
    i.onTimeUpdateDOM(t);
    const now = performance.now();
    if (!fadeRef.current && now - lastWrite.current > TIME_WRITE_MS) {
      lastWrite.current = now;
      setCurrentTime(t);
      setDisplayTime(t);
    }
    const cue = i.playlist[indexRef.current];
    const d = video.duration;
    if (!cue || !(d > 0) || !Number.isFinite(d)) return;
    const end = effectiveEnd(cue, d);
    if (cue.fadeOut > 0 && !i.fadeActiveRef.current && t >= end - cue.fadeOut) startEndFadeOut(cue);
    if (cue.trimEnd !== null && t >= end && !i.fadeActiveRef.current && !fadeRef.current) handleVideoEnd();
    else if (endPending.current && t >= d - 0.01) {
      endPending.current = false;
      handleVideoEnd();
    }
  };

  const fadeProgress = () => {
    const fade = fadeRef.current;
    const video = el();
    if (!fade || !video) return;
    const i = inp.current;
    const state = fadeState(fade, performance.now());
    if (state === "running") return;
    if (state === "invalid") {
      setVolumeNow(fade.endVol);
      i.setOverlayOpacity(fade.endOpacity);
      triggerNativeFade(overlayCalls.fade(fade.endOpacity, 0));
      send("start-audio-fade", { targetVolume: fade.endVol, durationMs: 0 });
    }
    stopVolInterval();
    i.cancelOverlayAnimation();
    if (state === "complete") i.setOverlayOpacity(fade.endOpacity);
    fadeRef.current = null;
    setFlag(fade.endOpacity === 1);
    if (fade.autoStop) {
      // Muted before the level returns to 1, so the return is silent; the next start unmutes.
      video.muted = true;
      setVolumeNow(1);
      if (state === "complete") send("set-muted", { muted: true });
      handleVideoEnd();
    }
  };

  function tick() {
    frame.current = null;
    updatePlayhead();
    fadeProgress();
    if (loopWanted()) frame.current = requestAnimationFrame(tick);
  }
  // Every closure here keeps its state in refs; listeners still call the latest render's.
  const latest = useRef({ handleVideoEnd, startFrameLoop, scheduleVideoEnd });
  latest.current = { handleVideoEnd, startFrameLoop, scheduleVideoEnd };

  // ---- Cue start: after every change of the playing id or the restart counter ----
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    const i = inp.current;
    startCleanup.current?.();
    startCleanup.current = null;
    cancelEndTimer();
    clock.current.reset();
    startingAt.current = null;
    const video = el();
    if (playingId === null) {
      log("playingId=null → stopping");
      fadeRef.current = null;
      setFlag(false);
      endGuard.current = false;
      stopVolInterval();
      i.cancelOverlayAnimation();
      video?.pause();
      i.setOverlayOpacity(0);
      send("stop-video");
      return;
    }
    fadeRef.current = null;
    setFlag(false);
    stopVolInterval();
    i.cancelOverlayAnimation();
    endGuard.current = false;
    reachedPlaying.current = false;

    const index = indexRef.current;
    const cue = index >= 0 ? i.playlist[index] ?? null : null;
    const fadeIn = cue && cue.fadeIn > 0 ? cue.fadeIn : 0;
    const start = pendingStart.current ?? cue?.trimStart ?? 0;
    pendingStart.current = null;
    const gainDb = effectiveGainDb(cue?.gainDb);

    const graph = getAudioGraph();
    // Attached before its src is set: attached later, WebKitGTK loses the first second.
    graph.attachToGraph(video);
    graph.setCueGainDb(gainDb);
    graph.setFadeLevel(1, 0);

    if (index >= 0 && video) {
      const onError = () => latest.current.handleVideoEnd();
      const clockOf = () => getAudioGraph().now() ?? 0;
      const onPlay = () => clock.current.started(video.currentTime, clockOf(), video.playbackRate || 1);
      const onPlaying = () => {
        reachedPlaying.current = true;
        startingAt.current = null;
      };
      // At its end the element pauses while its last second is still to be heard.
      const onPause = () => {
        if (!video.ended) clock.current.paused(video.currentTime, clockOf());
      };
      const onSeeked = () => {
        if (!video.paused) clock.current.started(video.currentTime, clockOf(), video.playbackRate || 1);
      };
      const onRate = () => clock.current.rateChanged(video.currentTime, clockOf(), video.playbackRate || 1);
      video.pause();
      video.removeAttribute("src");
      video.srcObject = null;
      video.load();
      video.src = cue?.src ?? "";
      video.load();
      clock.current.beginAt(start);
      startingAt.current = start;
      const listeners: [string, () => void][] = [
        ["error", onError],
        ["play", onPlay],
        ["playing", onPlaying],
        ["pause", onPause],
        ["seeked", onSeeked],
        ["ratechange", onRate],
      ];
      for (const [type, fn] of listeners) video.addEventListener(type, fn);

      const begin = () => {
        video.muted = bus() !== null;
        video.playbackRate = inp.current.playbackRate;
        video.preservesPitch = true;
        video.play().catch(() => {});
      };
      let onSeekedStart: (() => void) | null = null;
      const onLoadedData = () => {
        video.removeEventListener("loadeddata", onLoadedData);
        if (fadeIn > 0) {
          const t0 = performance.now();
          if (fadeRef.current) fadeRef.current.startTime = t0;
          inp.current.animateOverlay(1, 0, fadeIn * 1000);
          startVolInterval(0, 1, fadeIn * 1000, t0);
        }
        if (start > 0) {
          onSeekedStart = () => {
            video.removeEventListener("seeked", onSeekedStart!);
            onSeekedStart = null;
            begin();
          };
          video.addEventListener("seeked", onSeekedStart);
          video.currentTime = start;
        } else begin();
      };
      video.addEventListener("loadeddata", onLoadedData);
      startCleanup.current = () => {
        video.removeEventListener("loadeddata", onLoadedData);
        if (onSeekedStart) video.removeEventListener("seeked", onSeekedStart);
        for (const [type, fn] of listeners) video.removeEventListener(type, fn);
      };
    }

    if (index >= 0 && bus()) {
      send("play-video", { src: cue?.src ?? "", trimStart: start, fadeInDuration: fadeIn * 1000, gainDb });
      triggerNativeFade(overlayCalls.cueStart(fadeIn));
    }

    if (index >= 0 && fadeIn > 0) {
      i.setOverlayOpacity(1);
      setVolumeNow(0);
      fadeRef.current = { startTime: performance.now(), durationMs: fadeIn * 1000, startVol: 0, endVol: 1, startOpacity: 1, endOpacity: 0, autoStop: false };
      setFlag(true);
    } else {
      fadeRef.current = null;
      setFlag(false);
      i.cancelOverlayAnimation();
      i.setOverlayOpacity(0);
    }
  }, [playingId, restartCount]);

  // ---- Frame loop follows the playing and paused state ----
  useEffect(() => {
    stopFrameLoop();
    if (loopWanted()) latest.current.startFrameLoop();
  }, [playingIndex, isPaused]);

  // ---- Output reports and the end watchdog ----
  useEffect(() => {
    const shell = findShell();
    if (!shell) return;
    const unlisten: Promise<() => void>[] = [
      shell.listen<{ time?: number; duration?: number }>("output-time-sync", (p) => {
        if (inp.current.isDraggingTimeline) return;
        report.current = { time: Number(p?.time) || 0, duration: Number(p?.duration) || 0, arrival: Date.now() };
      }),
      shell.listen("output-video-ended", () => {
        if (indexRef.current < 0 || endGuard.current) return;
        // The outputs' elements report their end as early as the LIVE one: wait for the sound.
        const video = el();
        const graph = getAudioGraph();
        const now = graph.now();
        const lead = video && graph.attached() === video && now !== null ? clock.current.leadSeconds(video.currentTime, now) : 0;
        if (lead > 0) latest.current.scheduleVideoEnd(lead * 1000);
        else latest.current.handleVideoEnd();
      }),
      shell.listen<{ label?: string }>("output-seeked", (p) => {
        if (typeof p?.label === "string") seekBarrier.current?.answer(p.label);
      }),
    ];
    const watchdog = setInterval(() => {
      if (!bus() || indexRef.current < 0 || report.current.arrival === 0) return;
      const now = Date.now();
      const cue = inp.current.playlist[indexRef.current] ?? null;
      if (!watchdogDue(report.current, now, cue)) return;
      log(`FALLBACK: time-sync silent ${Math.round((now - report.current.arrival) / 1000)}s, near end → handleVideoEnd`);
      report.current.arrival = now;
      latest.current.handleVideoEnd();
    }, WATCHDOG_PERIOD_MS);
    return () => {
      clearInterval(watchdog);
      unlisten.forEach((u) => u.then((f) => f()).catch(() => {}));
    };
  }, []);

  useEffect(() => {
    report.current.arrival = 0;
  }, [playingIndex]);

  // ---- Preloading the next cue at its trim start ----
  useEffect(() => {
    const next = playingIndex >= 0 ? inputs.playlist[playingIndex + 1] : undefined;
    const pre = preloadRef.current;
    if (!pre || !next || !(next.trimStart > 0)) return;
    const at = next.trimStart;
    const onLoaded = () => {
      pre.removeEventListener("loadeddata", onLoaded);
      pre.currentTime = at;
    };
    pre.addEventListener("loadeddata", onLoaded);
    return () => pre.removeEventListener("loadeddata", onLoaded);
  }, [playingIndex, inputs.playlist]);

  // ---- Page close ----
  useEffect(
    () => () => {
      stopFrameLoop();
      stopVolInterval();
      if (endTimer.current !== null) clearTimeout(endTimer.current);
      seekBarrier.current?.cancel();
      startCleanup.current?.();
    },
    [],
  );

  return {
    playingIndex,
    playingId,
    isPaused,
    currentTime,
    displayTime,
    duration,
    setPlayingIndex,
    setPlayingId,
    setIsPaused,
    setCurrentTime,
    setDisplayTime,
    setDuration,
    preloadRef,
    playVideo,
    playVideoAt,
    seekTo,
    togglePlayPause,
    stop,
    handleVideoEnd,
    fadeVolume,
    cancelFade,
    scheduleVideoEnd,
    /** The LIVE element's heard time. */
    liveTime,
    cueStartingAt,
  };
}

export type Player = ReturnType<typeof usePlayer>;
