import { describe, expect, it } from "vitest";
import { fileNameOfPath, formatAge, shortUsDate } from "./format";

describe("formatAge", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [0, "Just now"],
    [59_999, "Just now"],
    [60_000, "1m ago"],
    [90_000, "1m ago"],
    [59 * 60_000 + 59_000, "59m ago"],
    [3_600_000, "1h ago"],
    [23 * 3_600_000 + 3_599_000, "23h ago"],
    [25 * 3_600_000, "1d ago"],
    [49 * 3_600_000, "2d ago"],
    [-5_000, "Just now"],
  ])("%i ms ago reads %s", (ms, text) => {
    expect(formatAge(ago(ms), now)).toBe(text);
  });

  it("reads the history's space-separated time stamps as UTC, whatever the local zone", () => {
    const zone = process.env.TZ;
    try {
      for (const tz of ["UTC", "America/New_York", "Asia/Kolkata"]) {
        process.env.TZ = tz;
        expect(formatAge("2026-03-10 11:58:00", Date.parse("2026-03-10T12:00:30Z")), tz).toBe("2m ago");
      }
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it("calls an unreadable time stamp just now rather than NaN", () => {
    expect(formatAge("not a date", now)).toBe("Just now");
  });
});

describe("shortUsDate and fileNameOfPath", () => {
  it("writes the short US date", () => {
    expect(shortUsDate(new Date(2026, 0, 5))).toBe("Jan 5, 2026");
    expect(shortUsDate(new Date(2025, 11, 31))).toBe("Dec 31, 2025");
  });

  it.each([
    ["/home/a/Pictures/shot.png", "shot.png"],
    ["C:\\Users\\a\\shot.png", "shot.png"],
    ["/home/a/folder/", "capture"],
    ["", "capture"],
    [null, "capture"],
  ])("%s -> %s", (path, name) => {
    expect(fileNameOfPath(path, "capture")).toBe(name);
  });
});
