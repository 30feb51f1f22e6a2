// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { type OverlayDeps, OverlayPage, overlayModeOf } from "./overlay_page";
import { spannedRect, toDevicePixels } from "./selection";

const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

/** A 2D context that records the drawing calls the page makes. */
function recordingContext() {
  const calls: string[] = [];
  const context = {
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    clearRect: (x: number, y: number, w: number, h: number) => calls.push(`clear ${x},${y},${w},${h}`),
    fillRect: (x: number, y: number, w: number, h: number) => calls.push(`fill ${context.fillStyle} ${x},${y},${w},${h}`),
    strokeRect: (x: number, y: number, w: number, h: number) => calls.push(`stroke ${context.strokeStyle}/${context.lineWidth} ${x},${y},${w},${h}`),
  };
  return { context, calls };
}

function setup(search = "?mode=region", { ratio = 1, capture = async (): Promise<Uint8Array> => PNG } = {}) {
  document.body.innerHTML = `<canvas id="overlay-canvas"></canvas><div id="dimensions-tooltip" class="hidden"></div>
    <div id="mode-label">Click and drag to select region. Press ESC to cancel.</div>`;
  const canvas = document.getElementById("overlay-canvas") as HTMLCanvasElement;
  const { context, calls } = recordingContext();
  vi.spyOn(canvas, "getContext").mockReturnValue(context as unknown as CanvasRenderingContext2D);
  const order: string[] = [];
  let frame: (() => void) | null = null;
  const deps = {
    captureRegion: vi.fn(async (x: number, y: number, w: number, h: number) => {
      order.push(`capture ${x},${y},${w},${h}`);
      return capture();
    }),
    emit: vi.fn(async (event: string) => void order.push(`emit ${event}`)),
    hideOffScreen: vi.fn(async () => void order.push("hide off screen")),
    closeWindow: vi.fn(async () => void order.push("close")),
    setVisibleOnAllWorkspaces: vi.fn(async () => {}),
    reveal: vi.fn(async () => {}),
    devicePixelRatio: () => ratio,
    viewportSize: () => ({ width: 1280, height: 720 }),
    wait: vi.fn(async (ms: number) => void order.push(`wait ${ms}`)),
    requestFrame: (callback: () => void) => void (frame = callback),
  } satisfies OverlayDeps;
  const elements = {
    canvas,
    tooltip: document.getElementById("dimensions-tooltip")!,
    hint: document.getElementById("mode-label")!,
  };
  const page = new OverlayPage(search, elements, deps);
  page.start();
  const nextFrame = () => {
    calls.length = 0;
    frame?.();
  };
  return { page, deps, elements, calls, order, nextFrame };
}

afterEach(() => vi.restoreAllMocks());

describe("the selection's geometry", () => {
  it.each([
    ["down-right", { x: 100, y: 50 }, { x: 301, y: 150 }],
    ["up-left", { x: 301, y: 150 }, { x: 100, y: 50 }],
    ["down-left", { x: 301, y: 50 }, { x: 100, y: 150 }],
  ])("spans the same rectangle dragged %s", (_way, from, to) => {
    expect(spannedRect(from, to)).toEqual({ x: 100, y: 50, width: 201, height: 100 });
  });

  it.each([
    [2, { x: 100, y: 50, width: 201, height: 100 }, { x: 200, y: 100, width: 402, height: 200 }],
    [1.5, { x: 10.4, y: 3, width: 11, height: 10 }, { x: 16, y: 5, width: 17, height: 15 }],
    [1, { x: 10.5, y: 3.49, width: 20.2, height: 10.7 }, { x: 11, y: 3, width: 20, height: 11 }],
    [0, { x: 7, y: 8, width: 20, height: 30 }, { x: 7, y: 8, width: 20, height: 30 }],
    [Number.NaN, { x: 7, y: 8, width: 20, height: 30 }, { x: 7, y: 8, width: 20, height: 30 }],
  ])("at ratio %s rounds to whole device pixels", (ratio, rect, expected) => {
    expect(toDevicePixels(rect, ratio)).toEqual(expected);
  });

  it("reads the mode from the address, region unless freeform is asked for", () => {
    expect(["?mode=freeform", "?mode=region", "", "?mode=other"].map(overlayModeOf)).toEqual(["freeform", "region", "region", "region"]);
  });
});

