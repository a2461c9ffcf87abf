// The one way the operator page hands an event to the open outputs: nothing while none is open,
// and a failed delivery is dropped (an output that went away must never stop the show).
import type { RefObject } from "react";
import type { OutputEventName } from "../../shared/outputProtocol";
import type { BusPayload, OutputBus } from "../output/outputBus";

export function deliver<K extends OutputEventName>(busRef: RefObject<OutputBus | null>, event: K, payload: BusPayload<K>): void {
  try {
    busRef.current?.emit(event, payload);
  } catch {
    // Dropped: the output manager notices a lost window by itself.
  }
}
