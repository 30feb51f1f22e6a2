import { describe, expect, it } from "vitest";
import { captureUnit, exportArea, fitScale, stageSize, zoomedScale } from "./fit";

// The renderer sizes its bitmap by truncating size × pixel ratio.
const bitmap = (size: number, ratio: number) => Math.floor(size * ratio);

describe("fitting a capture into the editor area", () => {
  it("never enlarges a capture smaller than the area", () => {
    expect(fitScale({ width: 1920, height: 1080 }, { width: 64, height: 48 })).toBe(1);
    expect(fitScale({ width: 900, height: 600 }, { width: 900, height: 600 })).toBe(1);
  });

  it("zooms by steps within 5 % (or the fit, when smaller) and 800 %", () => {
    expect(zoomedScale(1, 1, 1)).toBe(1.25);
    expect(zoomedScale(1.25, -1, 1)).toBe(1);
    expect(zoomedScale(7, 1, 1)).toBe(8);
    expect(zoomedScale(0.051, -1, 1)).toBe(0.05);
    expect(zoomedScale(0.02, -1, 0.02)).toBe(0.02);
  });

  it.each([
    [{ width: 400, height: 300 }, 1],
    [{ width: 1440, height: 900 }, 1],
    [{ width: 2880, height: 1800 }, 2],
    [{ width: 1800, height: 2880 }, 2],
  ])("a capture of %o draws new annotations %s times as large", (image, unit) => {
    expect(captureUnit(image)).toBe(unit);
  });

  it.each([
    [{ width: 400, height: 300 }, { width: 900, height: 600 }, 1, { width: 400, height: 300 }],
    [{ width: 2880, height: 1800 }, { width: 900, height: 600 }, 0.3125, { width: 900, height: 563 }],
    [{ width: 1000, height: 100 }, { width: 500, height: 500 }, 0.5, { width: 500, height: 50 }],
  ])("%o in %o is shown at scale %s on a %o stage", (image, container, scale, stage) => {
    expect(fitScale(container, image)).toBe(scale);
    expect(stageSize(image, scale)).toEqual(stage);
  });

  it("shows the capture 1:1 when the editor area reports no size", () => {
    expect(fitScale({ width: 0, height: 0 }, { width: 640, height: 480 })).toBe(1);
  });
});

describe("the export area", () => {
  it("renders a 2880 x 1800 capture at 2880 x 1800, where the rounded stage would give 1801 rows", () => {
    const s = 0.3125;
    const stage = stageSize({ width: 2880, height: 1800 }, s);
    expect(bitmap(stage.height, 1 / s)).toBe(1801);
    const area = exportArea({ width: 2880, height: 1800 }, s);
    expect([bitmap(area.width, area.pixelRatio), bitmap(area.height, area.pixelRatio)]).toEqual([2880, 1800]);
  });

  it("always comes out at the capture's own size, whatever the sizes and the fit scale", () => {
    const wrong: string[] = [];
    const containers = [
      { width: 900, height: 600 },
      { width: 1234, height: 711 },
      { width: 317, height: 977 },
      { width: 1920, height: 1003 },
    ];
    for (let w = 1; w <= 4000; w += 37) {
      for (let h = 1; h <= 3000; h += 53) {
        for (const container of containers) {
          const s = fitScale(container, { width: w, height: h });
          const area = exportArea({ width: w, height: h }, s);
          const out = [bitmap(area.width, area.pixelRatio), bitmap(area.height, area.pixelRatio)];
          if (out[0] !== w || out[1] !== h) wrong.push(`${w}x${h} in ${container.width}x${container.height} -> ${out.join("x")}`);
        }
      }
    }
    expect(wrong).toEqual([]);
  });
});
