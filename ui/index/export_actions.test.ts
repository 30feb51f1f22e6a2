import { describe, expect, it } from "vitest";
import { NOW, actionContext } from "./action_test_support";
import { copyToClipboard, exportToFile } from "./export_actions";

describe("export to a file and copy", () => {
  it.each([
    ["no capture shown", { scene: false }],
    ["a capture not rendered yet", { exported: false }],
    ["an empty multi page", { multi: true }],
  ])("with %s do nothing at all", async (_, setup) => {
    for (const action of [exportToFile, copyToClipboard]) {
      const t = actionContext(setup);
      await action(t.ctx);
      expect(t.calls).toEqual([]);
      expect(t.toasts).toEqual([]);
    }
  });

  it("export offers a PNG named from the clock and writes the composite where the user chose", async () => {
    const t = actionContext({ dialogPath: "/home/u/Pictures/shot.png" });
    await exportToFile(t.ctx);
    expect(t.calls).toEqual([
      ["saveFileDialog", { filters: [{ name: "PNG Image", extensions: ["png"] }], defaultPath: `quorvix-capture-${NOW}.png` }],
      ["saveCaptureToFile", [9, 8], "/home/u/Pictures/shot.png"],
    ]);
    expect(t.toasts).toEqual([["Saved!", "success"]]);
  });

  it("export cancelled in the dialog writes and says nothing", async () => {
    const t = actionContext({ dialogPath: null });
    await exportToFile(t.ctx);
    expect(t.names()).toEqual(["saveFileDialog"]);
    expect(t.toasts).toEqual([]);
  });

  it("copy puts the composite of the canvas on the clipboard", async () => {
    const t = actionContext({ multi: true, sources: [new Uint8Array([1])] });
    await copyToClipboard(t.ctx);
    expect(t.calls).toEqual([["copyImageToClipboard", [9, 8]]]);
    expect(t.toasts).toEqual([["Copied to clipboard!", "success"]]);
  });

  it.each([
    [exportToFile, "saveCaptureToFile", "Failed to save file: Permission denied", "Export failed: Failed to save file: Permission denied"],
    [exportToFile, "saveFileDialog", new Error("no display"), "Export failed: no display"],
    [copyToClipboard, "copyImageToClipboard", "Failed to copy image: no clipboard owner", "Copy failed: Failed to copy image: no clipboard owner"],
  ])("a failing write is reported (%#)", async (action, step, thrown, text) => {
    const t = actionContext({ failing: { [step]: thrown } });
    await action(t.ctx);
    expect(t.toasts).toEqual([[text, "error"]]);
  });

  it.each([
    [exportToFile, "Export failed: Could not read capture"],
    [copyToClipboard, "Copy failed: Could not read capture"],
  ])("a picture that cannot be encoded is reported and nothing is asked or written (%#)", async (action, text) => {
    const t = actionContext();
    t.page.exportComposite.mockRejectedValueOnce(new Error("Could not read capture"));
    await action(t.ctx);
    expect(t.calls).toEqual([]);
    expect(t.toasts).toEqual([[text, "error"]]);
  });
});
