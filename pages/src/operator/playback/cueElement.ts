// The start sequence of a cue on the LIVE element: the element is emptied and given the cue's
// source afresh (so nothing of the previous cue, its time included, survives), then, once its
// first frame is loaded, seeked to the start position and, when that seek is done, played.
import { setStreamedSource } from "../../shared/streamedSource";

export interface CueElementStart {
  src: string;
  /** Seconds; above 0 the element is seeked there before it plays. */
  start: number;
}

export interface CueElementSteps {
  /** The first frame is loaded (the fade-in's clock starts here). */
  firstFrame(): void;
  /** The element stands at the start position: play it. */
  ready(): void;
}

/** Listens while the cue is on the element; the answer removes every listener. */
export type Listeners = readonly (readonly [string, () => void])[];

export function loadCueElement(video: HTMLVideoElement, cue: CueElementStart, steps: CueElementSteps, listeners: Listeners): () => void {
  emptyElement(video);
  setStreamedSource(video, cue.src);
  video.load();
  for (const [type, fn] of listeners) video.addEventListener(type, fn);

  let onSeekedStart: (() => void) | null = null;
  const onLoadedData = () => {
    video.removeEventListener("loadeddata", onLoadedData);
    steps.firstFrame();
    if (!(cue.start > 0)) return steps.ready();
    onSeekedStart = () => {
      video.removeEventListener("seeked", onSeekedStart!);
      onSeekedStart = null;
      steps.ready();
    };
    video.addEventListener("seeked", onSeekedStart);
    video.currentTime = cue.start;
  };
  video.addEventListener("loadeddata", onLoadedData);
  return () => {
    video.removeEventListener("loadeddata", onLoadedData);
    if (onSeekedStart) video.removeEventListener("seeked", onSeekedStart);
    for (const [type, fn] of listeners) video.removeEventListener(type, fn);
  };
}

/** Listens on an element that already holds its cue (the prerolled one); the answer removes the listeners. */
export function listenOn(video: HTMLVideoElement, listeners: Listeners): () => void {
  for (const [type, fn] of listeners) video.addEventListener(type, fn);
  return () => {
    for (const [type, fn] of listeners) video.removeEventListener(type, fn);
  };
}

/** Empties an element: paused, without source, its loading stopped and its decoders let go. */
export function emptyElement(video: HTMLMediaElement): void {
  video.pause();
  video.removeAttribute("src");
  video.srcObject = null;
  video.load();
}
