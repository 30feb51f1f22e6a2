// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { Monitor } from "../shared/shell";
import { ToolbarWindow, type WindowShell } from "./toolbar_window";
import { WindowForms } from "./window_forms";

/** A toolbar page over a fake window that logs each operation in the order the shell gets them. */
function setup({ monitor = { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 } as Monitor | null, barWidth = 321.4 } = {}) {
  const log: string[] = [];
  let position = { x: 600, y: 300 };
  const shell: WindowShell = {
    hideWindow: vi.fn(async () => void log.push("hide")),
    hideWindowOffScreen: vi.fn(async (withinMs: number) => void log.push(`hide off screen within ${withinMs}`)),
    showWindow: vi.fn(async () => void log.push("show")),
    setWindowSize: vi.fn(async (width: number, height: number) => void log.push(`size ${width}x${height}`)),
    setWindowPosition: vi.fn(async (x: number, y: number) => {
      log.push(`move ${x},${y}`);
      position = { x, y };
    }),
    centerWindow: vi.fn(async () => void log.push("center")),
    setAlwaysOnTop: vi.fn(async (value: boolean) => void log.push(`on top ${value}`)),
    outerPosition: vi.fn(async () => ({ x: position.x * (monitor?.scaleFactor ?? 1), y: position.y * (monitor?.scaleFactor ?? 1) })),
    primaryMonitor: vi.fn(async () => monitor),
  };
  document.body.innerHTML = '<div id="toolbar"></div><div id="home-panel" hidden></div>';
  const bar = document.getElementById("toolbar")!;
  const homePanel = document.getElementById("home-panel")!;
  // The expanded bar's measure; the bubble measures 44.
  bar.getBoundingClientRect = () => (bar.classList.contains("collapsed") ? new DOMRect(0, 0, 44, 44) : new DOMRect(0, 0, barWidth, 40)) as DOMRect;
  const window = new ToolbarWindow(shell, { width: 340, height: 52 });
  const extra: { right: number; bottom: number }[] = [];
  const leavingBar = vi.fn();
  const forms = new WindowForms({ page: document.documentElement, bar, homePanel }, window, {
    extraBoxes: () => extra.map((box) => ({ left: 0, top: 0, ...box })),
    leavingBar,
  });
  const show = vi.fn(async () => void log.push("panel shown"));
  forms.panel = { show };
  return { forms, log, bar, homePanel, extra, leavingBar, show, window, setPosition: (x: number, y: number) => (position = { x, y }) };
}

describe("the bar's window size", () => {
  it.each([
    { name: "the bar's width rounded up", barWidth: 321.4, extra: [], size: "size 322x40" },
    { name: "never narrower than 200", barWidth: 150, extra: [], size: "size 200x40" },
    { name: "grown to hold an open menu below the bar", barWidth: 321.4, extra: [{ right: 250.2, bottom: 80.5 }], size: "size 322x81" },
    { name: "grown to hold a menu that reaches past the bar", barWidth: 180, extra: [{ right: 230, bottom: 76 }], size: "size 230x76" },
  ])("$name", async ({ barWidth, extra, size }) => {
    const page = setup({ barWidth });
    page.extra.push(...extra);
    await page.forms.fit();
    expect(page.log).toEqual([size]);
  });

  it("is not refitted while the bubble or the home panel shows", async () => {
    const page = setup();
    await page.forms.collapse();
    page.log.length = 0;
    await page.forms.fit();
    await page.forms.expand();
    await page.forms.showHomePanel();
    page.log.length = 0;
    await page.forms.fit();
    expect(page.log).toEqual([]);
  });
});

describe("room above the bar", () => {
  it("grows the window upwards by the lift and gives it back, the bar staying in place on the screen", async () => {
    const page = setup();
    page.setPosition(900, 1000);
    const measure = page.bar.getBoundingClientRect;
    page.bar.getBoundingClientRect = () => {
      const rect = measure();
      const top = Number.parseFloat(page.bar.style.top || "0");
      return new DOMRect(rect.x, top, rect.width, rect.height) as DOMRect;
    };
    page.extra.push({ right: 250, bottom: 32 });
    await page.forms.lift(36);
    expect(page.bar.style.top).toBe("36px");
    page.extra.length = 0;
    await page.forms.lift(0);
    expect(page.bar.style.top).toBe("");
    expect(page.log).toEqual(["size 322x76", "move 900,964", "size 322x40", "move 900,1000"]);
  });
});