describe("dragging in region mode", () => {
  it("dims the screen except the selection, outlines it and labels it while dragging; never touches the canvas before", () => {
    const { page, elements, calls, nextFrame } = setup("?mode=region", { ratio: 2 });
    nextFrame();
    expect(calls).toEqual([]);
    expect(elements.tooltip.classList.contains("hidden")).toBe(true);

    page.press({ x: 100, y: 50 });
    page.move({ x: 301, y: 150 });
    nextFrame();
    expect(calls).toEqual(["clear 0,0,1280,720", "fill rgba(0, 0, 0, 0.4) 0,0,1280,720", "clear 100,50,201,100", "stroke #3b82f6/2 100,50,201,100"]);
    expect(elements.tooltip.textContent).toBe("201 x 100");
    expect([elements.tooltip.style.left, elements.tooltip.style.top]).toEqual(["170.5px", "160px"]);
    expect(elements.tooltip.classList.contains("hidden")).toBe(false);
    expect(elements.hint.classList.contains("hidden")).toBe(true);
  });

  it("sizes the canvas to the window, one unit per point", () => {
    const { elements } = setup();
    expect([elements.canvas.width, elements.canvas.height]).toEqual([1280, 720]);
  });

  it("draws nothing while dragging in freeform mode, yet captures the spanned rectangle", async () => {
    const { page, elements, calls, nextFrame, deps } = setup("?mode=freeform");
    expect(elements.hint.textContent).toBe("Draw a shape to capture. Press ESC to cancel.");
    page.press({ x: 40, y: 30 });
    page.move({ x: 140, y: 90 });
    nextFrame();
    expect(calls).toEqual([]);
    expect(elements.tooltip.classList.contains("hidden")).toBe(true);
    await page.release({ x: 140, y: 90 });
    expect(deps.captureRegion).toHaveBeenCalledWith(40, 30, 100, 60);
  });
});

describe("showing the window", () => {
  // The page of a window kept drawn ahead was loaded as a region overlay: its hint is up already.
  it("shows it at once when the look drawn ahead is this use's", async () => {
    const { deps } = setup("?mode=region");
    await Promise.resolve();
    expect(deps.reveal).toHaveBeenCalledTimes(1);
  });

  it("shows it once a frame with this use's hint is drawn when the hint had to change", async () => {
    const { deps, elements, nextFrame } = setup("?mode=freeform");
    await Promise.resolve();
    expect(deps.reveal).not.toHaveBeenCalled();
    nextFrame();
    await vi.waitFor(() => expect(deps.reveal).toHaveBeenCalledTimes(1));
    expect(elements.hint.textContent).toBe("Draw a shape to capture. Press ESC to cancel.");
    nextFrame();
    await Promise.resolve();
    expect(deps.reveal).toHaveBeenCalledTimes(1);
  });

  it("goes on when the shell cannot show it", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { deps, page } = setup();
    deps.reveal.mockRejectedValue("window not found: overlay");
    page.start();
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("Failed to show the overlay:", "window not found: overlay"));
    page.press({ x: 0, y: 0 });
    await page.release({ x: 20, y: 20 });
    expect(deps.captureRegion).toHaveBeenCalled();
  });
});

