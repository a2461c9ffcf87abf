// The `src` of a cue: the media URL of its file, or of the converted copy that the core keeps
// for it, which the web view can play where the original may not.
import { getShell } from "../../shared/shell";
import { allowQuietly } from "./allowOnce";
import { mediaUrl } from "./mediaUrl";

/** The cached copy of a file, or null; a failed lookup counts as none. */
export async function cachedTranscode(inputPath: string): Promise<string | null> {
  try {
    const copy = await getShell().invoke<string | null>("get_cached_transcode", { inputPath });
    return typeof copy === "string" && copy ? copy : null;
  } catch {
    return null;
  }
}

/** Fails only when no media URL can be made (the media server gives no port). */
export async function mediaSource(path: string): Promise<string> {
  const src = await mediaUrl(path);
  const copy = await cachedTranscode(path);
  if (copy === null) return src;
  await allowQuietly(copy);
  return mediaUrl(copy);
}
