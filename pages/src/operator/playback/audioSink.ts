// The saved audio output device (local storage `vantor.audioSink`, {id, label}; the empty id is
// the system's default) and the platform's device services.
//
// A choice is only real where the audio context itself can be moved: the operator's sound and
// every output's sound leave through a Web Audio chain, so an element's own setSinkId moves
// nothing once the element feeds a chain (on WebKitGTK it even resolves while the sound stays on
// the default device). Without the context's setSinkId the device choice is unavailable, and no
// choice is stored or reported as saved.

export const SINK_KEY = "vantor.audioSink";

export interface OutputDevice {
  deviceId: string;
  label: string;
}

/** listOutputs' failure when the system refuses the microphone that reveals device names. */
export const PRIVACY_BLOCKED = "windows-privacy-blocked";

type SinkTarget = { setSinkId?: (id: string) => Promise<unknown> };

/** True where choosing a device really moves the sound of an audio chain. */
export function deviceChoiceAvailable(): boolean {
  const ctor = (globalThis as { AudioContext?: { prototype: SinkTarget } }).AudioContext;
  return typeof ctor?.prototype?.setSinkId === "function";
}

let saved: { id: string; label: string } | null = null;

function readSaved(): { id: string; label: string } {
  if (saved) return saved;
  saved = { id: "", label: "" };
  try {
    const value: unknown = JSON.parse(localStorage.getItem(SINK_KEY) ?? "null");
    if (value && typeof value === "object" && typeof (value as { id?: unknown }).id === "string") {
      const label = (value as { label?: unknown }).label;
      saved = { id: (value as { id: string }).id, label: typeof label === "string" ? label : "" };
    }
  } catch {
    // Unreadable storage: the default device.
  }
  return saved;
}

/** Forgets what was read, so the next call reads the storage again (page start, tests). */
export function reloadSavedSink(): void {
  saved = null;
}

/** The saved device id; empty for the default and wherever no choice can take effect. */
export function getSavedSinkId(): string {
  return deviceChoiceAvailable() ? readSaved().id : "";
}

export function getSavedSinkLabel(): string {
  return deviceChoiceAvailable() ? readSaved().label : "";
}

/** Keeps and stores the device; a storage failure keeps it for the page's life only. */
export function saveSink(id: string, label: string): void {
  saved = { id, label };
  try {
    localStorage.setItem(SINK_KEY, JSON.stringify({ id, label }));
  } catch {
    // Kept for this page's life.
  }
}

/** The system's audio outputs, without the empty and the "communications" entries. */
export async function enumerateOutputs(): Promise<OutputDevice[]> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  return devices
    .filter((d) => d.kind === "audiooutput" && d.deviceId && d.deviceId !== "communications")
    .map((d) => ({ deviceId: d.deviceId, label: d.label }));
}

/**
 * The outputs with their names: the web view hides names until the page has had microphone
 * access, so when none shows, access is asked for once (every granted track stopped at once).
 * Rejects with PRIVACY_BLOCKED or "device-unlock-failed: {name}".
 */
export async function listOutputs(): Promise<OutputDevice[]> {
  const first = await enumerateOutputs();
  if (first.length > 0 && first.some((d) => d.label)) return first;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stream.getTracks().forEach((t) => t.stop());
  } catch (error) {
    const name = (error as { name?: unknown } | null)?.name;
    if (name === "NotAllowedError" || name === "NotFoundError") throw new Error(PRIVACY_BLOCKED);
    throw new Error(`device-unlock-failed: ${typeof name === "string" && name ? name : String(error)}`);
  }
  return enumerateOutputs();
}

/** Asks a context or an element to play on `id` (empty: the default); answers whether it took it. */
export async function applySinkTo(target: unknown, id: string): Promise<boolean> {
  const t = target as SinkTarget | null;
  if (typeof t?.setSinkId !== "function") return id === "";
  try {
    await t.setSinkId(id);
    return true;
  } catch (error) {
    console.warn(`[audioSink] setSinkId(${id || "default"}) failed:`, error);
    return false;
  }
}
