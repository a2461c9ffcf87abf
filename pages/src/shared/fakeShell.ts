// In-memory shell for tests: records what the page asks of it and lets a test answer commands,
// dialogs and file reads and deliver events. Install with `setShell(fake)`.
import type {
  CloseRequest,
  DownloadEvent,
  Monitor,
  Position,
  Shell,
  Unlisten,
  UpdateInfo,
  WindowOptions,
} from "./shell";

export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}
export interface RecordedEmit {
  /** null: sent to every window. */
  label: string | null;
  event: string;
  payload: unknown;
}
export interface RecordedDialog {
  kind: "open" | "save" | "message" | "ask" | "confirm";
  text?: string;
  options?: unknown;
}

export function makeMonitor(x: number, y: number, width = 1920, height = 1080, name: string | null = null): Monitor {
  return {
    name,
    scaleFactor: 1,
    position: { x, y },
    size: { width, height },
    workArea: { position: { x, y }, size: { width, height } },
  };
}

export class FakeShell implements Shell {
  label: string;
  mediaKey = "fake-media-key";
  calls: RecordedCall[] = [];
  emitted: RecordedEmit[] = [];
  dialogs: RecordedDialog[] = [];
  /** Answers of the dialogs in call order: a path, a list of paths, null, true or false. */
  dialogAnswers: unknown[] = [];
  files = new Map<string, string>();
  /** Paths whose exists() check rejects, and which existsMany() answers false. */
  failingExists = new Set<string>();
  /** Paths that existsMany() answers null (not known). */
  unknownExists = new Set<string>();
  monitors: Monitor[] = [makeMonitor(0, 0)];
  /** Index into `monitors` of the monitor that holds each window; missing: 0. */
  windowMonitor = new Map<string, number>();
  openWindows = new Map<string, WindowOptions>();
  windowCalls: { op: string; label: string; args?: unknown }[] = [];
  update: UpdateInfo | null = null;
  downloadEvents: DownloadEvent[] = [];
  downloadError: string | null = null;
  opened: string[] = [];
  restarted = 0;

  private handlers = new Map<string, CommandHandler>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();

  constructor(label = "main") {
    this.label = label;
  }

