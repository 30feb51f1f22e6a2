import { afterEach, describe, expect, it, vi } from "vitest";
import type { Monitor, SpareOptions, WindowOptions } from "../shared/shell";
import { CaptureController, type CaptureControllerDeps } from "./capture_controller";

const png = (n: number) => new Uint8Array([137, 80, 78, 71, n]);

interface Options {
  monitor?: Monitor | null;
  failCreate?: (label: string) => string | null;
}

/**
 * A controller over a fake core and shell. `order` logs every step that matters for the toolbar
 * and the windows; captures answer the queued bytes (or reject with a queued reason string).
 */
function setup({ monitor = { x: 0, y: 0, width: 2880, height: 1800, scaleFactor: 2 }, failCreate = () => null }: Options = {}) {
  const order: string[] = [];
  const listeners = new Map<string, ((payload: unknown) => void)[]>();
  const destroyed = new Map<string, (() => void)[]>();
  const windows = new Map<string, WindowOptions>();
  const captures: (Uint8Array | string)[] = [];
  const take = async (name: string) => {
    order.push(name);
    const next = captures.shift();
    if (next === undefined || typeof next === "string") throw next ?? "nothing queued";
    return next;
  };
  const destroy = (label: string) => {
    windows.delete(label);
    for (const handler of destroyed.get(label) ?? []) handler();
  };
  const deps = {
    captureFullscreen: vi.fn(() => take("capture_fullscreen")),
    captureActiveWindow: vi.fn(() => take("capture_active_window")),
    setPendingCapture: vi.fn(async (_data: Uint8Array) => void order.push("set_pending_capture")),
    setMultiPending: vi.fn(async (_images: readonly Uint8Array[]) => void order.push("set_multi_pending")),
    createCaptureFromBytes: vi.fn(async (_bytes: Uint8Array, width: number, height: number, _annotations: null) => {
      order.push(`create_capture_from_bytes ${width}x${height}`);
      return { id: "a/b c" };
    }),
    pendingCaptureWaiting: vi.fn(async () => false),
    openScreenRecordingSettings: vi.fn(async () => void order.push("open_screen_recording_settings")),
    imageSize: vi.fn(async (bytes: Uint8Array) => ({ width: 100 + bytes[4], height: 50 })),
    createObjectUrl: vi.fn((bytes: Uint8Array) => `blob:${bytes[4]}`),
    revokeObjectUrl: vi.fn(),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => {};
    }),
    emit: vi.fn(async (event: string, payload: unknown) => void order.push(`emit ${event} ${JSON.stringify(payload)}`)),
    createWindow: vi.fn(async (label: string, options: WindowOptions) => {
      const failure = failCreate(label);
      if (failure !== null) throw failure;
      if (windows.has(label)) throw `a window labelled ${label} exists`;
      windows.set(label, options);
      order.push(`open ${label}`);
    }),
    prepareWindow: vi.fn(async (options: WindowOptions, spare: SpareOptions) => {
      // The editor made for each capture is looked at in its own tests, not in every flow's steps.
      if (spare.expiresAfterMs !== undefined) return;
      order.push(`prepare ${options.url}${spare.oneAtATime ? " one at a time" : ""}${spare.keepDrawn ? " kept drawn" : ""}`);
    }),
    closeWindow: vi.fn(async (label: string) => {
      if (!windows.has(label)) throw `window not found: ${label}`;
      order.push(`close ${label}`);
      destroy(label);
    }),
    focusWindow: vi.fn(async (label: string) => void order.push(`focus ${label}`)),
    windowExists: vi.fn(async (label: string) => windows.has(label)),
    onWindowDestroyed: vi.fn((label: string, handler: () => void) => {
      destroyed.set(label, [...(destroyed.get(label) ?? []), handler]);
      return () => {};
    }),
    hideToolbar: vi.fn(
      async (offScreenWithinMs?: number) => void order.push(offScreenWithinMs === undefined ? "hide toolbar" : `hide toolbar off screen within ${offScreenWithinMs}`),
    ),
    showToolbar: vi.fn(async () => void order.push("show toolbar")),
    primaryMonitor: vi.fn(async () => monitor),
    messageBox: vi.fn(async (_options: { title: string; message: string; kind: "warning" }) => void order.push("message box")),
    wait: vi.fn(async (ms: number) => {
      order.push(`wait ${ms}`);
      // Time passes: whatever the flow does next comes after what is already queued.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }),
  } satisfies CaptureControllerDeps;
  const controller = new CaptureController(deps);
  controller.attach();
  const send = (event: string, payload: unknown = null) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  return { controller, deps, order, windows, captures, send, destroy };
}

