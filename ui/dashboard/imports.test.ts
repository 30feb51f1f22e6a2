// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";

const commands = vi.hoisted(() => ({
  scanFolder: vi.fn(),
  cancelFolderScan: vi.fn(),
  getDeviceId: vi.fn(),
  addCaptureRecord: vi.fn(),
}));
vi.mock("../shared/commands", () => commands);
vi.mock("../shared/api", () => ({ openFileDialog: vi.fn(async () => "/home/u/Pictures") }));

import { importFolder, isCancelledScan } from "./imports";

const toasts = () => [...document.querySelectorAll(".quorvix-toast span")].map((span) => span.textContent);

beforeEach(() => {
  document.body.innerHTML = `<div id="progress-line" role="status" hidden></div>`;
  vi.clearAllMocks();
  commands.cancelFolderScan.mockResolvedValue(null);
});

describe("importing a folder", () => {
  it("shows the scan with a Cancel button that stops it, and a cancelled scan imports nothing", async () => {
    let fail: (reason: string) => void = () => undefined;
    commands.scanFolder.mockReturnValue(new Promise((_, reject) => (fail = reject)));
    const reload = vi.fn(async () => undefined);
    const importing = importFolder(reload);
    await vi.waitFor(() => expect(document.getElementById("btn-cancel-progress")).not.toBeNull());
    const line = document.getElementById("progress-line")!;
    expect(line.hidden).toBe(false);
    expect(line.textContent).toBe("Scanning folder for images…Cancel");

    document.getElementById("btn-cancel-progress")!.click();
    expect(commands.cancelFolderScan).toHaveBeenCalledTimes(1);
    fail("Scan of /home/u/Pictures cancelled");
    await importing;

    expect(line.hidden).toBe(true);
    expect(toasts()).toEqual(["Scanning folder for images...", "Folder import cancelled"]);
    expect(commands.addCaptureRecord).not.toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
  });

  it("still reports any other failure of the scan as a failed import", async () => {
    commands.scanFolder.mockRejectedValue("Too many files in /: a scan reads at most 100000 entries");
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await importFolder(async () => undefined);
    expect(toasts()).toEqual(["Scanning folder for images...", "Failed to import folder"]);
    expect(logged).toHaveBeenCalledWith("Folder import failed:", "Too many files in /: a scan reads at most 100000 entries");
    logged.mockRestore();
  });

  it.each([
    ["Scan of /a cancelled", true],
    ["Not a directory: /a cancelled", false],
    [new Error("Scan of /a cancelled"), false],
  ])("tells a cancelled scan from other failures: %s", (error, cancelled) => {
    expect(isCancelledScan(error)).toBe(cancelled);
  });
});
