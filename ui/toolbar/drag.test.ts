// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { BarDrag } from "./drag";
import type { Point } from "./snap";
import type { ToolbarWindow } from "./toolbar_window";

/** A bar with a handle, a button and a plain area, over a window that logs where it is moved. */
function setup({ collapsed = false, windowAt = { x: 500, y: 400 } as Point | Promise<Point> } = {}) {
  document.body.innerHTML = `<div id="toolbar"><div id="drag-handle"><svg><circle id="dot"/></svg></div><button id="tb-region"><svg><path id="glyph"/></svg></button><span id="plain">x</span><div id="marked" data-no-drag></div></div>`;
  const bar = document.getElementById("toolbar")!;
  bar.setPointerCapture = vi.fn();
  bar.releasePointerCapture = vi.fn();
  bar.hasPointerCapture = vi.fn(() => true);
  const moves: Point[] = [];
  let release: (() => void) | null = null;
  let slow = false;
  let tail = Promise.resolve();
  const window = {
    position: vi.fn(() => Promise.resolve(windowAt)),
    moveTo: vi.fn(async (position: Point) => {
      moves.push(position);
      if (slow) await new Promise<void>((resolve) => (release = resolve));
    }),
    run: vi.fn((_failure: string, flow: () => Promise<void>) => (tail = tail.then(flow))),
  } as unknown as ToolbarWindow;
  let now = 1000;
  const dropped = vi.fn();
  const drag = new BarDrag(bar, document.getElementById("drag-handle")!, window, { collapsed: () => collapsed, started: () => {}, dropped, now: () => now });
  drag.attach();
  let last = { x: 0, y: 0 };
  const fire = (id: string, type: string, x: number, y: number, button = 0) => {
    const movement = { movementX: x - last.x, movementY: y - last.y };
    last = { x, y };
    document.getElementById(id)!.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, button, screenX: x, screenY: y, ...movement }));
  };
  return {
    drag,
    bar,
    moves,
    dropped,
    fire,
    settle: () => new Promise((resolve) => setTimeout(resolve, 0)),
    slowMoves: () => (slow = true),
    finishMove: () => release?.(),
    advance: (ms: number) => (now += ms),
    flows: () => tail,
  };
}

describe("dragging the window", () => {
  it.each([
    { travel: [3, 0], moves: false },
    { travel: [0, 4], moves: false },
    { travel: [3, 2.6], moves: false },
    { travel: [3, 2.7], moves: true },
    { travel: [-5, 0], moves: true },
  ])("a press travelling $travel moves the window: $moves", async ({ travel, moves }) => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100);
    await page.settle();
    page.fire("dot", "pointermove", 100 + travel[0]!, 100 + travel[1]!);
    page.fire("dot", "pointerup", 100 + travel[0]!, 100 + travel[1]!);
    await page.settle();
    await page.flows();
    expect(page.moves).toEqual(moves ? [{ x: 500 + travel[0]!, y: 400 + travel[1]! }] : []);
    expect(page.dropped).toHaveBeenCalledTimes(moves ? 1 : 0);
    expect(page.bar.setPointerCapture).toHaveBeenCalledTimes(moves ? 1 : 0);
  });

  it.each([
    { name: "the handle's grip", target: "dot", collapsed: false, arms: true },
    { name: "a button", target: "glyph", collapsed: false, arms: false },
    { name: "the bar beside the handle", target: "plain", collapsed: false, arms: false },
    { name: "the bubble's icon", target: "plain", collapsed: true, arms: true },
    { name: "a button of the bubble", target: "glyph", collapsed: true, arms: false },
    { name: "an element marked not to drag", target: "marked", collapsed: true, arms: false },
  ])("a press on $name (collapsed: $collapsed) arms a drag: $arms", async ({ target, collapsed, arms }) => {
    const page = setup({ collapsed });
    page.fire(target, "pointerdown", 100, 100);
    expect(page.drag.active).toBe(arms);
  });

  it("ignores the secondary button", () => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100, 2);
    expect(page.drag.active).toBe(false);
  });

  it("shows the grabbing cursor while the window follows, and puts it back on release", async () => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100);
    await page.settle();
    page.fire("dot", "pointermove", 120, 90);
    expect(document.documentElement.classList.contains("grabbing")).toBe(true);
    page.fire("dot", "pointercancel", 120, 90);
    expect(document.documentElement.classList.contains("grabbing")).toBe(false);
    expect(page.bar.releasePointerCapture).toHaveBeenCalledWith(1);
    await page.settle();
    expect(page.dropped).toHaveBeenCalledOnce();
  });

  it("catches up with a drag that ended before the window's position was known, then snaps", async () => {
    let answer: (position: Point) => void = () => {};
    const page = setup({ windowAt: new Promise<Point>((resolve) => (answer = resolve)) });
    const order: string[] = [];
    page.dropped.mockImplementation(() => order.push("dropped"));
    page.fire("dot", "pointerdown", 100, 100);
    page.fire("dot", "pointermove", 200, 150);
    page.fire("dot", "pointermove", 300, 160);
    page.fire("dot", "pointerup", 300, 160);
    await page.settle();
    expect([page.moves, order]).toEqual([[], []]);
    answer({ x: 10, y: 20 });
    await page.settle();
    await page.flows();
    expect(page.moves).toEqual([{ x: 210, y: 80 }]);
    expect(order).toEqual(["dropped"]);
  });

  it("follows a pointer that left the bar before the drag started, and ends on a release outside it", async () => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100);
    await page.settle();
    document.body.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, screenX: 300, screenY: 200, movementX: 200, movementY: 100 }));
    document.body.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1, screenX: 300, screenY: 200 }));
    await page.settle();
    await page.flows();
    expect(page.moves).toEqual([{ x: 700, y: 500 }]);
    expect(page.drag.active).toBe(false);
  });

  it("does not follow the engine's own moves, which carry no movement", async () => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100);
    await page.settle();
    page.fire("dot", "pointermove", 200, 100);
    await page.flows();
    // Reported where the pointer was in the page before the window moved.
    document.body.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, screenX: 100, screenY: 100, movementX: 0, movementY: 0 }));
    page.fire("dot", "pointerup", 200, 100);
    await page.settle();
    await page.flows();
    expect(page.moves).toEqual([{ x: 600, y: 400 }]);
  });

  it("moves only to the newest place while a move is under way", async () => {
    const page = setup();
    page.fire("dot", "pointerdown", 100, 100);
    await page.settle();
    page.slowMoves();
    page.fire("dot", "pointermove", 110, 100);
    await page.settle();
    for (const x of [120, 130, 140]) page.fire("dot", "pointermove", x, 100);
    page.finishMove();
    await page.settle();
    page.finishMove();
    await page.flows();
    expect(page.moves.map((p) => p.x)).toEqual([510, 540]);
  });
});