/** Lets every queued promise, and the announcements not awaited by a flow, run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.restoreAllMocks());

describe("captures without the overlay", () => {
  it("a full-screen capture waits until the toolbar is off the screen, records it, opens editor-1 and announces it 300 ms after", async () => {
    const { controller, order, windows, captures } = setup();
    captures.push(png(7));
    await controller.fullscreenCapture();
    await settle();
    expect(order).toEqual([
      "hide toolbar off screen within 200",
      "capture_fullscreen",
      "set_pending_capture",
      "create_capture_from_bytes 107x50",
      "open editor-1",
      "wait 300",
      "show toolbar",
      'emit capture-ready {"captureId":"a/b c"}',
    ]);
    expect(windows.get("editor-1")).toEqual({
      url: "index.html?captureId=a%2Fb%20c",
      title: "Quorvix — Annotate",
      width: 900,
      height: 700,
      center: true,
      ownWebProcess: true,
    });
  });

  it.each([
    ["fullscreen", ["hide toolbar off screen within 200", "capture_fullscreen"]],
    ["window", ["hide toolbar off screen within 200", "capture_active_window"]],
    ["delay_3", ["hide toolbar", "wait 3000", "capture_fullscreen"]],
    ["delay_5", ["hide toolbar", "wait 5000", "capture_fullscreen"]],
    ["delay_10", ["hide toolbar", "wait 10000", "capture_fullscreen"]],
  ])("the trigger %s takes the screen once the toolbar is hidden: %j", async (trigger, steps) => {
    const { controller, order, captures, windows } = setup();
    captures.push(png(1));
    await controller.trigger(trigger);
    expect(order.slice(0, steps.length)).toEqual(steps);
    expect(windows.has("editor-1")).toBe(true);
  });

  it.each([["fullscreen"], ["window"]])("a %s capture whose toolbar gives no word of leaving the screen waits the longest, 200 ms", async (trigger) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps, order, captures } = setup();
    deps.hideToolbar.mockRejectedValueOnce("Unknown shell operation window_hide_off_screen");
    captures.push(png(1));
    await controller.trigger(trigger);
    expect(order.slice(0, 2)).toEqual(["wait 200", trigger === "window" ? "capture_active_window" : "capture_fullscreen"]);
  });

  it.each([
    ["fullscreen", "Fullscreen capture failed:"],
    ["window", "Window capture failed:"],
    ["delay_3", "Delayed capture failed:"],
  ])("a failed %s capture is logged as %s and the toolbar comes back", async (trigger, prefix) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, order, captures, windows } = setup();
    captures.push("No active window found");
    await controller.trigger(trigger);
    expect(logged).toHaveBeenCalledWith(prefix, "No active window found");
    expect(order.at(-1)).toBe("show toolbar");
    expect(windows.size).toBe(0);
  });

  it.each([["delay_7"], ["Region"], [null], [{ kind: "region" }], ["capture-trigger"]])("ignores the trigger %j", async (payload) => {
    const { controller, deps } = setup();
    await controller.trigger(payload);
    expect(deps.hideToolbar).not.toHaveBeenCalled();
  });

  it("brings the capture bar back before a triggered capture hides the window", async () => {
    const { controller, order, captures } = setup();
    controller.beforeTriggeredCapture = async () => void order.push("capture bar");
    captures.push(png(1));
    await controller.trigger("fullscreen");
    expect(order.slice(0, 2)).toEqual(["capture bar", "hide toolbar off screen within 200"]);
  });
});

describe("opening a capture in an editor", () => {
  it("opens index.html and announces a null id when the record cannot be created", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps, windows, order } = setup();
    deps.createCaptureFromBytes.mockRejectedValue("Failed to write capture: No space left on device");
    await controller.handleCapture(png(1));
    await settle();
    expect(logged).toHaveBeenCalledWith("Failed to persist capture:", "Failed to write capture: No space left on device");
    expect(windows.get("editor-1")?.url).toBe("index.html");
    expect(order.at(-1)).toBe('emit capture-ready {"captureId":null}');
  });

  it("records a PNG that does not decode as 0 x 0", async () => {
    const { controller, deps, order } = setup();
    deps.imageSize.mockRejectedValue(new Error("not an image"));
    await controller.handleCapture(new Uint8Array([1, 2, 3]));
    expect(order).toContain("create_capture_from_bytes 0x0");
  });

  it("numbers editor windows on from one counter shared with the multi-image editor", async () => {
    const { controller, windows } = setup();
    await controller.handleCapture(png(1));
    controller.setMode("multi");
    await controller.handleCapture(png(2));
    await controller.openCollected();
    await controller.handleCapture(png(3));
    expect([...windows.keys()]).toEqual(["editor-1", "multi-editor-2", "editor-3"]);
  });

  it("logs an editor that cannot be opened and announces nothing", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps } = setup({ failCreate: () => "the display is gone" });
    await controller.handleCapture(png(1));
    await settle();
    expect(logged).toHaveBeenCalledWith("Failed to open editor:", "the display is gone");
    expect(deps.emit).not.toHaveBeenCalled();
  });

  it("takes the bytes of a capture-complete event, sent as an array of numbers", async () => {
    const { deps, send } = setup();
    send("capture-complete", { bytes: [137, 80, 78, 71, 9] });
    await settle();
    expect(deps.setPendingCapture).toHaveBeenCalledWith(png(9));
  });

  it.each([[null], ["bytes"], [{ bytes: "iVBOR" }], [{}]])("ignores a capture-complete of %j", async (payload) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { deps, send } = setup();
    send("capture-complete", payload);
    await settle();
    expect(deps.setPendingCapture).not.toHaveBeenCalled();
  });
});

describe("multi mode", () => {
  it("collects three captures and opens them in capture order in one editor titled with their count", async () => {
    const { controller, deps, windows, order } = setup();
    const counts: number[] = [];
    controller.onChange((state) => counts.push(state.collectedCount));
    controller.setMode("multi");
    for (const n of [1, 2, 3]) await controller.handleCapture(png(n));
    expect(controller.collected.map((c) => c.url)).toEqual(["blob:1", "blob:2", "blob:3"]);
    expect(deps.setPendingCapture).not.toHaveBeenCalled();
    expect(deps.createCaptureFromBytes).not.toHaveBeenCalled();

    await controller.openCollected();
    await settle();
    expect(deps.setMultiPending).toHaveBeenCalledWith([png(1), png(2), png(3)]);
    expect(windows.get("multi-editor-1")).toEqual({ url: "index.html?mode=multi", title: "Quorvix — 3 Images", width: 1100, height: 800, center: true, ownWebProcess: true });
    expect(order.slice(-2)).toEqual(["wait 300", 'emit capture-ready {"multi":true}']);
    expect(deps.revokeObjectUrl.mock.calls).toEqual([["blob:1"], ["blob:2"], ["blob:3"]]);
    expect(controller.state).toEqual({ mode: "single", collectedCount: 0 });
    expect(counts).toEqual([0, 1, 2, 3, 0]);
  });

  it("keeps the collected captures while single mode is chosen and counts them again back in multi mode", async () => {
    const { controller } = setup();
    controller.setMode("multi");
    await controller.handleCapture(png(1));
    await controller.handleCapture(png(2));
    controller.setMode("single");
    expect(controller.state).toEqual({ mode: "single", collectedCount: 2 });
    controller.setMode("multi");
    expect(controller.state).toEqual({ mode: "multi", collectedCount: 2 });
  });

  it.each([
    ["the hand-off", "set_multi_pending"],
    ["the window", "window"],
  ])("keeps the collection for another try when %s fails", async (_what, failing) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps } = setup({ failCreate: () => (failing === "window" ? "no display" : null) });
    if (failing === "set_multi_pending") deps.setMultiPending.mockRejectedValue("core busy");
    controller.setMode("multi");
    await controller.handleCapture(png(1));
    await controller.openCollected();
    expect(logged.mock.calls[0]?.[0]).toBe("Failed to open multi editor:");
    expect(controller.state).toEqual({ mode: "multi", collectedCount: 1 });
    expect(deps.revokeObjectUrl).not.toHaveBeenCalled();
  });

  it("opens nothing when nothing is collected", async () => {
    const { controller, deps } = setup();
    controller.setMode("multi");
    await controller.openCollected();
    expect(deps.createWindow).not.toHaveBeenCalled();
  });
});

describe("the overlay", () => {
  it("opens over the primary monitor in points and keeps the toolbar hidden until the overlay is gone", async () => {
    const { controller, windows, order, destroy } = setup({ monitor: { x: 2880, y: 0, width: 2880, height: 1800, scaleFactor: 2 } });
    await controller.regionCapture();
    expect(windows.get("overlay")).toEqual({
      url: "overlay.html?mode=region",
      x: 1440,
      y: 0,
      width: 1440,
      height: 900,
      transparent: true,
      decorations: false,
      alwaysOnTop: true,
      skipTaskbar: true,
      resizable: false,
      focus: true,
    });
    expect(order).toEqual(["hide toolbar", "open overlay", "focus overlay"]);
    destroy("overlay");
    await settle();
    expect(order).toEqual(["hide toolbar", "open overlay", "focus overlay", "show toolbar"]);
  });

  it("covers 1920 x 1080 at the origin when the monitor cannot be read, in freeform mode too", async () => {
    const { controller, windows } = setup({ monitor: null });
    await controller.trigger("freeform");
    expect(windows.get("overlay")).toMatchObject({ url: "overlay.html?mode=freeform", x: 0, y: 0, width: 1920, height: 1080 });
  });

  it("shows the toolbar again when the overlay cannot be opened", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, order } = setup({ failCreate: () => "no display" });
    await controller.regionCapture();
    expect(logged).toHaveBeenCalledWith("Failed to open overlay:", "no display");
    expect(order).toEqual(["hide toolbar", "show toolbar"]);
  });

  it("replaces an open overlay without showing the toolbar in between", async () => {
    const { controller, order, destroy } = setup();
    await controller.regionCapture();
    await controller.regionCapture();
    await settle();
    expect(order).toEqual(["hide toolbar", "open overlay", "focus overlay", "close overlay", "hide toolbar", "open overlay", "focus overlay"]);
    destroy("overlay");
    await settle();
    expect(order.at(-1)).toBe("show toolbar");
  });

  it("does not mistake late word of a replaced overlay for the end of the new one", async () => {
    const { controller, deps, order } = setup();
    await controller.regionCapture();
    const staleHandler = deps.onWindowDestroyed.mock.calls[0][1];
    await controller.regionCapture();
    staleHandler();
    await settle();
    expect(order).not.toContain("show toolbar");
  });

  it("a region capture that completes opens the editor and the toolbar returns when the overlay closes", async () => {
    const { controller, send, order, destroy, windows } = setup();
    await controller.regionCapture();
    send("capture-complete", { bytes: Array.from(png(4)) });
    await settle();
    destroy("overlay");
    await settle();
    expect(windows.has("editor-1")).toBe(true);
    expect(order.filter((step) => step.endsWith("toolbar"))).toEqual(["hide toolbar", "show toolbar"]);
  });
});

describe("windows kept ready", () => {
  it("keeps only the overlay ready all day, over the primary monitor, one at a time and kept drawn", async () => {
    const { controller, deps, order } = setup();
    await controller.prepareWindows();
    expect(order).toEqual(["prepare overlay.html?mode=region one at a time kept drawn"]);
    expect(deps.prepareWindow.mock.calls[0][0]).toMatchObject({ x: 0, y: 0, width: 1440, height: 900, transparent: true, alwaysOnTop: true });
  });

  it("logs an overlay that cannot be prepared", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps } = setup();
    deps.prepareWindow.mockRejectedValueOnce("no display");
    await controller.prepareWindows();
    expect(logged).toHaveBeenCalledWith("Failed to prepare a window:", "no display");
  });

  /** The steps of a capture with the moment the editor for it was prepared among them. */
  function withEditorPrepared(): ReturnType<typeof setup> {
    const setUp = setup();
    setUp.deps.prepareWindow.mockImplementation(async (options: WindowOptions, spare: SpareOptions) => {
      setUp.order.push(`prepare ${options.url}${spare.expiresAfterMs === undefined ? "" : ` for ${spare.expiresAfterMs} ms`}`);
    });
    return setUp;
  }

  it.each([
    ["region", ["hide toolbar", "open overlay", "prepare index.html for 60000 ms", "focus overlay"]],
    ["freeform", ["hide toolbar", "open overlay", "prepare index.html for 60000 ms", "focus overlay"]],
    ["fullscreen", ["prepare index.html for 60000 ms", "hide toolbar off screen within 200", "capture_fullscreen"]],
    ["window", ["prepare index.html for 60000 ms", "hide toolbar off screen within 200", "capture_active_window"]],
    ["delay_3", ["prepare index.html for 60000 ms", "hide toolbar", "wait 3000", "capture_fullscreen"]],
  ])("a %s capture starts the editor it will open, after the overlay is up and before the screen is taken", async (trigger, steps) => {
    const { controller, order, captures, deps } = withEditorPrepared();
    captures.push(png(3));
    await controller.trigger(trigger);
    expect(order.slice(0, steps.length)).toEqual(steps);
    expect(deps.prepareWindow.mock.calls[0][0]).toMatchObject({ url: "index.html", width: 900, height: 700, center: true, ownWebProcess: true });
  });

  it("starts an editor for a stored capture about to be opened, waiting the time it is given", async () => {
    const { controller, deps, order } = withEditorPrepared();
    controller.prepareEditor(5000);
    await settle();
    expect(order).toEqual(["prepare index.html for 5000 ms"]);
    expect(deps.prepareWindow.mock.calls[0][0]).toMatchObject({ url: "index.html", ownWebProcess: true });
  });

  it("hands a capture over only once the editor of the one before has taken its own", async () => {
    const { controller, deps, order, captures } = setup();
    deps.pendingCaptureWaiting.mockResolvedValueOnce(true).mockResolvedValueOnce(true).mockResolvedValue(false);
    captures.push(png(3));
    await controller.fullscreenCapture();
    expect(order.slice(1, 5)).toEqual(["capture_fullscreen", "wait 100", "wait 100", "set_pending_capture"]);
  });

  it("starts no editor for a capture collected in multi mode", async () => {
    const { controller, order, captures } = withEditorPrepared();
    controller.setMode("multi");
    captures.push(png(3));
    await controller.fullscreenCapture();
    await controller.regionCapture();
    expect(order.filter((step) => step.startsWith("prepare"))).toEqual([]);
  });

  it("a capture whose editor cannot be started still opens one the ordinary way", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { controller, deps, captures, windows } = setup();
    deps.prepareWindow.mockRejectedValue("no display");
    captures.push(png(3));
    await controller.fullscreenCapture();
    await settle();
    expect(windows.has("editor-1")).toBe(true);
    expect(logged).toHaveBeenCalledWith("Failed to prepare a window:", "no display");
  });
});

