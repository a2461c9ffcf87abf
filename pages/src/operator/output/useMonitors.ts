// The monitor list, the operator window's own monitor and the monitors chosen for outputs.
// The list changes only through refreshMonitors: there is no notification of monitors being
// plugged in or removed.
import { useCallback, useEffect, useRef, useState } from "react";
import { findShell, type Monitor } from "../../shared/shell";
import { appMonitorIndexOf } from "./monitorTargets";

export interface MonitorsState {
  monitors: Monitor[];
  selectedMonitors: ReadonlySet<number>;
  appMonitorIndex: number;
  toggleMonitor: (index: number) => void;
  refreshMonitors: () => Promise<void>;
}

async function operatorMonitorIndex(monitors: readonly Monitor[]): Promise<number> {
  try {
    return appMonitorIndexOf(monitors, (await findShell()?.windows.currentMonitor()) ?? null);
  } catch {
    return 0;
  }
}

export function useMonitors(): MonitorsState {
  const [monitors, setMonitors] = useState<Monitor[]>([]);
  const [selectedMonitors, setSelected] = useState<ReadonlySet<number>>(new Set());
  const [appMonitorIndex, setAppMonitorIndex] = useState(0);
  const monitorsRef = useRef<Monitor[]>([]);

  useEffect(() => {
    const shell = findShell();
    if (!shell) return;
    let live = true;
    let unlisten: (() => void) | null = null;
    void (async () => {
      try {
        const list = await shell.windows.availableMonitors();
        const app = await operatorMonitorIndex(list);
        if (!live) return;
        monitorsRef.current = list;
        setMonitors(list);
        setAppMonitorIndex(app);
        if (list.length > 1) setSelected(new Set([list.findIndex((_, i) => i !== app)]));
      } catch {
        // No list: no outputs can open until the operator refreshes it.
      }
    })();
    shell.windows
      .onMoved(() => {
        void operatorMonitorIndex(monitorsRef.current).then((i) => live && setAppMonitorIndex(i));
      })
      .then(
        (u) => (live ? (unlisten = u) : u()),
        () => {},
      );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  const toggleMonitor = useCallback((index: number) => {
    setSelected((prev) => {
      const next = new Set(prev);
      if (!next.delete(index)) next.add(index);
      return next;
    });
  }, []);

  const refreshMonitors = useCallback(async () => {
    const shell = findShell();
    if (!shell) return;
    try {
      const list = await shell.windows.availableMonitors();
      monitorsRef.current = list;
      setMonitors(list);
      setAppMonitorIndex(await operatorMonitorIndex(list));
      setSelected((prev) => new Set([...prev].filter((i) => i < list.length)));
    } catch {
      // The list stays as last read.
    }
  }, []);

  return { monitors, selectedMonitors, appMonitorIndex, toggleMonitor, refreshMonitors };
}
