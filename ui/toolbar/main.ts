// The toolbar page: the window that lives as long as the program. It listens for the core's events
// from its first moment, so that nothing sent at start is missed, and carries out every capture.
import {
  bytesToBlob,
  captureActiveWindow,
  captureFullscreen,
  createCaptureFromBytes,
  addCaptureRecord,
  getDeviceId,
  getToolbarState,
  openScreenRecordingSettings,
  pendingCaptureWaiting,
  readFileBytes,
  saveToolbarState,
  setMultiPending,
  setPendingCapture,
} from "../shared/commands";
import { openDashboardWindow, openSettingsWindow, prepareDashboardWindow } from "../shared/companion_windows";
import {
  centerWindow,
  closeWindow,
  createWindow,
  desktopSession,
  emit,
  focusWindow,
  hideWindow,
  hideWindowOffScreen,
  listen,
  messageBox,
  onWindowDestroyed,
  outerPosition,
  prepareWindow,
  primaryMonitor,
  setAlwaysOnTop,
  setWindowPosition,
  setWindowSize,
  showWindow,
  startWindowDrag,
  windowExists,
} from "../shared/shell";
import { imageSize } from "../shared/image_size";
import { EDITOR_HOVER_WAIT_MS } from "../shared/editor_window";
import { startUploadSync } from "../shared/upload_worker";
import { BarView, WAYLAND_WINDOW_TITLE } from "./bar_view";
import { CaptureController } from "./capture_controller";
import { prepareOnHover } from "./dashboard_hover";
import { DelayMenu } from "./delay_menu";
import { FileOpener } from "./file_opener";
import { BarDrag } from "./drag";
import { mountHomePanel } from "./home_panel";
import { ToolbarWindow } from "./toolbar_window";
import { WindowForms } from "./window_forms";

// The core creates the window at this size; the bar is fitted once it has been drawn.
const toolbarWindow = new ToolbarWindow(
  {
    hideWindow: () => hideWindow(),
    hideWindowOffScreen: (withinMs) => hideWindowOffScreen(withinMs),
    showWindow: () => showWindow(),
    setWindowSize,
    setWindowPosition,
    centerWindow,
    setAlwaysOnTop,
    outerPosition,
    primaryMonitor,
  },
  { width: 340, height: 52 },
);
const capture = new CaptureController({
  captureFullscreen,
  captureActiveWindow,
  setPendingCapture,
  pendingCaptureWaiting,
  setMultiPending,
  createCaptureFromBytes,
  openScreenRecordingSettings,
  imageSize,
  createObjectUrl: (bytes) => URL.createObjectURL(bytesToBlob(bytes)),
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  listen,
  emit,
  createWindow,
  prepareWindow,
  closeWindow,
  focusWindow,
  windowExists,
  onWindowDestroyed,
  hideToolbar: (offScreenWithinMs) => {
    view.forgetHover();
    return toolbarWindow.hide(offScreenWithinMs);
  },
  showToolbar: () => toolbarWindow.show(),
  primaryMonitor,
  messageBox,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});
capture.attach();
// Image files handed over by the command line or a file manager open in editors of their own.
new FileOpener({
  readFileBytes,
  imageSize,
  getDeviceId,
  addCaptureRecord,
  setPendingCapture,
  pendingCaptureWaiting,
  openEditor: (captureId) => capture.openEditor(captureId, "Failed to open file in editor:"),
  now: () => new Date(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
}).attach(listen);

function element(id: string): HTMLElement {
  const found = document.getElementById(id);
  if (!found) throw new Error(`toolbar.html has no #${id}`);
  return found;
}

const view = new BarView(element("toolbar"));
const delayMenu = new DelayMenu(view.byId("tb-delayed"), {
  choose: (seconds) => void capture.delayedCapture(seconds),
  changed: () => void forms.lift(delayMenu.lift),
});
const forms = new WindowForms({ page: document.documentElement, bar: view.bar, homePanel: element("home-panel") }, toolbarWindow, {
  extraBoxes: () => {
    const box = delayMenu.box();
    return box ? [box] : [];
  },
  leavingBar: () => delayMenu.close(),
});
const drag = new BarDrag(view.bar, view.handle, toolbarWindow, {
  collapsed: () => forms.collapsed,
  // A menu hanging from the bar would be dragged along half off the screen.
  started: () => delayMenu.close(),
  dropped: () => void forms.snap().then(rememberPlace),
  now: () => performance.now(),
});
drag.attach();
// In a Wayland session the compositor moves the bar, and the window capture asks the desktop's dialog.
void desktopSession()
  .then((session) => {
    if (session !== "wayland") return;
    drag.moveThroughCompositor(() => startWindowDrag());
    view.byId("tb-window").title = WAYLAND_WINDOW_TITLE;
  })
  .catch((error: unknown) => console.error("Failed to read the kind of desktop session:", error));

/** How long after the toolbar is drawn the windows kept ready for captures are prepared. */
const PREPARE_WINDOWS_DELAY_MS = 300;

/**
 * Runs `then` once the page has been drawn. A window that is not on the screen yet may hold back its
 * animation frames until something else asks for one, so a short timer stands in for them.
 */
function afterFirstFrame(then: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    then();
  };
  requestAnimationFrame(() => requestAnimationFrame(once));
  setTimeout(once, 100);
}

