// The editor's view in real windows: keys behind an open dialog, the text being typed when Ctrl+S
// saves, fitting again when the window changes size, never enlarging a small capture, zoom and pan.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import {
  KEY,
  clearToasts,
  click,
  currentDocument,
  decodePng,
  drawWith,
  editorActionsFile,
  exportedUrl,
  fitScale,
  keys,
  pickTool,
  shapes,
  typeText,
  waitForToast,
} from "./editor_support.mjs";

const file = editorActionsFile();
const { editor, core } = file;
let app;

before(async () => ({ app } = await file.ready()));
beforeEach(() => core("clear_token"));

const shown = (id) => file.shown(id);
const documentTypes = async () => (await currentDocument(app)).map((r) => r.type);
const stageSize = () => app.driver.execute("const s = Konva.stages[0]; return { width: s.width(), height: s.height() };");

/** The composite the page would export, as PNG bytes. */
async function exportedBytes() {
  const url = await exportedUrl(app);
  return Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
}

async function setWindowSize(label, width, height) {
  await app.driver.execute(
    'return fetch(location.origin + "/shell/window_set_size", { method: "POST", body: JSON.stringify({ label: arguments[0], width: arguments[1], height: arguments[2] }) }).then((r) => r.status)',
    [label, width, height],
  );
}

describe("keys behind a dialog", () => {
  it("the conflict dialog takes the keys: undo, redo and Delete leave the annotations alone; Escape closes it", async () => {
    await editor({ annotations: [], uploadedMediaId: "media-on-the-web" });
    await drawWith(app, "Rectangle", { x: 50, y: 50 }, { x: 150, y: 120 });
    await drawWith(app, "Arrow", { x: 200, y: 60 }, { x: 300, y: 160 });
    await click(app, { x: 100, y: 50 });
    assert.equal((await shapes(app)).length, 2);

    await keys(app, KEY.control, "s");
    assert.equal(await shown("conflict-modal"), true);
    for (const combo of [[KEY.control, "z"], [KEY.control, KEY.shift, "z"], [KEY.delete], [KEY.backspace], [KEY.control, "="]]) await keys(app, ...combo);
    assert.equal(await shown("conflict-modal"), true);
    assert.deepEqual(await documentTypes(), ["rect", "arrow"]);

    await keys(app, KEY.escape);
    assert.equal(await shown("conflict-modal"), false);
    // Nothing was chosen: no toast, and the keys reach the editor again.
    await keys(app, KEY.control, "z");
    assert.deepEqual(await documentTypes(), ["rect"]);
  });

  it("the connect dialog takes the keys, its token field still takes typing, and Escape closes it", async () => {
    await editor({ annotations: [] });
    await drawWith(app, "Rectangle", { x: 50, y: 50 }, { x: 150, y: 120 });
    await file.click("btn-upload");
    await app.desktop.waitFor(() => shown("auth-modal"), "the connect dialog");
    await keys(app, KEY.control, "z");
    await keys(app, KEY.delete);
    assert.deepEqual(await documentTypes(), ["rect"]);

    await file.click("modal-token-input");
    await typeText(app, "qvx_ab");
    await keys(app, KEY.backspace);
    assert.equal(await app.driver.execute("return document.getElementById('modal-token-input').value"), "qvx_a");
    assert.deepEqual(await documentTypes(), ["rect"]);

    await keys(app, KEY.escape);
    assert.equal(await shown("auth-modal"), false);
  });
});

describe("saving while a text is typed", () => {
  it("Ctrl+S commits the text being typed first, then saves it", async () => {
    const { id } = await editor({ annotations: [] });
    await pickTool(app, "Text");
    await click(app, { x: 60, y: 60 });
    await click(app, { x: 70, y: 65 }, 2);
    await app.desktop.waitFor(() => app.driver.execute("return !!document.querySelector('textarea.text-edit-field')"), "the text field");
    await keys(app, KEY.control, "a");
    await typeText(app, "Ship it");
    await clearToasts(app);
    await keys(app, KEY.control, "s");
    await waitForToast(app, "Saved locally. Sign in to sync when you're online.");
    assert.equal(await app.driver.execute("return document.querySelector('textarea.text-edit-field')"), null);
    const saved = JSON.parse((await core("get_capture", { id })).annotations_json);
    assert.deepEqual(
      saved.map((r) => r.props.text),
      ["Ship it"],
    );
  });
});

