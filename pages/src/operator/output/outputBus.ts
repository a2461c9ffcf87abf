// The one emitter through which the rest of the operator page reaches every open output, in
// the order in which the windows were created. It exists only while an output is open.
import type { OutputEventName, OutputEvents } from "../../shared/outputProtocol";
import { beginStart, type StartKind } from "./startIdentity";
import type { SyncContext } from "./syncContext";

/** What callers give: for play-video the bus adds ownership, master volume and device. */
export type BusPayload<K extends OutputEventName> = K extends "play-video"
  ? Omit<OutputEvents["play-video"], "muted" | "masterGain" | "audioSink">
  : OutputEvents[K];

export interface OutputBus {
  emit<K extends OutputEventName>(event: K, payload: BusPayload<K>): void;
  getOutputCount(): number;
}

type BusContext = Pick<SyncContext, "state" | "labels" | "ensureOwner" | "owner" | "masterVolume" | "audioSink" | "send">;

/** The events that begin a new start (startIdentity.ts). */
const STARTS: Partial<Record<OutputEventName, StartKind>> = {
  "play-video": "play",
  "seek-video": "seek",
  "stop-video": "stop",
};

export function createOutputBus(ctx: BusContext): OutputBus {
  return {
    emit(event, given) {
      const kind = STARTS[event];
      const payload = kind ? { ...given, start: beginStart(ctx.state, kind, ctx.labels()) } : given;
      if (event !== "play-video") {
        for (const label of ctx.labels()) ctx.send(label, event, payload as OutputEvents[typeof event]);
        return;
      }
      ctx.ensureOwner();
      const owner = ctx.owner();
      for (const label of ctx.labels()) {
        const muted = label !== owner;
        // Ownership goes first, so that the output starts the cue at the right level.
        ctx.send(label, "set-muted", { muted });
        ctx.send(label, "play-video", {
          ...(payload as BusPayload<"play-video">),
          muted,
          masterGain: ctx.masterVolume(),
          audioSink: ctx.audioSink(),
        });
      }
    },
    getOutputCount: () => ctx.labels().length,
  };
}
