// The header's props for tests: no cues, two monitors, nothing open, every action a mock.
import { vi } from "vitest";
import { makeMonitor } from "../../../src/shared/fakeShell";
import type { HeaderProps } from "../../../src/operator/views/Header";

export const headerProps = (over: Partial<HeaderProps> = {}): HeaderProps => ({
  playlistCount: 0,
  totalDuration: 0,
  selectedIndex: -1,
  playingIndex: -1,
  monitors: [makeMonitor(0, 0), makeMonitor(1920, 0, 1280, 720)],
  selectedMonitors: [],
  appMonitorIndex: 0,
  outputOpen: false,
  isDirty: false,
  isProjectLoading: false,
  toggleMonitor: vi.fn(),
  toggleMonitorOutput: vi.fn(),
  onConfigureOutput: vi.fn(),
  refreshMonitors: vi.fn(),
  importFiles: vi.fn(),
  importProject: vi.fn(),
  exportProject: vi.fn(),
  openOutput: vi.fn(),
  closeOutput: vi.fn(),
  onShowCredits: vi.fn(),
  requestDelete: vi.fn(),
  ...over,
});
