// The toolbar window's forms: the capture bar, the bubble it collapses into, and the home panel. Each
// change of form shows the right part of the page first, then gives the window its size, place and
// stacking, in order after any window operation still under way.
import type { HomePanel } from "./home_panel";
import { type Point, type Size, keptOnScreen, snapPosition } from "./snap";
import type { ToolbarWindow } from "./toolbar_window";
import { type Box, expandedBarBox, fittedSize } from "./window_fit";

const BUBBLE_SIZE: Size = { width: 44, height: 44 };
const HOME_PANEL_SIZE: Size = { width: 360, height: 520 };

interface FormElements {
  /** The page's root element; it carries the opaque background of the home panel form. */
  page: HTMLElement;
  bar: HTMLElement;
  homePanel: HTMLElement;
}

interface FormHooks {
  /** Boxes besides the bar the window must hold, e.g. an open menu. */
  extraBoxes(): Box[];
  /** The bar is about to leave the screen or change its shape: close what hangs from it. */
  leavingBar(): void;
}

export class WindowForms {
  private barShown = true;
  private bubble = false;
  private lifted = 0;
  panel: HomePanel | null = null;

  constructor(
    private readonly elements: FormElements,
    private readonly window: ToolbarWindow,
    private readonly hooks: FormHooks,
  ) {}

  /** True while the capture bar (or its bubble) is the window's form, false under the home panel. */
  get toolbarMode(): boolean {
    return this.barShown;
  }

  get collapsed(): boolean {
    return this.bubble;
  }

  async showHomePanel(): Promise<void> {
    this.hooks.leavingBar();
    this.barShown = false;
    this.elements.bar.hidden = true;
    this.elements.homePanel.hidden = false;
    this.elements.page.classList.add("home-form");
    await this.window.run("Failed to show the home panel:", async () => {
      await this.window.setOnTop(false);
      await this.window.resize(HOME_PANEL_SIZE);
      await this.centre(HOME_PANEL_SIZE);
    });
    await this.panel?.show();
  }

  /** The capture bar again, expanded and on top, where the window is now. */
  async backToToolbar(): Promise<void> {
    this.elements.homePanel.hidden = true;
    this.elements.page.classList.remove("home-form");
    this.setBubble(false);
    this.barShown = true;
    this.elements.bar.hidden = false;
    await this.window.run("Failed to bring back the capture bar:", async () => {
      await this.resizeToBar();
      await this.window.setOnTop(true);
    });
  }

  async collapse(): Promise<void> {
    if (!this.barShown || this.bubble) return;
    this.hooks.leavingBar();
    this.setBubble(true);
    await this.window.run("Failed to collapse the bar:", async () => {
      await this.window.resize(BUBBLE_SIZE);
      await this.snapNow();
    });
  }

  async expand(): Promise<void> {
    if (!this.barShown || !this.bubble) return;
    this.setBubble(false);
    await this.window.run("Failed to expand the bar:", async () => {
      await this.resizeToBar();
      await this.snapNow();
    });
  }

  /** Fits the window to the expanded bar; nothing while the bubble or the home panel shows. */
  fit(): Promise<void> {
    return this.window.run("Failed to fit the window to the bar:", async () => {
      if (this.barShown && !this.bubble) await this.resizeToBar();
    });
  }

  /**
   * Pushes the bar `amount` points down inside the page, to make room above it, and moves the window
   * up by as much, so that the bar stays where it is on the screen; fits the window again.
   */
  lift(amount: number): Promise<void> {
    return this.window.run("Failed to fit the window to the bar:", async () => {
      const change = amount - this.lifted;
      this.lifted = amount;
      this.elements.bar.style.top = amount > 0 ? `${amount}px` : "";
      if (this.barShown && !this.bubble) await this.resizeToBar();
      if (change === 0) return;
      const position = await this.window.position();
      await this.window.moveTo({ x: position.x, y: position.y - change });
    });
  }

  /**
   * The window has come back on the screen. The bar goes back where it was when it went, because
   * the window manager places a window mapped again anew; the home panel keeps its centre.
   */
  shownAgain(): Promise<void> {
    return this.window.run("Failed to put the toolbar back in its place:", async () => {
      const at = this.window.takeHiddenAt();
      if (at && this.barShown) await this.window.moveTo(at);
    });
  }

  snap(): Promise<void> {
    return this.window.run("Failed to snap the window:", () => this.snapNow());
  }

  /**
   * Puts the bar back where the user left it, in the form it had (bar or bubble), kept whole on
   * today's screen: the monitors may have changed since.
   */
  restore(place: Point & { collapsed: boolean }): Promise<void> {
    if (!this.barShown) return Promise.resolve();
    if (place.collapsed) this.hooks.leavingBar();
    this.setBubble(place.collapsed);
    return this.window.run("Failed to put the toolbar back in its place:", async () => {
      if (this.bubble) await this.window.resize(BUBBLE_SIZE);
      else await this.resizeToBar();
      const screen = await this.window.screen();
      await this.window.moveTo(screen ? keptOnScreen(place, this.window.size, screen) : { x: place.x, y: place.y });
    });
  }

  /**
   * Moves the bar back whole onto the screen when the screen changed under it (a monitor went). A
   * window that lies whole on the screen is left alone, even inside the margin (a menu may grow it
   * there).
   */
  keepOnScreen(): Promise<void> {
    return this.window.run("Failed to keep the toolbar on the screen:", async () => {
      if (!this.barShown) return;
      const screen = await this.window.screen();
      if (!screen) return;
      const position = await this.window.position();
      const size = this.window.size;
      const whole = position.x >= screen.x && position.y >= screen.y && position.x + size.width <= screen.x + screen.width && position.y + size.height <= screen.y + screen.height;
      if (!whole) await this.window.moveTo(keptOnScreen(position, size, screen));
    });
  }

  private setBubble(value: boolean): void {
    this.bubble = value;
    this.elements.bar.classList.toggle("collapsed", value);
  }

  private async resizeToBar(): Promise<void> {
    await this.window.resize(fittedSize([expandedBarBox(this.elements.bar), ...this.hooks.extraBoxes()]));
  }

  /**
   * Centres the window on the primary monitor by the size just asked for: the shell's own centring
   * goes by the size the window manager last reported, which may still be the old one.
   */
  private async centre(size: Size): Promise<void> {
    const screen = await this.window.screen();
    if (!screen) return this.window.center();
    await this.window.moveTo({
      x: Math.round(screen.x + (screen.width - size.width) / 2),
      y: Math.round(screen.y + (screen.height - size.height) / 2),
    });
  }

  private async snapNow(): Promise<void> {
    const screen = await this.window.screen();
    if (!screen) return;
    const target = snapPosition(await this.window.position(), this.window.size, screen);
    if (target) await this.window.moveTo(target);
  }
}
