// The output page: two video elements, the one on screen and the one that holds the next cue
// (elementPair.ts, element.ts), and its own audio chain (audioChain.ts),
// driven by the events of outputProtocol.ts (handlers.ts) and reporting back to every window
// (reports.ts). It reaches the shell only through the script object it is given
// (window.__VANTOR__ in the program).
import type { Shell } from "../shared/shell";
import { OUTPUT_EVENT_NAMES, type OutputReports } from "../shared/outputProtocol";
import { createAudioChain } from "./audioChain";
import { createElementPair } from "./elementPair";
import { createHandlers, MEMORY_RELOAD_KEY } from "./handlers";
import { startHint, startReports } from "./reports";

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

function clockText(d: Date): string {
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

function takeReloadMark(storage: Storage | null): boolean {
  try {
    const marked = !!storage?.getItem(MEMORY_RELOAD_KEY);
    if (marked) storage?.removeItem(MEMORY_RELOAD_KEY);
    return marked;
  } catch {
    return false;
  }
}

export function startOutputPage(env: OutputPageEnv): OutputPage {
  const doc = env.document;
  const videos = [doc.getElementById("player"), doc.getElementById("standby")] as [HTMLVideoElement, HTMLVideoElement];
  const errorMsg = doc.getElementById("error-msg");

  let emit: Shell["emit"] | null = null;
  const send = <K extends keyof OutputReports>(event: K, payload: OutputReports[K]): void => {
    if (!emit) return;
    try {
      emit(event, payload).catch(() => {});
    } catch {
      // A failed report is dropped; the operator side's waits are bounded.
    }
  };
  const log = (text: string): void => {
    const line = `[${clockText(new Date())}] ${text}`;
    console.warn(line);
    send("output-debug-log", { msg: line });
  };

  const isMemoryReload = takeReloadMark(env.storage);
  const hint = startHint(doc.getElementById("hint"), isMemoryReload);
  const chain = createAudioChain(videos[0], log, env.createAudioContext);
  const pair = createElementPair(videos, chain, log);
  // Only the element on screen speaks for the page; a failed preroll is simply not taken. Either
  // is logged, with what the element says of it: a black output is otherwise told by nothing.
  for (const video of videos) {
    video.addEventListener("error", () => {
      const active = pair.isActive(video);
      const error = video.error;
      const reason = error ? `${error.code}${error.message ? ` (${error.message})` : ""}` : "unknown";
      log(`[Output] media error ${reason} on the element ${active ? "on screen" : "held off screen"}`);
      if (!active) return;
      video.style.display = "none";
      if (errorMsg) errorMsg.style.display = "flex";
    });
  }
  let label = "";
  let start: number | undefined;
  const listeners = createHandlers({
    errorMsg,
    chain,
    pair,
    send,
    label: () => label,
    setStart: (s) => (start = s),
    start: () => start,
    cueShown: () => hint.hide(),
    log,
    storage: env.storage,
    reload: env.reload,
  });

  let stopReports = () => {};
  const stop = () => {
    stopReports();
    hint.stop();
    pair.stop();
    chain.stop();
  };
  const shell = env.shell;
  if (!shell) return { ready: Promise.resolve(), stop };

  const ready = (async () => {
    emit = (event, payload) => shell.emit(event, payload);
    label = shell.label;
    for (const name of OUTPUT_EVENT_NAMES) {
      const handler = listeners[name] as (payload: unknown) => void;
      await shell.listen(name, (payload) => handler(payload ?? {}));
    }
    const source = {
      get video() {
        return pair.active().video;
      },
      get shown() {
        return pair.active().shown;
      },
      chain,
      label: () => label,
      start: () => start,
      starting: () => pair.active().element.starting(),
    };
    stopReports = startReports(source, send);
    for (const video of videos) {
      video.addEventListener("ended", () => {
        if (!pair.isActive(video)) return;
        log("[Output] VIDEO ENDED → emitting output-video-ended");
        send("output-video-ended", { label });
      });
    }
    log(`[Output] All listeners ready → emitting output-ready (isMemoryReload=${isMemoryReload})`);
    send("output-ready", { label });
  })();

  return { ready, stop };
}
