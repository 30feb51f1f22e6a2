// The desktop shell as the pages see it: broadcast events, windows by label, the primary monitor,
// native dialogs and the user's browser. Every call goes through the same transport as the commands.

import { callShell } from "./ipc";

type EventHandler = (payload: unknown) => void;

type Dispatcher = (event: string, payloadText: string) => void;

declare global {
  interface Window {
    __quorvixEvent?: Dispatcher;
  }
}

const listeners = new Map<string, Set<EventHandler>>();

/** Called by the core for every broadcast event; the payload arrives as JSON text. */
function dispatch(event: string, payloadText: string): void {
  const handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    console.error(`Ignored event ${event}: its payload is not JSON`);
    return;
  }
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`Listener of ${event} failed:`, error);
    }
  }
}

window.__quorvixEvent = dispatch;

/** Listens to a broadcast event; answers the function that stops listening. */
export function listen(event: string, handler: EventHandler): () => void {
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  handlers.add(handler);
  return () => {
    handlers.delete(handler);
  };
}

/** Listens to the next occurrence of an event only. */
export function once(event: string, handler: EventHandler): () => void {
  const stop = listen(event, (payload) => {
    stop();
    handler(payload);
  });
  return stop;
}

/** Sends an event to every window of the program, this one included. */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return callShell<void>("event_emit", { event, payload });
}

// ---- Windows ----

export interface WindowOptions {
  /** A page of the program with its query, e.g. "index.html?captureId=…". */
  url: string;
  title?: string;
  /** Inner size in logical points. */
  width?: number;
  height?: number;
  /** Position of the window in logical points. */
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  visible?: boolean;
  focus?: boolean;
  /** The page gets a web process of its own, which gives back all it took when the window goes. */
  ownWebProcess?: boolean;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  /** Position and size in device pixels. */
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number;
}

const windowDestroyedEvent = "shell:window-destroyed";

/** Creates a window; the promise settles once the window exists (or could not be created). */
export function createWindow(label: string, options: WindowOptions): Promise<void> {
  return callShell<void>("window_create", { label, ...options });
}

export interface SpareOptions {
  /** A window of which only one is ever open: its successor is prepared once it has closed. */
  oneAtATime?: boolean;
  /**
   * Kept drawn ahead, invisible, where it will be shown (where a compositor can hide it): its page
   * shows it with showWindow once it has drawn its use, so that its first frame is already there.
   */
  keepDrawn?: boolean;
  /**
   * Made for one use that is about to come (the editor while a region is selected): not prepared
   * again after that use, and destroyed when it is not used within this many milliseconds (a minute
   * at most). Preparing it again while it waits gives it this long again.
   */
  expiresAfterMs?: number;
}

/**
 * Prepares a hidden window on the page of `options`, loaded ahead of use: the next window created
 * on that page takes it instead of being built then, and another is prepared after it.
 */
export function prepareWindow(options: WindowOptions, spare: SpareOptions = {}): Promise<void> {
  return callShell<void>("window_prepare", {
    ...options,
    oneAtATime: spare.oneAtATime ?? false,
    keepDrawn: spare.keepDrawn ?? false,
    ...(spare.expiresAfterMs === undefined ? {} : { expiresAfterMs: spare.expiresAfterMs }),
  });
}

export const windowExists = (label: string): Promise<boolean> => callShell<boolean>("window_exists", { label });
export const windowLabels = (): Promise<string[]> => callShell<string[]>("window_list");

/** Each operation acts on the window named `label`, or on the caller's own window. */
export const showWindow = (label?: string): Promise<void> => callShell<void>("window_show", { label });
export const hideWindow = (label?: string): Promise<void> => callShell<void>("window_hide", { label });
/**
 * Hides the window and settles once it is really off the screen (unmapped and, under a compositor,
 * painted over), or after `withinMs` at the latest: what is captured next shows what lay beneath it.
 */
export const hideWindowOffScreen = (withinMs: number, label?: string): Promise<void> => callShell<void>("window_hide_off_screen", { label, withinMs });
export const focusWindow = (label?: string): Promise<void> => callShell<void>("window_focus", { label });
export const closeWindow = (label?: string): Promise<void> => callShell<void>("window_close", { label });
export const centerWindow = (label?: string): Promise<void> => callShell<void>("window_center", { label });

/** Sizes and positions given to the shell are logical points. */
export const setWindowSize = (width: number, height: number, label?: string): Promise<void> => callShell<void>("window_set_size", { label, width, height });
export const setWindowPosition = (x: number, y: number, label?: string): Promise<void> => callShell<void>("window_set_position", { label, x, y });
export const setAlwaysOnTop = (value: boolean, label?: string): Promise<void> => callShell<void>("window_set_always_on_top", { label, value });
export const setVisibleOnAllWorkspaces = (value: boolean, label?: string): Promise<void> => callShell<void>("window_set_visible_on_all_workspaces", { label, value });

/**
 * Lets the window manager move the window with the pointer, as a drag of a title bar would; call it
 * while the primary button is down. Answers false when the button was already up.
 */
export const startWindowDrag = (label?: string): Promise<boolean> => callShell<boolean>("window_start_move_drag", { label });

/**
 * The kind of desktop session: "wayland" where the compositor alone places windows and the screen is
 * read through the desktop portal, "x11" otherwise.
 */
export const desktopSession = (): Promise<"wayland" | "x11"> => callShell<"wayland" | "x11">("desktop_session");

/** Read back in device pixels, like the monitor. */
export const outerPosition = (label?: string): Promise<PhysicalPosition> => callShell<PhysicalPosition>("window_outer_position", { label });

/** The primary monitor, or null when it cannot be read. */
export const primaryMonitor = (): Promise<Monitor | null> => callShell<Monitor | null>("monitor_primary");

/** Calls `handler` once the window named `label` is gone. */
export function onWindowDestroyed(label: string, handler: () => void): () => void {
  return listen(windowDestroyedEvent, (payload) => {
    if (typeof payload === "object" && payload !== null && (payload as { label?: unknown }).label === label) handler();
  });
}

// ---- Dialogs and the browser ----

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

interface MessageBoxOptions {
  title?: string;
  message: string;
  kind?: "info" | "warning" | "error";
  /** Button labels in the order shown; the box answers the label of the pressed one. */
  buttons?: string[];
}

/** The chosen path, the chosen paths when `multiple`, or null when cancelled. */
export const openDialog = (options: OpenDialogOptions = {}): Promise<string | string[] | null> => callShell<string | string[] | null>("dialog_open", { ...options });
export const saveDialog = (options: SaveDialogOptions = {}): Promise<string | null> => callShell<string | null>("dialog_save", { ...options });
/** The label of the pressed button, or null when the box was closed. */
export const messageBox = (options: MessageBoxOptions): Promise<string | null> => callShell<string | null>("dialog_message", { ...options });

/** Opens a web, mail or telephone address with the user's default handler. */
export const openUrl = (url: string): Promise<void> => callShell<void>("opener_open_url", { url });
