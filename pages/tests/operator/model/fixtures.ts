// Shared builders of the operator model tests: a fake shell answering the media commands, and cues.
import { FakeShell } from "../../../src/shared/fakeShell";
import type { Cue } from "../../../src/operator/model/cue";

export const PORT = 4242;

/** A fake shell installed as the page's shell, with the media server listening on PORT. */
export function installShell(): FakeShell {
  const fake = new FakeShell();
  fake
    .handle("get_media_server_port", () => PORT)
    .handle("allow_asset_path", () => null)
    .handle("get_cached_transcode", () => null);
  window.__VANTOR__ = fake;
  return fake;
}

export function urlOf(path: string): string {
  return `http://127.0.0.1:${PORT}/media?path=${encodeURIComponent(path)}&key=fake-media-key`;
}

let n = 0;
export function cue(over: Partial<Cue> = {}): Cue {
  const id = over.id ?? `cue-${++n}`;
  const path = over.path ?? `C:\\show\\${id}.mp4`;
  return {
    id,
    name: path.slice(path.lastIndexOf("\\") + 1),
    path,
    src: urlOf(path),
    linked: false,
    duration: null,
    fadeIn: 0,
    fadeOut: 0,
    trimStart: 0,
    trimEnd: null,
    notes: "",
    gainDb: 0,
    ...over,
  };
}