describe("the click that ends a drag", () => {
  it.each([
    { after: 0, swallowed: true },
    { after: 50, swallowed: true },
    { after: 51, swallowed: false },
  ])("arriving $after ms after the release is swallowed: $swallowed", async ({ after, swallowed }) => {
    const page = setup({ collapsed: true });
    const clicked = vi.fn();
    page.bar.addEventListener("click", clicked);
    page.fire("plain", "pointerdown", 100, 100);
    await page.settle();
    page.fire("plain", "pointermove", 150, 100);
    page.fire("plain", "pointerup", 150, 100);
    page.advance(after);
    document.getElementById("plain")!.click();
    expect(clicked).toHaveBeenCalledTimes(swallowed ? 0 : 1);
  });

  it("is not swallowed after a press that never became a drag, and only one click is", async () => {
    const page = setup({ collapsed: true });
    const clicked = vi.fn();
    page.bar.addEventListener("click", clicked);
    page.fire("plain", "pointerdown", 100, 100);
    page.fire("plain", "pointerup", 101, 100);
    document.getElementById("plain")!.click();
    expect(clicked).toHaveBeenCalledTimes(1);

    page.fire("plain", "pointerdown", 100, 100);
    await page.settle();
    page.fire("plain", "pointermove", 150, 100);
    page.fire("plain", "pointerup", 150, 100);
    document.getElementById("plain")!.click();
    document.getElementById("plain")!.click();
    expect(clicked).toHaveBeenCalledTimes(2);
  });
});

describe("where the compositor alone moves windows (Wayland)", () => {
  it("a press that travels hands the move to the compositor once, follows nothing and snaps nothing; a plain click stays a click", async () => {
    const page = setup({ collapsed: true });
    const startDrag = vi.fn(() => Promise.resolve(true));
    page.drag.moveThroughCompositor(startDrag);
    const clicked = vi.fn();
    document.getElementById("plain")!.addEventListener("click", clicked);

    page.fire("plain", "pointerdown", 100, 100);
    page.fire("plain", "pointerup", 101, 100);
    document.getElementById("plain")!.click();
    expect(startDrag).not.toHaveBeenCalled();
    expect(clicked).toHaveBeenCalledTimes(1);

    page.fire("dot", "pointerdown", 100, 100);
    page.fire("dot", "pointermove", 110, 100);
    page.fire("dot", "pointermove", 150, 120);
    page.fire("dot", "pointerup", 150, 120);
    await page.settle();
    await page.flows();
    expect(startDrag).toHaveBeenCalledTimes(1);
    expect(page.moves).toEqual([]);
    expect(page.dropped).not.toHaveBeenCalled();
    expect(page.drag.active).toBe(false);
  });
});
