// The capture bar's controls, left to right, and what they show of the capture controller: the
// active mode and, in multi mode, the Done button with the number of collected captures.
import type { CaptureMode, CaptureState } from "./capture_controller";
import { ICONS } from "./icons";

type Control = { kind: "handle"; id: string; title: string; icon: string } | { kind: "button"; id: string; title: string; icon: string } | { kind: "separator" };

const BAR_CONTROLS: readonly Control[] = [
  { kind: "handle", id: "drag-handle", title: "Drag to move", icon: ICONS.grip },
  { kind: "button", id: "tb-mode-single", title: "Single Capture", icon: ICONS.single },
  { kind: "button", id: "tb-mode-multi", title: "Multi Capture", icon: ICONS.multi },
  { kind: "separator" },
  { kind: "button", id: "tb-region", title: "Region (Ctrl+Shift+S)", icon: ICONS.region },
  { kind: "button", id: "tb-fullscreen", title: "Full Screen (Ctrl+Shift+F)", icon: ICONS.fullscreen },
  { kind: "button", id: "tb-window", title: "Window (Ctrl+Shift+W)", icon: ICONS.window },
  { kind: "button", id: "tb-delayed", title: "Delayed Capture", icon: ICONS.delayed },
  { kind: "separator" },
  { kind: "button", id: "tb-dashboard", title: "Dashboard", icon: ICONS.dashboard },
  { kind: "button", id: "tb-collapse", title: "Collapse", icon: ICONS.collapse },
];

/** The window button's title in a Wayland session, where the desktop's dialog picks the window. */
export const WAYLAND_WINDOW_TITLE = "Window (Ctrl+Shift+W): pick the window in the desktop's screenshot dialog";

export class BarView {
  readonly handle: HTMLElement;
  readonly bubble: HTMLElement;
  readonly done: HTMLButtonElement;
  private readonly doneCount: HTMLElement;
  private readonly modeButtons: Record<CaptureMode, HTMLButtonElement>;
  /** Where the pointer last moved over the bar, and where it was when the bar left the screen. */
  private lastPointer: { x: number; y: number } | null = null;
  private staleAt: { x: number; y: number } | null = null;

  /** Fills the empty `bar` element with the controls and the bubble. */
  constructor(readonly bar: HTMLElement) {
    const document = bar.ownerDocument;
    for (const control of BAR_CONTROLS) {
      if (control.kind === "separator") {
        bar.append(Object.assign(document.createElement("div"), { className: "separator" }));
        continue;
      }
      const element = document.createElement(control.kind === "button" ? "button" : "div");
      element.id = control.id;
      element.title = control.title;
      element.className = control.kind === "button" ? "tb-button" : "drag-handle";
      if (element instanceof HTMLButtonElement) element.type = "button";
      element.innerHTML = control.icon;
      bar.append(element);
    }
    this.done = Object.assign(document.createElement("button"), {
      id: "tb-done",
      type: "button",
      title: "Done — open editor",
      className: "tb-button tb-done",
      hidden: true,
    });
    this.done.innerHTML = ICONS.done;
    this.doneCount = Object.assign(document.createElement("span"), { id: "tb-done-count", textContent: "0" });
    this.done.append(this.doneCount);
    // Not a button: a press on the bubble may start a drag, and only a plain click expands the bar.
    this.bubble = Object.assign(document.createElement("div"), { id: "collapsed-icon", className: "collapsed-icon" });
    this.bubble.innerHTML = ICONS.viewfinder;
    bar.append(this.done, this.bubble);

    this.handle = this.byId("drag-handle");
    this.modeButtons = { single: this.byId("tb-mode-single"), multi: this.byId("tb-mode-multi") };
    bar.addEventListener("pointermove", (event) => {
      const at = { x: event.clientX, y: event.clientY };
      const stale = this.staleAt;
      this.lastPointer = at;
      // WebKit may replay the last move it saw (at the old place) when the bar changes or comes back;
      // only a move to somewhere else means the pointer is over the bar again.
      if (stale && stale.x === at.x && stale.y === at.y) return;
      this.staleAt = null;
      bar.classList.remove("hover-stale");
    });
  }

  /**
   * The bar is going off the screen, perhaps under the pointer that pressed one of its buttons. The
   * web view keeps that button's hover state (and its focus) until the pointer moves over the bar
   * again, so the button would still look pressed when the bar comes back after a capture.
   */
  forgetHover(): void {
    this.bar.classList.add("hover-stale");
    this.staleAt = this.lastPointer;
    const focused = this.bar.ownerDocument.activeElement;
    if (focused instanceof HTMLElement && this.bar.contains(focused)) focused.blur();
  }

  /** The element of a control of this bar. */
  byId<T extends HTMLElement>(id: string): T {
    const element = this.bar.querySelector<T>(`#${id}`);
    if (!element) throw new Error(`The capture bar has no ${id}`);
    return element;
  }

  /** Shows the controller's state; answers whether the Done button appeared or went. */
  showState(state: CaptureState): boolean {
    for (const [mode, button] of Object.entries(this.modeButtons)) button.classList.toggle("active", mode === state.mode);
    const shown = state.mode === "multi" && state.collectedCount > 0;
    this.doneCount.textContent = String(state.collectedCount);
    const changed = this.done.hidden === shown;
    this.done.hidden = !shown;
    return changed;
  }
}
