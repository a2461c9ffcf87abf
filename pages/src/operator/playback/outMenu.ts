// The texts and the entries of the mixer's audio-output menu (OUT). They name "the system", not
// a particular one, and say plainly when the platform cannot move the sound to another device.
import { PRIVACY_BLOCKED, type OutputDevice } from "./audioSink";

export const DEFAULT_DEVICE_ENTRY = "Default (system)";
export const UNAVAILABLE_NOTE = "Choosing an audio output is unavailable on this system; sound plays on the system default.";
export const PRIVACY_NOTE =
  "The system blocks microphone access for this app, which also locks device selection. Allow microphone access in the system's privacy settings.";
export const LIST_FAILED_NOTE = "Could not list audio outputs.";

export interface SinkView {
  sinkId: string;
  sinkLabel: string;
  sinkAlert: boolean;
  /** The platform can move the sound to a chosen device. */
  deviceChoice: boolean;
}

export function outTitle(s: SinkView): string {
  if (!s.deviceChoice) return "Audio output: system default (device choice unavailable on this system)";
  if (s.sinkAlert) return `${s.sinkLabel || "Selected device"} is unavailable — audio rerouted to the system default`;
  if (s.sinkId) return `Audio output: ${s.sinkLabel}`;
  return "Audio output: system default";
}

/** The OUT button's classes: active with a chosen device, alerted while it is missing. */
export function outClass(s: SinkView): string {
  return ["mixer-out", s.sinkId && !s.sinkAlert ? "active" : "", s.sinkAlert ? "alert" : ""].filter(Boolean).join(" ");
}

/** The note under the entries when listing failed. */
export function listErrorNote(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  return text === PRIVACY_BLOCKED ? PRIVACY_NOTE : LIST_FAILED_NOTE;
}

/** The note while the chosen device is missing, or null. */
export function alertNote(s: SinkView): string | null {
  return s.sinkAlert && s.sinkLabel ? `${s.sinkLabel} is unavailable — using the system default until it returns.` : null;
}

/** The menu's device entries: the listed outputs without the "default" alias. */
export function menuDevices(list: readonly OutputDevice[]): OutputDevice[] {
  return list.filter((d) => d.deviceId !== "default");
}

export const deviceEntryText = (d: OutputDevice) => d.label || "Unnamed output";
