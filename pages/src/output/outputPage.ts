// The output page: one reused video element (element.ts) and its own audio chain (audioChain.ts),
// driven by the events of outputProtocol.ts (handlers.ts) and reporting back to every window
// (reports.ts). It reaches the shell only through the script object it is given
// (window.__VANTOR__ in the program).
import type { Shell } from "../shared/shell";
import { OUTPUT_EVENT_NAMES, type OutputReports } from "../shared/outputProtocol";
import { trackShownFrame } from "../shared/shownFrame";
import { createAudioChain } from "./audioChain";
import { createOutputElement } from "./element";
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
  const video = doc.getElementById("player") as HTMLVideoElement;
  const errorMsg = doc.getElementById("error-msg");
  const shown = trackShownFrame(video);

  video.addEventListener("error", () => {
    video.style.display = "none";
    if (errorMsg) errorMsg.style.display = "flex";
  });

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
  const chain = createAudioChain(video, log, env.createAudioContext);
  const element = createOutputElement(video, shown, log, (silent) => chain.holdSilent(silent));
  let label = "";
  let start: number | undefined;
  const listeners = createHandlers({
    video,
    errorMsg,
    chain,
    element,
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
    element.stop();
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
    stopReports = startReports({ video, shown, chain, label: () => label, start: () => start, starting: () => element.starting() }, send);
    video.addEventListener("ended", () => {
      log("[Output] VIDEO ENDED → emitting output-video-ended");
      send("output-video-ended", { label });
    });
    log(`[Output] All listeners ready → emitting output-ready (isMemoryReload=${isMemoryReload})`);
    send("output-ready", { label });
  })();

  return { ready, stop };
}