describe("collapsing and expanding", () => {
  it("gives the bubble 44 x 44 and snaps it; expanding measures the bar and snaps again", async () => {
    const page = setup();
    page.setPosition(1800, 990);
    await page.forms.collapse();
    expect(page.bar.classList.contains("collapsed")).toBe(true);
    expect(page.leavingBar).toHaveBeenCalled();
    expect(page.log).toEqual(["size 44x44", "move 1864,1024"]);
    page.log.length = 0;
    await page.forms.expand();
    expect(page.bar.classList.contains("collapsed")).toBe(false);
    // Far from the bar's own corner positions: clamped, the right edge kept off the screen's edge.
    expect(page.log).toEqual(["size 322x40", `move ${1920 - 322 - 12},1024`]);
  });

  it("measures a collapsed bar as if expanded", async () => {
    const page = setup();
    await page.forms.collapse();
    await page.forms.backToToolbar();
    expect(page.log.at(-2)).toBe("size 322x40");
  });

  it("does not move the window when the primary monitor cannot be read", async () => {
    const page = setup({ monitor: null });
    page.setPosition(1800, 990);
    await page.forms.collapse();
    expect(page.log).toEqual(["size 44x44"]);
  });

  it("reads the window's position in logical points on a scaled monitor", async () => {
    const page = setup({ monitor: { x: 0, y: 0, width: 2880, height: 1800, scaleFactor: 2 } });
    page.setPosition(1300, 760);
    await page.forms.collapse();
    expect(page.log).toEqual(["size 44x44", `move ${1440 - 56},${900 - 56}`]);
  });
});

describe("the home panel form", () => {
  it("hides the bar, drops always-on-top, takes 360 x 520 in the centre, then shows the panel's content", async () => {
    const page = setup();
    await page.forms.showHomePanel();
    expect(page.log).toEqual(["on top false", "size 360x520", "move 780,280", "panel shown"]);
    expect([page.bar.hidden, page.homePanel.hidden]).toEqual([true, false]);
    expect(document.documentElement.classList.contains("home-form")).toBe(true);
    expect(page.forms.toolbarMode).toBe(false);
    expect(page.leavingBar).toHaveBeenCalled();
  });

  it("is centred by the shell when the primary monitor cannot be read", async () => {
    const page = setup({ monitor: null });
    await page.forms.showHomePanel();
    expect(page.log).toEqual(["on top false", "size 360x520", "center", "panel shown"]);
  });

  it("comes back as the expanded bar, fitted and on top, where the window is", async () => {
    const page = setup();
    await page.forms.collapse();
    await page.forms.showHomePanel();
    page.log.length = 0;
    await page.forms.backToToolbar();
    expect(page.log).toEqual(["size 322x40", "on top true"]);
    expect([page.bar.hidden, page.homePanel.hidden, page.forms.collapsed, page.forms.toolbarMode]).toEqual([false, true, false, true]);
    expect(document.documentElement.classList.contains("home-form")).toBe(false);
  });
});

describe("hiding and showing the window", () => {
  it.each([
    { name: "put where the page last placed it", placeFirst: true, offScreenWithinMs: undefined, expected: ["move 100,200", "hide", "move 100,200", "show"] },
    { name: "put where the shell says it was", placeFirst: false, offScreenWithinMs: undefined, expected: ["hide", "move 600,300", "show"] },
    { name: "hidden until off the screen", placeFirst: false, offScreenWithinMs: 200, expected: ["hide off screen within 200", "move 600,300", "show"] },
  ])("shows the window again where it was hidden: $name", async ({ placeFirst, offScreenWithinMs, expected }) => {
    const page = setup();
    if (placeFirst) await page.window.moveTo({ x: 100, y: 200 });
    await page.window.hide(offScreenWithinMs);
    // The window manager places a window mapped again wherever it likes.
    page.setPosition(812, 832);
    await page.window.show();
    expect(page.log).toEqual(expected);
  });
});

