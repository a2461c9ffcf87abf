// The page-wide debug log of playback decisions: the page's own lines and the output pages'
// lines go to the console and into one buffer, which is handed to the core every 500 ms. Lines
// taken by a flush are never sent twice, also when a call outlasts the interval.
import { getShell, type Unlisten } from "../shared/shell";

export const FLUSH_INTERVAL_MS = 500;
const RULE = "=".repeat(60);

let buffer: string[] = [];
let timer: ReturnType<typeof setInterval> | null = null;
let sessionStarted = false;

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** Local time of day as hh:mm:ss.mmm. */
export function clockTime(d = new Date()): string {
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
}

function append(entry: string): void {
  buffer.push(entry);
  timer ??= setInterval(() => void flushDebugLog(), FLUSH_INTERVAL_MS);
}

export function debugLog(tag: string, message: string): void {
  const line = `[${clockTime()}] [${tag}] ${message}`;
  console.warn(line);
  append(line);
}

/**
 * Once per page life, when the operator window first mounts: the start block, which begins with
 * a line break. A window rebuilt after a fault or mounted twice continues the same session.
 */
export function logSessionStart(): void {
  if (sessionStarted) return;
  sessionStarted = true;
  append(`\n${RULE}\n[${clockTime()}] SESSION START\n${RULE}`);
}

/** The outputs' lines arrive formatted and are stored as they come. */
export function listenOutputDebugLog(): Promise<Unlisten> {
  return getShell().listen<{ msg?: unknown }>("output-debug-log", (payload) => {
    // A line without text is no line.
    if (payload?.msg === undefined || payload.msg === null || payload.msg === "") return;
    const msg = String(payload.msg);
    console.warn(msg);
    append(msg);
  });
}

export async function flushDebugLog(): Promise<void> {
  if (!buffer.length) {
    // Nothing was logged since the last flush: the timer rests until the next line.
    if (timer !== null) clearInterval(timer);
    timer = null;
    return;
  }
  const text = buffer.join("\n") + "\n";
  buffer = [];
  try {
    await getShell().invoke("append_debug_log", { text });
  } catch (e) {
    console.error("[debugLog] Failed to write log file:", e);
  }
}