describe("captures that overlap", () => {
  it("shows the toolbar only when the last of two running captures has ended", async () => {
    const { controller, deps, order, captures } = setup();
    let releaseDelay!: () => void;
    deps.wait.mockImplementation(async (ms: number) => {
      order.push(`wait ${ms}`);
      if (ms === 3000) await new Promise<void>((resolve) => (releaseDelay = resolve));
    });
    captures.push(png(1), png(2));
    const delayed = controller.trigger("delay_3");
    await settle();
    await controller.fullscreenCapture();
    expect(order).not.toContain("show toolbar");
    releaseDelay();
    await delayed;
    expect(order.filter((step) => step === "show toolbar")).toHaveLength(1);
    expect(order.at(-1)).toBe("show toolbar");
  });

  it("keeps the toolbar hidden after a full-screen capture while an overlay is still open", async () => {
    const { controller, order, captures } = setup();
    await controller.regionCapture();
    captures.push(png(1));
    await controller.fullscreenCapture();
    expect(order).not.toContain("show toolbar");
  });
});

describe("the permission dialog", () => {
  const displayRefused =
    "Quorvix could not read the screen: the X display refused to hand out its pixels.\n\n" +
    'This can happen when Quorvix is an untrusted client of the display (as with "ssh -X") or when a security policy of the display forbids reading the screen.\n\n' +
    "Start Quorvix from within your desktop session, then try again.";
  const waylandSession =
    "Quorvix could not read the screen: this is a Wayland session, where programs may not read the screen directly.\n\n" +
    "Screenshots there go through the desktop's screenshot portal: make sure xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, -kde or -wlr) are installed.\n\n" +
    'Or log in to an X11 session instead (for example "GNOME on Xorg" at the login screen), then restart Quorvix.';

  it.each([
    ["the display refused the grab", { reason: "display" }, displayRefused],
    ["a Wayland session", { reason: "wayland" }, waylandSession],
    ["no reason given", null, displayRefused],
    ["a reason it does not know", { reason: "mars" }, displayRefused],
  ])("for %s, says what is wrong on this desktop, then asks for the privacy settings", async (_case, payload, message) => {
    const { deps, send, order } = setup();
    send("screen-permission-denied", payload);
    await settle();
    expect(deps.messageBox).toHaveBeenCalledWith({ title: "Screen Recording Permission Required", kind: "warning", message });
    expect(order).toEqual(["message box", "open_screen_recording_settings"]);
  });

  it("ignores a failure to open the settings", async () => {
    const { controller, deps } = setup();
    deps.openScreenRecordingSettings.mockRejectedValue("no pane");
    await expect(controller.showPermissionDialog()).resolves.toBeUndefined();
  });
});
