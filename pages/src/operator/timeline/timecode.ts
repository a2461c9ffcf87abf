// The operator page's one time format, h:mm:ss:cc or m:ss:cc (centiseconds after a colon), and
// its parser. Every time the page shows goes through formatTime, and every text formatTime
// writes reads back through parseTimecode to the time it shows.

function two(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** Formats seconds; non-finite or negative times show as 0. Truncates, never rounds. */
export function formatTime(seconds: number): string {
  const t = Number.isFinite(seconds) && seconds >= 0 ? seconds : 0;
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = Math.floor(t % 60);
  const c = Math.floor((t % 1) * 100);
  return h > 0 ? `${h}:${two(m)}:${two(s)}:${two(c)}` : `${m}:${two(s)}:${two(c)}`;
}

// A plain decimal with an optional sign and fraction; exponents, hexadecimal and the words
// Infinity/NaN are refused so that no typed text can yield a non-finite time.
const PART = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

function readPart(text: string): number | null {
  const part = text.trim();
  if (part === "") return 0;
  if (!PART.test(part)) return null;
  const value = Number(part);
  return Number.isFinite(value) ? value : null;
}

/**
 * Reads h:m:s:cc, m:s:cc, m:s or s into seconds; null for an empty or invalid text. Fields are
 * not bounded (0:90 is 90 s, -5 is -5 s): callers test the result against their own range.
 */
export function parseTimecode(text: string | null | undefined): number | null {
  if (!text) return null;
  const raw = text.split(":");
  if (raw.length > 4) return null;
  const parts: number[] = [];
  for (const p of raw) {
    const v = readPart(p);
    if (v === null) return null;
    parts.push(v);
  }
  let result: number;
  switch (parts.length) {
    case 4:
      result = parts[0] * 3600 + parts[1] * 60 + parts[2] + parts[3] / 100;
      break;
    case 3:
      result = parts[0] * 60 + parts[1] + parts[2] / 100;
      break;
    case 2:
      result = parts[0] * 60 + parts[1];
      break;
    default:
      result = parts[0];
  }
  return Number.isFinite(result) ? result : null;
}
