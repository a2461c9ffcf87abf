// The audio device the operator saved (local storage `vantor.audioSink`, {id, label}); the
// empty id is the system's default. Read at each use, so a new choice reaches the next cue.
export function savedAudioSinkId(): string {
  try {
    const saved: unknown = JSON.parse(localStorage.getItem("vantor.audioSink") ?? "null");
    const id = (saved as { id?: unknown } | null)?.id;
    return typeof id === "string" ? id : "";
  } catch {
    return "";
  }
}