describe("releasing", () => {
  it("hides the window until it is off the screen, captures in device pixels, announces the bytes and closes", async () => {
    const { page, deps, order } = setup("?mode=region", { ratio: 2 });
    page.press({ x: 100, y: 50 });
    await page.release({ x: 301, y: 150 });
    expect(order).toEqual(["hide off screen", "capture 200,100,402,200", "emit capture-complete", "close"]);
    expect(deps.emit).toHaveBeenCalledWith("capture-complete", { bytes: PNG });
  });

  it("waits the longest time when the shell cannot tell that the window left the screen", async () => {
    const { page, deps, order } = setup("?mode=region");
    deps.hideOffScreen.mockRejectedValueOnce("Unknown shell operation window_hide_off_screen");
    vi.spyOn(console, "error").mockImplementation(() => {});
    page.press({ x: 100, y: 50 });
    await page.release({ x: 301, y: 150 });
    expect(order).toEqual(["wait 200", "capture 100,50,201,100", "emit capture-complete", "close"]);
  });

  it.each([
    ["200 x 9 points", { x: 200, y: 9 }, false],
    ["9 x 200 points", { x: 9, y: 200 }, false],
    ["a click without movement", { x: 0, y: 0 }, false],
    ["10 x 10 points", { x: 10, y: 10 }, true],
  ])("a drag of %s captures: %s", async (_what, size, captures) => {
    const { page, deps } = setup();
    page.press({ x: 500, y: 400 });
    await page.release({ x: 500 + size.x, y: 400 + size.y });
    expect(deps.captureRegion).toHaveBeenCalledTimes(captures ? 1 : 0);
    expect(deps.closeWindow).toHaveBeenCalledTimes(captures ? 1 : 0);
  });

  it("after a too small drag stays open for another one, undimmed, the label kept where it was", async () => {
    const { page, deps, elements, calls, nextFrame } = setup();
    page.press({ x: 100, y: 100 });
    page.move({ x: 300, y: 109 });
    nextFrame();
    await page.release({ x: 300, y: 109 });
    nextFrame();
    expect(calls).toEqual(["clear 0,0,1280,720"]);
    expect(elements.tooltip.textContent).toBe("200 x 9");
    expect(elements.tooltip.classList.contains("hidden")).toBe(false);

    page.press({ x: 100, y: 100 });
    await page.release({ x: 150, y: 160 });
    expect(deps.captureRegion).toHaveBeenCalledWith(100, 100, 50, 60);
  });

  it("a release without a press does nothing", async () => {
    const { page, deps } = setup();
    await page.release({ x: 300, y: 300 });
    expect(deps.hideOffScreen).not.toHaveBeenCalled();
  });

  it("a failed capture is logged, announces nothing and still closes the window", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const { page, deps } = setup("", {
      capture: async () => {
        throw "Failed to read screenshot: gone";
      },
    });
    page.press({ x: 0, y: 0 });
    await page.release({ x: 50, y: 50 });
    expect(logged).toHaveBeenCalledWith("Region capture failed:", "Failed to read screenshot: gone");
    expect(deps.emit).not.toHaveBeenCalled();
    expect(deps.closeWindow).toHaveBeenCalledTimes(1);
  });

  it("takes no second selection while the first one is being captured", async () => {
    const { page, deps } = setup();
    page.press({ x: 0, y: 0 });
    const first = page.release({ x: 50, y: 50 });
    page.press({ x: 60, y: 60 });
    await page.release({ x: 200, y: 200 });
    await first;
    expect(deps.captureRegion).toHaveBeenCalledTimes(1);
  });
});

describe("escape", () => {
  it.each([
    ["before any press", false],
    ["during a drag", true],
  ])("closes the window %s without capturing", async (_when, pressFirst) => {
    const { page, deps } = setup();
    if (pressFirst) page.press({ x: 10, y: 10 });
    page.cancel();
    await page.release({ x: 300, y: 300 });
    expect(deps.closeWindow).toHaveBeenCalledTimes(1);
    expect(deps.captureRegion).not.toHaveBeenCalled();
    expect(deps.emit).not.toHaveBeenCalled();
  });
});

it("ignores a shell that cannot show the window on every workspace", async () => {
  const { deps, page } = setup();
  deps.setVisibleOnAllWorkspaces.mockRejectedValue("no workspaces");
  page.start();
  await Promise.resolve();
  page.press({ x: 0, y: 0 });
  await page.release({ x: 20, y: 20 });
  expect(deps.captureRegion).toHaveBeenCalled();
});
