// The delay menu: a small row of "3s", "5s" and "10s" under the clock button. The window is only as
// large as the bar, so while the menu is open the window grows to hold it. Where the screen ends too
// close below the bar, the menu opens above the clock instead: the page's content is lifted by the
// menu's height and the window grows upwards by as much, so the bar itself stays in place.
import type { Box } from "./window_fit";

export const DELAYS = [3, 5, 10] as const;
/** Space between the clock button and the menu. */
const MENU_GAP = 4;

interface DelayMenuHooks {
  choose(seconds: number): void;
  /** The menu opened or closed: the window must be fitted again, and lifted by `lift`. */
  changed(): void;
}

export class DelayMenu {
  private menu: HTMLElement | null = null;
  private lifted = 0;

  constructor(
    private readonly button: HTMLElement,
    private readonly hooks: DelayMenuHooks,
  ) {}

  get isOpen(): boolean {
    return this.menu !== null;
  }

  /** How far the page's content is pushed down to make room for the menu above the bar. */
  get lift(): number {
    return this.lifted;
  }

  /** The open menu's box in page coordinates, for fitting the window. */
  box(): Box | null {
    if (!this.menu) return null;
    const rect = this.menu.getBoundingClientRect();
    return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
  }

  /** `spaceBelow`: points from the window's top edge to the bottom of the screen. */
  open(spaceBelow = Infinity): void {
    if (this.menu) return;
    const document = this.button.ownerDocument;
    const menu = Object.assign(document.createElement("div"), { id: "delay-menu", className: "delay-menu" });
    for (const seconds of DELAYS) {
      const choice = Object.assign(document.createElement("button"), { type: "button", className: "tb-button", textContent: `${seconds}s` });
      choice.dataset.delay = String(seconds);
      choice.addEventListener("click", () => {
        this.close();
        this.hooks.choose(seconds);
      });
      menu.append(choice);
    }
    const anchor = this.button.getBoundingClientRect();
    menu.style.left = `${anchor.left}px`;
    document.body.append(menu);
    const height = menu.getBoundingClientRect().height;
    if (anchor.bottom + MENU_GAP + height <= spaceBelow) {
      menu.style.top = `${anchor.bottom + MENU_GAP}px`;
    } else {
      this.lifted = Math.max(0, height + MENU_GAP - anchor.top);
      menu.style.top = `${anchor.top + this.lifted - MENU_GAP - height}px`;
    }
    this.menu = menu;
    this.hooks.changed();
  }

  close(): void {
    if (!this.menu) return;
    this.menu.remove();
    this.menu = null;
    this.lifted = 0;
    this.hooks.changed();
  }
}
