// Functions that keep their identity for a component's life while always running the latest
// render's version: memoised children and effects see no change when the parent renders again.
import { useRef } from "react";

type Fn = (...args: any[]) => any;

export function useStableCallbacks<T extends Record<string, Fn>>(latest: T): T {
  const current = useRef(latest);
  current.current = latest;
  const stable = useRef<T | null>(null);
  if (stable.current === null) {
    const out: Record<string, Fn> = {};
    for (const key of Object.keys(latest)) out[key] = (...args: unknown[]) => current.current[key](...args);
    stable.current = out as T;
  }
  return stable.current;
}