describe("a window hidden and shown by someone else", () => {
  it.each([
    { name: "the bar goes back where the page had put it", home: false, expected: ["move 100,200"] },
    { name: "the home panel keeps its centre", home: true, expected: [] },
  ])("$name", async ({ home, expected }) => {
    const page = setup();
    await page.window.moveTo({ x: 100, y: 200 });
    page.window.noteHidden();
    page.setPosition(812, 832);
    if (home) await page.forms.showHomePanel();
    page.log.length = 0;
    await page.forms.shownAgain();
    expect(page.log).toEqual(expected);
  });

  it("reads the position from the shell afterwards, not where the page last put the window", async () => {
    const page = setup();
    await page.forms.showHomePanel();
    page.window.noteHidden();
    page.setPosition(1800, 990);
    await page.forms.shownAgain();
    await page.forms.backToToolbar();
    page.log.length = 0;
    await page.forms.collapse();
    expect(page.log).toEqual(["size 44x44", "move 1864,1024"]);
  });
});

describe("window operations of different flows", () => {
  it("run one flow after the other, even when started together", async () => {
    const page = setup();
    page.setPosition(1800, 990);
    await Promise.all([page.forms.showHomePanel(), page.forms.backToToolbar(), page.forms.fit()]);
    expect(page.log).toEqual(["on top false", "size 360x520", "move 780,280", "panel shown", "size 322x40", "on top true", "size 322x40"]);
  });

  it("go on after a flow whose operation failed", async () => {
    const page = setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = page.window.run("Failed to do it:", async () => {
      throw new Error("gone");
    });
    await Promise.all([failing, page.forms.fit()]);
    expect(error).toHaveBeenCalledWith("Failed to do it:", expect.any(Error));
    expect(page.log).toEqual(["size 322x40"]);
    error.mockRestore();
  });
});

describe("the place kept from the last run", () => {
  it.each([
    { name: "the bar where it was left", place: { x: 700, y: 500, collapsed: false }, log: ["size 322x40", "move 700,500"], bubble: false },
    { name: "the bubble where it was left", place: { x: 1864, y: 1024, collapsed: true }, log: ["size 44x44", "move 1864,1024"], bubble: true },
    // Left on a monitor that is gone: kept whole on today's screen, 12 points inside its edges.
    { name: "a bar left right of today's screen", place: { x: 2600, y: 400, collapsed: false }, log: ["size 322x40", "move 1586,400"], bubble: false },
    { name: "a bubble left above it", place: { x: 100, y: -300, collapsed: true }, log: ["size 44x44", "move 100,12"], bubble: true },
  ])("puts back $name", async ({ place, log, bubble }) => {
    const page = setup();
    await page.forms.restore(place);
    expect(page.log).toEqual(log);
    expect([page.forms.collapsed, page.bar.classList.contains("collapsed")]).toEqual([bubble, bubble]);
  });

  it("is not applied under the home panel", async () => {
    const page = setup();
    await page.forms.showHomePanel();
    page.log.length = 0;
    await page.forms.restore({ x: 10, y: 10, collapsed: true });
    expect(page.log).toEqual([]);
  });
});

describe("a screen that changes under the bar", () => {
  it("brings the bar back whole onto it, and leaves a bar that lies on it alone", async () => {
    const monitor: Monitor = { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 };
    const page = setup({ monitor });
    await page.forms.fit();
    // Inside the margin but whole on the screen, as a bar lifted for its menu may be: left alone.
    await page.window.run("test", () => page.window.moveTo({ x: 1500, y: 1035 }));
    page.log.length = 0;
    await page.forms.keepOnScreen();
    expect(page.log).toEqual([]);

    // The right-hand monitor went; the screen is now 1280 × 800.
    Object.assign(monitor, { width: 1280, height: 800 });
    await page.forms.keepOnScreen();
    expect(page.log).toEqual(["move 946,748"]);
  });
});
