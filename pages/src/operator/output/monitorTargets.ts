// Which monitors get an output window, and the window each one gets.
import type { Monitor, Position, WindowOptions } from "../../shared/shell";

const samePosition = (a: Position, b: Position) => a.x === b.x && a.y === b.y;

/** The first index of `monitors` at the position of `current`; 0 when none matches. */
export function appMonitorIndexOf(monitors: readonly Monitor[], current: Monitor | null): number {
  if (!current) return 0;
  const i = monitors.findIndex((m) => samePosition(m.position, current.position));
  return i < 0 ? 0 : i;
}

/**
 * The monitors to open outputs on: the selection in its order without the operator's monitor
 * and without indexes beyond the list; when none remain, the first monitor that is not the
 * operator's; empty when there is none.
 */
export function outputTargets(
  selected: Iterable<number>,
  monitors: readonly Monitor[],
  appMonitorIndex: number,
): number[] {
  const targets = [...selected].filter((i) => i !== appMonitorIndex && i >= 0 && i < monitors.length);
  if (targets.length) return targets;
  const other = monitors.findIndex((_, i) => i !== appMonitorIndex);
  return other < 0 ? [] : [other];
}

/** Drops the targets that lie where the operator window is now. */
export function withoutOperatorMonitor(targets: number[], monitors: readonly Monitor[], current: Monitor): number[] {
  return targets.filter((i) => !samePosition(monitors[i].position, current.position));
}

/** The output window of monitor `n`: borderless, on top, fullscreen over the monitor. */
export function outputWindowOptions(n: number, monitor: Monitor): WindowOptions {
  return {
    url: "/output.html",
    title: `Vantor - Output ${n + 1}`,
    x: monitor.position.x,
    y: monitor.position.y,
    width: monitor.size.width,
    height: monitor.size.height,
    decorations: false,
    alwaysOnTop: true,
    fullscreen: true,
  };
}
