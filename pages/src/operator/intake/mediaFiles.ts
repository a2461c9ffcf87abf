// Which files the pages take as media, and which of them carry sound only.

export const MEDIA_EXTENSIONS = [
  ".mp4", ".avi", ".mkv", ".mov", ".wmv", ".flv", ".webm",
  ".mp3", ".wav", ".flac", ".aac", ".m4a", ".ogg", ".wma",
] as const;

/** .m4a is not among them: it may hold video. */
export const AUDIO_EXTENSIONS = [".mp3", ".wav", ".flac", ".aac", ".ogg", ".wma"] as const;

export function isMediaFile(path: string): boolean {
  const lower = path.toLowerCase();
  return MEDIA_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

/** Decided by the cue's name, not its path. */
export function isAudioOnly(name: string): boolean {
  const lower = name.toLowerCase();
  return AUDIO_EXTENSIONS.some((ext) => lower.endsWith(ext));
}
