import { describe, expect, it, vi } from "vitest";
import { CapturePicture, LET_GO_MS, type SceneUse } from "./capture_picture";

const WIDTH = 2880;
const HEIGHT = 1800;
const FIT = 900 / WIDTH;

interface FakeBitmap {
  width: number;
  height: number;
  close: ReturnType<typeof vi.fn>;
}

/** A picture whose decodes finish when the test says so, with timers the test fires by hand. */
function setup({ failing = false } = {}) {
  const decoded: FakeBitmap[] = [];
  const pendingDecodes: (() => void)[] = [];
  const held = new Set<number>();
  let nextHold = 1;
  const timers = new Map<number, () => void>();
  let nextTimer = 1;
  const canvases: { width: number; height: number; draws: unknown[][] }[] = [];
  const deps = {
    decode: vi.fn(
      () =>
        new Promise<ImageBitmap>((resolve, reject) => {
          pendingDecodes.push(() => {
            if (failing) {
              reject(new Error("not a picture"));
              return;
            }
            const bitmap = { width: WIDTH, height: HEIGHT, close: vi.fn() };
            decoded.push(bitmap);
            resolve(bitmap as unknown as ImageBitmap);
          });
        }),
    ),
    hold: vi.fn((_letGo: () => void) => {
      const id = nextHold++;
      held.add(id);
      return () => held.delete(id);
    }),
    createCanvas: vi.fn(() => {
      const canvas = { width: 0, height: 0, draws: [] as unknown[][], getContext: () => ({ drawImage: (...args: unknown[]) => canvas.draws.push(args) }) };
      canvases.push(canvas);
      return canvas as unknown as HTMLCanvasElement;
    }),
    setTimer: vi.fn((callback: () => void, _ms: number) => {
      timers.set(nextTimer, callback);
      return nextTimer++;
    }),
    clearTimer: vi.fn((id: number) => timers.delete(id)),
  };
  const onChange = vi.fn();
  const picture = new CapturePicture(new Blob([]), deps, onChange);
  /** Lets the oldest decode under way finish. */
  const finishDecode = async () => {
    pendingDecodes.shift()?.();
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  const fireTimers = () => {
    const due = [...timers.values()];
    timers.clear();
    due.forEach((callback) => callback());
  };
  /** Opens the capture fitted at FIT, as the scene does when it is built. */
  const open = async (use: Partial<SceneUse> = {}) => {
    const opening = picture.open();
    await finishDecode();
    expect(await opening).toBe(true);
    picture.update({ shown: FIT, zoomed: false, paintsFromPixels: false, ...use });
  };
  return { picture, deps, decoded, held, timers, canvases, onChange, finishDecode, fireTimers, open };
}

describe("the capture's picture", () => {
  it("is decoded once to open, drawn on the screen from a copy at the fit, and let go of a moment later", async () => {
    const { picture, deps, decoded, held, timers, canvases, onChange, fireTimers, open } = setup();
    await open();
    expect(picture.size).toEqual({ width: WIDTH, height: HEIGHT });
    expect(deps.decode).toHaveBeenCalledTimes(1);
    const [copy] = canvases;
    expect([copy.width, copy.height]).toEqual([900, 563]);
    // Drawn at the exact scaled size from the corner, as the stage drew the full picture.
    expect(copy.draws).toEqual([[decoded[0], 0, 0, WIDTH * FIT, HEIGHT * FIT]]);
    expect(picture.screen()).toEqual({ image: copy, width: 900 / FIT, height: 563 / FIT });
    expect(held.size).toBe(1);

    expect(deps.setTimer.mock.calls.map(([, ms]) => ms)).toEqual([LET_GO_MS]);
    fireTimers();
    expect(decoded[0].close).toHaveBeenCalledTimes(1);
    expect(held.size).toBe(0);
    expect(picture.pixels()).toBeNull();
    expect(picture.screen()?.image).toBe(copy);
    expect(onChange).toHaveBeenCalled();
    expect(timers.size).toBe(0);
  });

  it("is decoded again for a zoom above the copy, shown from the full picture, and let go of after zooming back", async () => {
    const { picture, deps, decoded, held, canvases, fireTimers, finishDecode, open, onChange } = setup();
    await open();
    fireTimers();
    onChange.mockClear();

    picture.update({ shown: FIT * 1.25, zoomed: true, paintsFromPixels: false });
    expect(deps.decode).toHaveBeenCalledTimes(2);
    // Until the decode is done the copy stands in.
    expect(picture.screen()?.image).toBe(canvases[0]);
    await finishDecode();
    expect(onChange).toHaveBeenCalled();
    expect(picture.screen()).toEqual({ image: decoded[1], width: WIDTH, height: HEIGHT });
    expect(canvases[0].draws).toHaveLength(1);

    picture.update({ shown: FIT, zoomed: true, paintsFromPixels: false });
    expect(picture.screen()?.image).toBe(canvases[0]);
    // Zooming in again before the full picture went needs no decode.
    picture.update({ shown: FIT * 1.25, zoomed: true, paintsFromPixels: false });
    picture.update({ shown: FIT, zoomed: true, paintsFromPixels: false });
    expect(deps.decode).toHaveBeenCalledTimes(2);
    fireTimers();
    expect(decoded[1].close).toHaveBeenCalledTimes(1);
    expect(held.size).toBe(0);
  });

  it("stays decoded while the document holds a kind painted from its pixels, and gives them to it", async () => {
    const { picture, decoded, timers, fireTimers, open } = setup();
    await open({ paintsFromPixels: true });
    expect(timers.size).toBe(0);
    expect(picture.pixels()).toBe(decoded[0]);
    // The copy still draws the screen at the fit.
    expect(picture.screen()?.image).not.toBe(decoded[0]);

    picture.update({ shown: FIT, zoomed: false, paintsFromPixels: false });
    fireTimers();
    expect(picture.pixels()).toBeNull();
    expect(decoded[0].close).toHaveBeenCalledTimes(1);
  });

  it("makes the copy again at the new fit when the window changes size, from a new decode", async () => {
    const { picture, deps, decoded, canvases, fireTimers, finishDecode, open } = setup();
    await open();
    fireTimers();
    const larger = 1200 / WIDTH;
    picture.update({ shown: larger, zoomed: false, paintsFromPixels: false });
    expect(deps.decode).toHaveBeenCalledTimes(2);
    await finishDecode();
    const [copy] = canvases;
    expect(canvases).toHaveLength(1);
    expect([copy.width, copy.height]).toEqual([1200, 750]);
    expect(copy.draws.at(-1)).toEqual([decoded[1], 0, 0, WIDTH * larger, HEIGHT * larger]);
    expect(picture.screen()).toEqual({ image: copy, width: 1200 / larger, height: 750 / larger });
    fireTimers();
    expect(decoded[1].close).toHaveBeenCalledTimes(1);
  });

  it("renders at the capture's size from one decode shared by renderings asked for together, and lets go of it after", async () => {
    const { picture, deps, decoded, held, timers, fireTimers, finishDecode, open } = setup();
    await open();
    fireTimers();
    const first = picture.render((full) => full);
    const second = picture.render((full) => full);
    await finishDecode();
    expect(await first).toBe(decoded[1]);
    expect(await second).toBe(decoded[1]);
    expect(deps.decode).toHaveBeenCalledTimes(2);
    expect(held.size).toBe(1);
    expect(timers.size).toBe(1);
    fireTimers();
    expect(decoded[1].close).toHaveBeenCalledTimes(1);
    expect(held.size).toBe(0);
  });

  it("prepared for a rendering, decodes ahead and the rendering that follows finds the picture held", async () => {
    const { picture, deps, decoded, timers, fireTimers, finishDecode, open } = setup();
    await open();
    fireTimers();
    picture.prepare();
    expect(deps.decode).toHaveBeenCalledTimes(2);
    await finishDecode();
    expect(timers.size).toBe(1);
    expect(await picture.render((full) => full)).toBe(decoded[1]);
    expect(deps.decode).toHaveBeenCalledTimes(2);
    fireTimers();
    expect(decoded[1].close).toHaveBeenCalledTimes(1);
  });

  it("renders on the picture it holds at once, without another decode", async () => {
    const { picture, deps, decoded, open } = setup();
    await open();
    const draw = vi.fn((full: ImageBitmap) => full);
    const rendering = picture.render(draw);
    expect(draw).toHaveBeenCalledWith(decoded[0]);
    expect(await rendering).toBe(decoded[0]);
    expect(deps.decode).toHaveBeenCalledTimes(1);
  });

  it("closed while decoding, closes what the decode brings and holds nothing", async () => {
    const { picture, decoded, held, timers, canvases, finishDecode, open } = setup();
    await open();
    picture.close();
    expect(decoded[0].close).toHaveBeenCalledTimes(1);
    expect([canvases[0].width, canvases[0].height]).toEqual([0, 0]);
    expect(timers.size).toBe(0);

    const rendering = picture.render((full) => full);
    await finishDecode();
    expect(await rendering).toBeNull();
    expect(decoded[1].close).toHaveBeenCalledTimes(1);
    expect(held.size).toBe(0);
  });

  it("does not open bytes that are no picture", async () => {
    const { picture, held, finishDecode } = setup({ failing: true });
    const opening = picture.open();
    await finishDecode();
    expect(await opening).toBe(false);
    expect(held.size).toBe(0);
    expect(picture.screen()).toBeNull();
  });
});