describe("fitting and zooming", () => {
  it("shows a capture smaller than the editor area at its own size, also when the window grows", async () => {
    const { label } = await editor({ width: 400, height: 300 });
    assert.equal(await fitScale(app), 1);
    assert.deepEqual(await stageSize(), { width: 400, height: 300 });
    await setWindowSize(label, 1400, 1000);
    await app.desktop.waitFor(async () => (await app.driver.execute("return innerWidth")) === 1400, "the larger window");
    assert.equal(await fitScale(app), 1);
    assert.deepEqual(await stageSize(), { width: 400, height: 300 });
  });

  it("fits again when the window changes size; the annotations stay on the image and the export is unchanged", async () => {
    const { label } = await editor({ width: 1600, height: 1000 });
    const small = await fitScale(app);
    assert.ok(small < 1, `a 1600 × 1000 capture is fitted into a 900 × 700 window (${small})`);
    await drawWith(app, "Rectangle", { x: 100, y: 100 }, { x: 300, y: 200 });
    await drawWith(app, "Arrow", { x: 350, y: 80 }, { x: 450, y: 250 });
    const docBefore = await currentDocument(app);
    const rect = docBefore[0].props;
    const probes = [
      [Math.round(rect.x), Math.round(rect.y + rect.height / 2)],
      [Math.round(rect.x + rect.width / 2), Math.round(rect.y)],
      [Math.round(rect.x + rect.width / 2), Math.round(rect.y + rect.height / 2)],
      [Math.round(rect.x) - 6, Math.round(rect.y + rect.height / 2)],
      [1200, 900],
    ];
    const before = await decodePng(app, await exportedBytes(), probes);

    await setWindowSize(label, 1400, 1050);
    await app.desktop.waitFor(async () => (await fitScale(app)) > small * 1.2, "the capture to be fitted again");
    const large = await fitScale(app);
    const drawn = await shapes(app);
    assert.ok(Math.abs(drawn[0].x - rect.x * large) < 1e-6, "the rectangle is drawn at its place on the image at the new scale");
    assert.deepEqual(await currentDocument(app), docBefore, "the document did not change");

    const after = await decodePng(app, await exportedBytes(), probes);
    assert.deepEqual([after.width, after.height], [1600, 1000]);
    assert.deepEqual(after.at, before.at);
    assert.ok(isRed(after.at[0]) && isRed(after.at[1]) && !isRed(after.at[3]), JSON.stringify(after.at));
  });

  it("zooms with Ctrl+plus and Ctrl+minus, back to the fit with Ctrl+0, with Ctrl and the wheel; a zoomed capture scrolls", async () => {
    await editor({ width: 1600, height: 1000 });
    const fit = await fitScale(app);
    await keys(app, KEY.control, KEY.shift, "+");
    assert.ok(Math.abs((await fitScale(app)) - fit * 1.25) < 1e-9);
    await keys(app, KEY.control, "=");
    await keys(app, KEY.control, "=");
    const zoomed = await fitScale(app);
    assert.ok(Math.abs(zoomed - fit * 1.25 ** 3) < 1e-9);
    const scroll = () => app.driver.execute("const r = document.getElementById('editor-root'); return { canScroll: r.scrollWidth > r.clientWidth, left: r.scrollLeft };");
    assert.equal((await scroll()).canScroll, true);

    await keys(app, KEY.control, "-");
    assert.ok(Math.abs((await fitScale(app)) - fit * 1.25 ** 2) < 1e-9);
    await keys(app, KEY.control, "0");
    assert.equal(await fitScale(app), fit);
    assert.equal((await scroll()).canScroll, false);

    // Ctrl and the wheel zoom at the pointer.
    await app.driver.execute(`const r = document.getElementById("editor-root").getBoundingClientRect();
      document.getElementById("editor-root").dispatchEvent(new WheelEvent("wheel", { deltaY: -100, ctrlKey: true, clientX: r.left + 100, clientY: r.top + 100, bubbles: true, cancelable: true }));
      return true;`);
    assert.ok(Math.abs((await fitScale(app)) - fit * 1.25) < 1e-9);

    // Drawing while zoomed still lands in capture pixels.
    await keys(app, KEY.control, "0");
    await keys(app, KEY.control, "=");
    const s = await fitScale(app);
    await app.driver.execute("document.getElementById('editor-root').scrollTo(0, 0); return true");
    await drawWith(app, "Rectangle", { x: 100, y: 100 }, { x: 300, y: 200 });
    const [rect] = await currentDocument(app);
    assert.ok(Math.abs(rect.props.x - 100 / s) <= 1 / s + 1e-9, `x ${rect.props.x} against ${100 / s}`);
    await clearToasts(app);
  });
});

function isRed([r, g, b]) {
  return r > 200 && g < 80 && b < 80;
}