  /** Answers `command` with `handler`; unknown commands reject with "Command {} not found". */
  handle(command: string, handler: CommandHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  /** Delivers an event to this page's listeners, as the shell would. */
  deliver(event: string, payload: unknown = {}): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  async invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) throw `Command ${command} not found`;
    return (await handler(args)) as T;
  }

  async listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const h = handler as (payload: unknown) => void;
    set.add(h);
    return () => set!.delete(h);
  }

  async emit(event: string, payload: unknown = {}): Promise<void> {
    this.emitted.push({ label: null, event, payload });
  }

  async emitTo(label: string, event: string, payload: unknown = {}): Promise<void> {
    this.emitted.push({ label, event, payload });
  }

  emittedTo(label: string | null, event?: string): unknown[] {
    return this.emitted.filter((e) => e.label === label && (!event || e.event === event)).map((e) => e.payload);
  }

  private nextDialogAnswer(): unknown {
    return this.dialogAnswers.length ? this.dialogAnswers.shift() : null;
  }

  private record(op: string, label: string, args?: unknown) {
    this.windowCalls.push({ op, label, args });
  }

  windows = {
    create: async (label: string, options: WindowOptions) => {
      this.record("create", label, options);
      this.openWindows.set(label, options);
      queueMicrotask(() => this.deliver(`vantor://created/${label}`, {}));
    },
    close: async (label: string) => {
      this.record("close", label);
      if (this.openWindows.delete(label)) queueMicrotask(() => this.deliver(`vantor://destroyed/${label}`, {}));
    },
    destroy: async (label: string) => {
      this.record("destroy", label);
      if (this.openWindows.delete(label)) queueMicrotask(() => this.deliver(`vantor://destroyed/${label}`, {}));
    },
    setFocus: async (label: string) => this.record("setFocus", label),
    setPosition: async (label: string, x: number, y: number) => this.record("setPosition", label, { x, y }),
    setSize: async (label: string, width: number, height: number) => this.record("setSize", label, { width, height }),
    setFullscreen: async (label: string, on: boolean) => this.record("setFullscreen", label, on),
    setAlwaysOnTop: async (label: string, on: boolean) => this.record("setAlwaysOnTop", label, on),
    setDecorations: async (label: string, on: boolean) => this.record("setDecorations", label, on),
    labels: async () => [this.label, ...[...this.openWindows.keys()].filter((l) => l !== this.label)],
    exists: async (label: string) => label === this.label || this.openWindows.has(label),
    availableMonitors: async () => this.monitors.map((m) => structuredClone(m)),
    currentMonitor: async (label?: string) => this.monitors[this.windowMonitor.get(label ?? this.label) ?? 0] ?? null,
    onMoved: (handler: (position: Position) => void) =>
      this.listen<Position>("vantor://moved", handler),
    onCloseRequested: (handler: (request: CloseRequest) => void | Promise<void>) =>
      this.listen<CloseRequest>("vantor://close-requested", (request) => void handler(request)),
    onCreated: async (label: string, handler: () => void, onError?: (error: string) => void) => {
      const a = await this.listen(`vantor://created/${label}`, handler);
      const b = await this.listen<string>(`vantor://create-failed/${label}`, (e) => onError?.(e));
      return () => (a(), b());
    },
    onDestroyed: (label: string, handler: () => void) => this.listen(`vantor://destroyed/${label}`, handler),
  };

  /** Simulates the operator closing this window; answers whether the page held the close. */
  requestClose(): boolean {
    let held = false;
    this.deliver("vantor://close-requested", { preventDefault: () => (held = true) });
    return held;
  }

  dialog = {
    open: async (options?: unknown) => {
      this.dialogs.push({ kind: "open", options });
      return this.nextDialogAnswer() as string | string[] | null;
    },
    save: async (options?: unknown) => {
      this.dialogs.push({ kind: "save", options });
      return this.nextDialogAnswer() as string | null;
    },
    message: async (text: string, options?: unknown) => {
      this.dialogs.push({ kind: "message", text, options });
    },
    ask: async (text: string, options?: unknown) => {
      this.dialogs.push({ kind: "ask", text, options });
      return this.nextDialogAnswer() === true;
    },
    confirm: async (text: string, options?: unknown) => {
      this.dialogs.push({ kind: "confirm", text, options });
      return this.nextDialogAnswer() === true;
    },
  };

  fs = {
    exists: async (path: string) => {
      if (this.failingExists.has(path)) throw "exists failed";
      return this.files.has(path);
    },
    existsMany: async (paths: readonly string[]) =>
      paths.map((path) => (this.unknownExists.has(path) ? null : !this.failingExists.has(path) && this.files.has(path))),
    readTextFile: async (path: string) => {
      const text = this.files.get(path);
      if (text === undefined) throw `No such file: ${path}`;
      return text;
    },
    writeTextFile: async (path: string, text: string) => {
      this.files.set(path, text);
    },
  };

  opener = {
    openUrl: async (url: string) => {
      this.opened.push(url);
    },
    revealItemInDir: async (path: string) => {
      this.opened.push(path);
    },
  };

  process = {
    exit: async () => {},
    restart: async () => {
      this.restarted++;
    },
  };

  updater = {
    check: async () => this.update,
    downloadAndInstall: async (onEvent: (event: DownloadEvent) => void) => {
      for (const e of this.downloadEvents) onEvent(e);
      if (this.downloadError !== null) throw this.downloadError;
    },
  };

  onFileDrop(handler: (paths: string[]) => void): Promise<Unlisten> {
    return this.listen<string[]>("vantor://file-drop", handler);
  }
}
