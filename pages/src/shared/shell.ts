// Typed adapter over the shell's script object `window.__VANTOR__`, injected by the program into
// its own pages. Page code reaches the shell only through `getShell()`; tests install the
// in-memory fake of fakeShell.ts with `setShell`.

export type Unlisten = () => void;

export interface Position {
  x: number;
  y: number;
}
export interface Size {
  width: number;
  height: number;
}
/** A monitor as the shell lists it; position and size in physical pixels. */
export interface Monitor {
  name: string | null;
  scaleFactor: number;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
}

/** Options of a window created at run time; position and size in physical pixels. */
export interface WindowOptions {
  url: string;
  title?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  decorations?: boolean;
  alwaysOnTop?: boolean;
  fullscreen?: boolean;
  focus?: boolean;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}
export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}
export type MessageKind = "info" | "warning" | "error";
export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

/** What the updater's check found: a newer release. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}
/** The ordered progress channel of a download. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The close request of a window; the page may hold the close with preventDefault(). */
export interface CloseRequest {
  preventDefault(): void;
}

export interface ShellWindows {
  create(label: string, options: WindowOptions): Promise<void>;
  close(label: string): Promise<void>;
  destroy(label: string): Promise<void>;
  setFocus(label: string): Promise<void>;
  setPosition(label: string, x: number, y: number): Promise<void>;
  setSize(label: string, width: number, height: number): Promise<void>;
  setFullscreen(label: string, fullscreen: boolean): Promise<void>;
  setAlwaysOnTop(label: string, onTop: boolean): Promise<void>;
  setDecorations(label: string, decorations: boolean): Promise<void>;
  /** Labels of the open windows, in creation order. */
  labels(): Promise<string[]>;
  exists(label: string): Promise<boolean>;
  availableMonitors(): Promise<Monitor[]>;
  /** The monitor that holds the window (this page's window by default), or null. */
  currentMonitor(label?: string): Promise<Monitor | null>;
  /** This page's window was moved. */
  onMoved(handler: (position: Position) => void): Promise<Unlisten>;
  /** This page's window is asked to close. Without preventDefault() it closes after the handler. */
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten>;
  /** A window with this label was created, or failed to be created (payload: the error text). */
  onCreated(label: string, handler: () => void, onError?: (error: string) => void): Promise<Unlisten>;
  onDestroyed(label: string, handler: () => void): Promise<Unlisten>;
}

export interface ShellDialog {
  open(options?: OpenDialogOptions): Promise<string | string[] | null>;
  /**
   * The chosen path, or null. A name typed without an extension gets the first filter's first
   * extension before the overwrite confirmation, so the file shows under the same filter later.
   */
  save(options?: SaveDialogOptions): Promise<string | null>;
  message(text: string, options?: MessageOptions): Promise<void>;
  ask(text: string, options?: MessageOptions): Promise<boolean>;
  confirm(text: string, options?: MessageOptions): Promise<boolean>;
}

export interface ShellFs {
  exists(path: string): Promise<boolean>;
  /**
   * Many paths in one call, answered in their order: true or false as `exists` (a path whose check
   * fails is false), null when not known (its disk was slow to answer, or still busy with an
   * earlier check).
   */
  existsMany(paths: readonly string[]): Promise<(boolean | null)[]>;
  readTextFile(path: string): Promise<string>;
  /** Replaces the file in one step. */
  writeTextFile(path: string, text: string): Promise<void>;
}

export interface Shell {
  /** This page's window label: "main" or "output-<n>". */
  readonly label: string;
  /** The media server's secret of this run: every media URL carries it. */
  readonly mediaKey: string;
  /** A program command ("native_open") or a module command ("plugin:window|available_monitors"). */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Hears events sent to every window or to this window's label. */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  windows: ShellWindows;
  dialog: ShellDialog;
  fs: ShellFs;
  opener: {
    openUrl(url: string): Promise<void>;
    revealItemInDir(path: string): Promise<void>;
  };
  process: {
    exit(code?: number): Promise<void>;
    restart(): Promise<void>;
  };
  updater: {
    /** A newer release, or null. */
    check(): Promise<UpdateInfo | null>;
    /** Downloads, verifies and installs the release that check() found. */
    downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  };
  /** Files dropped on this page's window, with their paths. */
  onFileDrop(handler: (paths: string[]) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __VANTOR__?: Shell;
  }
}

let current: Shell | null = null;

/** The shell, or null when the page runs outside the program. */
export function findShell(): Shell | null {
  return current ?? (typeof window !== "undefined" ? window.__VANTOR__ ?? null : null);
}

/** The shell; throws when the page runs outside the program. */
export function getShell(): Shell {
  const shell = findShell();
  if (!shell) throw new Error("The Vantor shell is not available");
  return shell;
}

/** Replaces the shell (tests install the fake); null restores the injected one. */
export function setShell(shell: Shell | null): void {
  current = shell;
}
