// Which single output is heard. The owner stays while it is open; otherwise the first open
// output (in creation order) takes over.

export interface Election {
  owner: string | null;
  /** Every open label with its `muted` flag: false only for the owner. */
  muted: [label: string, muted: boolean][];
}

export function electAudioOwner(labels: readonly string[], current: string | null): Election {
  const owner = current !== null && labels.includes(current) ? current : (labels[0] ?? null);
  return { owner, muted: labels.map((l) => [l, l !== owner]) };
}
