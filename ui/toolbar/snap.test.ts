import { describe, expect, it } from "vitest";
import { logicalScreen, snapPosition } from "./snap";

const screen = { x: 0, y: 0, width: 1920, height: 1080 };
const bubble = { width: 44, height: 44 };
const bar = { width: 330, height: 40 };
// The bubble's corner positions on that screen.
const bottomRight = { x: 1920 - 44 - 12, y: 1080 - 44 - 12 };

describe("where a window is let go", () => {
  it.each([
    { name: "100 points from the bottom-right corner position snaps there", at: { x: bottomRight.x - 60, y: bottomRight.y - 80 }, size: bubble, to: bottomRight },
    { name: "exactly 120 points from a corner still snaps", at: { x: 12 + 72, y: 12 + 96 }, size: bubble, to: { x: 12, y: 12 } },
    { name: "just over 120 points from every corner is clamped, here unchanged", at: { x: 12 + 72, y: 12 + 96.1 }, size: bubble, to: null },
    { name: "the top-right corner takes the window's width into account", at: { x: 1500, y: 40 }, size: bar, to: { x: 1920 - 330 - 12, y: 12 } },
    { name: "the bottom-left corner takes the window's height into account", at: { x: 0, y: 1080 }, size: bar, to: { x: 12, y: 1080 - 40 - 12 } },
    { name: "the middle of the screen stays where it is", at: { x: 800, y: 500 }, size: bar, to: null },
    { name: "half off the left edge, far from the corners, is clamped 12 points inside", at: { x: -165, y: 500 }, size: bar, to: { x: 12, y: 500 } },
    { name: "off the bottom edge is clamped above it", at: { x: 900, y: 1070 }, size: bar, to: { x: 900, y: 1080 - 40 - 12 } },
    { name: "off the right edge is clamped inside", at: { x: 1900, y: 600 }, size: bar, to: { x: 1920 - 330 - 12, y: 600 } },
    { name: "already in a corner does not move", at: { x: 12, y: 12 }, size: bar, to: null },
  ])("$name", ({ at, size, to }) => {
    expect(snapPosition(at, size, screen)).toEqual(to);
  });

  it("takes the earlier corner when two are equally near", () => {
    // A window as wide as the screen minus the margins has its left and right corners in one place.
    const wide = { width: 1920 - 24, height: 40 };
    expect(snapPosition({ x: 12, y: 60 }, wide, screen)).toEqual({ x: 12, y: 12 });
    // Midway between top-left and top-right of a narrow window: top-left wins.
    const square = { width: 1920 - 24 - 200, height: 40 };
    expect(snapPosition({ x: 112, y: 12 }, square, screen)).toEqual({ x: 12, y: 12 });
  });

  it("works on a monitor that is not at the origin", () => {
    const right = { x: 1920, y: 200, width: 1280, height: 720 };
    expect(snapPosition({ x: 1950, y: 230 }, bubble, right)).toEqual({ x: 1932, y: 212 });
    expect(snapPosition({ x: 2500, y: 100 }, bar, right)).toEqual({ x: 2500, y: 212 });
  });

  it("keeps a window larger than the screen at the top-left margin", () => {
    expect(snapPosition({ x: 500, y: 400 }, { width: 2000, height: 1200 }, screen)).toEqual({ x: 12, y: 12 });
  });
});

describe("the monitor in logical points", () => {
  it.each([
    { monitor: { x: 0, y: 0, width: 2880, height: 1800, scaleFactor: 2 }, screen: { x: 0, y: 0, width: 1440, height: 900 } },
    { monitor: { x: 3840, y: 0, width: 1920, height: 1080, scaleFactor: 1 }, screen: { x: 3840, y: 0, width: 1920, height: 1080 } },
    { monitor: { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 0 }, screen: { x: 0, y: 0, width: 1920, height: 1080 } },
  ])("$monitor.width x $monitor.height at scale $monitor.scaleFactor", ({ monitor, screen: expected }) => {
    expect(logicalScreen(monitor)).toEqual(expected);
  });
});
