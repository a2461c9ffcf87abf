// Reads ahead of the selected cue, so that GO finds its first bytes, or the bytes at its trim
// start, already read once through the media server. Every failure is silent.
import type { Cue } from "../model/cue";
import { isAudioOnly } from "./mediaFiles";

/** The length of every read ahead. */
export const PREWARM_CHUNK = 4_194_304;
const LEAD_BYTES = PREWARM_CHUNK / 4;

/** The file size from a Content-Range value: the number after its last slash. */
export function totalFromContentRange(value: string | null): number | null {
  if (!value) return null;
  const match = /^(\d+)\s*$/.exec(value.slice(value.lastIndexOf("/") + 1));
  const total = match ? Number(match[1]) : NaN;
  return Number.isFinite(total) && total > 0 ? total : null;
}

/**
 * Where the bytes of the trim start are estimated to lie, a quarter chunk early, assuming an
 * even bit rate; null when there is nothing to estimate from.
 */
export function prewarmOffset(trimStart: number, duration: number | null, total: number): number | null {
  if (!(trimStart > 0) || duration === null || !(duration > 0) || !(total > 0)) return null;
  const ratio = Math.min(1, trimStart / duration);
  return Math.min(Math.max(Math.floor(total * ratio) - LEAD_BYTES, 0), total - 1);
}

/** One range read, drained and dropped; the answer's headers, or null on failure. */
async function readAt(src: string, offset: number, signal: AbortSignal): Promise<Headers | null> {
  try {
    const res = await fetch(src, { headers: { Range: `bytes=${offset}-${offset + PREWARM_CHUNK - 1}` }, signal });
    if (!res.ok) return null;
    const reader = res.body?.getReader();
    if (reader) while (!(await reader.read()).done);
    else await res.arrayBuffer();
    return res.headers;
  } catch {
    return null;
  }
}

/**
 * An audio-only cue gets its first chunk read; a trimmed cue its first chunk and, when the
 * trim start lies beyond it, the chunk there; an untrimmed video cue nothing.
 */
export async function prewarmMedia(
  cue: Pick<Cue, "name" | "src" | "trimStart" | "duration">,
  signal: AbortSignal,
): Promise<void> {
  const trimStart = cue.trimStart ?? 0;
  const trimmed = trimStart > 0;
  if (!isAudioOnly(cue.name) && !trimmed) return;
  const first = await readAt(cue.src, 0, signal);
  if (!first || !trimmed) return;
  const total = totalFromContentRange(first.get("content-range"));
  if (total === null) return;
  const offset = prewarmOffset(trimStart, cue.duration, total);
  if (offset === null || offset < PREWARM_CHUNK) return;
  await readAt(cue.src, offset, signal);
}
