// The bar of one install attempt, from the updater's ordered download channel: indeterminate
// (-1) until a length is announced, then whole percent of the bytes received, never above 100.
import type { DownloadEvent } from "../../shared/shell";

export interface DownloadCounters {
  /** Bytes received so far. */
  received: number;
  /** The announced length; 0 when none was announced. */
  total: number;
}

export type DownloadStep =
  | { kind: "progress"; progress: number }
  | { kind: "installing" }
  /** Nothing to show: chunks of a download of unknown length. */
  | { kind: "none" };

/** Applies one event to the counters (changed in place) and tells what the dialog shows next. */
export function applyDownloadEvent(counters: DownloadCounters, event: DownloadEvent): DownloadStep {
  switch (event.event) {
    case "Started":
      counters.total = event.data.contentLength ?? 0;
      return { kind: "progress", progress: counters.total > 0 ? 0 : -1 };
    case "Progress":
      counters.received += event.data.chunkLength;
      if (counters.total <= 0) return { kind: "none" };
      return { kind: "progress", progress: Math.min(100, Math.round((counters.received / counters.total) * 100)) };
    case "Finished":
      return { kind: "installing" };
  }
}
