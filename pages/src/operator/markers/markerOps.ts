// Pure operations on one cue's marker list and on the marker map (cue id -> markers in order of
// creation, never sorted). Markers loaded without `type` count as "marker".

export type MarkerType = "marker" | "fade";

export type MarkerLike = {
  time: number;
  label: string;
  type?: MarkerType;
};

export type MarkerMap<M extends MarkerLike> = Record<string, M[]>;

const PREFIX: Record<MarkerType, string> = { marker: "M", fade: "FD" };

export function markerType(m: MarkerLike): MarkerType {
  return m.type ?? "marker";
}

/** Label of a new marker: its type's prefix and one more than the markers of that type. */
export function nextMarkerLabel(list: readonly MarkerLike[], type: MarkerType): string {
  return PREFIX[type] + (list.filter((m) => markerType(m) === type).length + 1);
}

/**
 * A marker time bounded to the cue: never below 0, and above only by a known duration, so a
 * time typed before the duration is known is kept rather than turned into 0.
 */
export function boundMarkerTime(t: number, duration: number): number {
  return Math.max(0, duration > 0 ? Math.min(duration, t) : t);
}

/** The map with one cue's list replaced by `update` of it; the same map when nothing changes. */
export function updateList<M extends MarkerLike>(
  map: MarkerMap<M>,
  cueId: string,
  update: (list: M[]) => M[],
): MarkerMap<M> {
  const before = map[cueId] ?? [];
  const after = update(before);
  return after === before ? map : { ...map, [cueId]: after };
}

export function withMarkerAt<M extends MarkerLike>(list: M[], index: number, change: Partial<MarkerLike>): M[] {
  if (index < 0 || index >= list.length) return list;
  return list.map((m, i) => (i === index ? { ...m, ...change } : m));
}

export function withoutMarkerAt<M extends MarkerLike>(list: M[], index: number): M[] {
  if (index < 0 || index >= list.length) return list;
  return list.filter((_, i) => i !== index);
}

/** Where a right-click opens the marker menu, kept inside a window of width w and height h. */
export function contextMenuPlace(px: number, py: number, w: number, h: number): { x: number; y: number } {
  return {
    x: Math.max(8, Math.min(px, w - 160)),
    y: Math.max(8, Math.min(py - 180, h - 180 - 8)),
  };
}