/** Opens the menu below the clock, or above it when the screen ends too close below. */
async function toggleDelayMenu(): Promise<void> {
  if (delayMenu.isOpen) {
    delayMenu.close();
    return;
  }
  let spaceBelow = Infinity;
  try {
    const [screen, position] = await Promise.all([toolbarWindow.screen(), toolbarWindow.position()]);
    if (screen) spaceBelow = screen.y + screen.height - position.y;
  } catch (error) {
    console.error("Failed to read the window position:", error);
  }
  delayMenu.open(spaceBelow);
}

async function openDashboard(): Promise<void> {
  try {
    await openDashboardWindow();
  } catch (error) {
    console.error("Failed to open dashboard:", error);
  }
}

async function openSettings(): Promise<void> {
  try {
    await openSettingsWindow();
  } catch (error) {
    console.error("Failed to open settings:", error);
  }
}

forms.panel = mountHomePanel(element("home-panel"), {
  backToToolbar: () => forms.backToToolbar(),
  startRegionCapture: () => capture.regionCapture(),
  openEditor: (captureId) => capture.openEditor(captureId),
  prepareEditor: () => capture.prepareEditor(EDITOR_HOVER_WAIT_MS),
  openDashboard,
  openSettings,
});
capture.beforeTriggeredCapture = () => {
  // A capture from the tray or a hotkey must not bring the bar back with a stale menu hanging off it.
  if (delayMenu.isOpen) delayMenu.close();
  return forms.toolbarMode ? undefined : forms.backToToolbar();
};
listen("show-home-panel", () => void forms.showHomePanel());
listen("open-dashboard", () => void openDashboard());

const clicks: Record<string, () => void> = {
  "tb-mode-single": () => capture.setMode("single"),
  "tb-mode-multi": () => capture.setMode("multi"),
  "tb-region": () => void capture.regionCapture(),
  "tb-fullscreen": () => void capture.fullscreenCapture(),
  "tb-window": () => void capture.windowCapture(),
  "tb-delayed": () => void toggleDelayMenu(),
  "tb-dashboard": () => void openDashboard(),
  "tb-collapse": () => void forms.collapse().then(rememberPlace),
  "tb-done": () => void capture.openCollected(),
  "collapsed-icon": () => void forms.expand().then(rememberPlace),
};
for (const [id, action] of Object.entries(clicks)) view.byId(id).addEventListener("click", action);
// The buttons that open the dashboard start its window as the pointer comes onto them.
prepareOnHover([view.byId("tb-dashboard"), element("btn-view-all")], prepareDashboardWindow);

view.showState(capture.state);
capture.onChange((state) => {
  if (view.showState(state)) void forms.fit();
});

document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") {
    toolbarWindow.noteHidden();
    view.forgetHover();
  } else {
    void forms.shownAgain();
  }
});

startUploadSync();
/**
 * Keeps where the user left the bar and in which form, for the next start. Only the bar's own
 * places count: the home panel's centre is not one the user chose.
 */
async function rememberPlace(): Promise<void> {
  if (!forms.toolbarMode) return;
  try {
    const { x, y } = await toolbarWindow.position();
    await saveToolbarState({ x, y, collapsed: forms.collapsed });
  } catch (error) {
    console.error("Failed to remember the toolbar's place:", error);
  }
}

/** How often the bar checks that it still lies on the screen: monitors come and go without a word to the page. */
const SCREEN_CHECK_MS = 3000;

async function restorePlace(): Promise<void> {
  try {
    const saved = await getToolbarState();
    if (saved) await forms.restore(saved);
  } catch (error) {
    console.error("Failed to put the toolbar where it was left:", error);
  }
  // A bar the user is dragging half off the screen is left alone until it is dropped (and snapped).
  setInterval(() => {
    if (!drag.active) void forms.keepOnScreen();
  }, SCREEN_CHECK_MS);
}

afterFirstFrame(() => {
  void restorePlace();
  void forms.fit();
  // The windows kept ready for captures come after the toolbar, never before it.
  setTimeout(() => void capture.prepareWindows(), PREPARE_WINDOWS_DELAY_MS);
});

declare global {
  interface Window {
    quorvixCapture?: CaptureController;
    quorvixToolbar?: { forms: WindowForms; window: ToolbarWindow; delayMenu: DelayMenu };
  }
}
// The tests of the real window reach the controller and the window's forms through these.
window.quorvixCapture = capture;
window.quorvixToolbar = { forms, window: toolbarWindow, delayMenu };

document.documentElement.dataset.ready = "true";
