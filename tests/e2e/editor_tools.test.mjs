// The editor's redaction, highlight and numbered-step tools, the palette and the tool letters, in real
// windows with real pointer input. A redaction's promise is checked on the bytes that leave the
// program: the exported file, the clipboard read back by another program, and what the service got.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  KEY,
  bareUrl,
  clearToasts,
  clickElement,
  click,
  currentDocument,
  decodePng,
  drag,
  drawWith,
  editorActionsFile,
  exportedUrl,
  fitScale,
  keys,
  pickTool,
  shapes,
  waitForToast,
} from "./editor_support.mjs";

const TOKEN = "qvx_e2e_editor_tools";
const file = editorActionsFile({ tokens: [TOKEN] });
const { editor, core } = file;
let app;
let cloud;
let desktop;

before(async () => ({ app, cloud, desktop } = await file.ready()));
beforeEach(() => core("clear_token"));

/** Drags the named anchor of the selection handles by `by` points. */
async function pullAnchor(name, by) {
  const anchor = await app.driver.execute(
    "const r = Konva.stages[0].findOne('Transformer').findOne('.' + arguments[0]).getClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
    [name],
  );
  await drag(app, anchor, { x: anchor.x + by.x, y: anchor.y + by.y }, 6);
}

const activeTool = () => app.driver.execute("return document.querySelector('#toolbar-container .toolbar-btn.active')?.dataset.tool ?? null");

function base64Of(dataUrl) {
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64");
}

/** The composite an export or copy sends, and the bare capture, as PNG bytes. */
async function composite() {
  return base64Of(await exportedUrl(app));
}
async function bare() {
  return base64Of(await bareUrl(app));
}

/**
 * Compares two PNGs over a box of capture pixels: their sizes, and how many pixels of the box have
 * the same colour in both.
 */
function samePixelsIn(sent, original, box) {
  return app.driver.execute(
    `const [a, b, box] = arguments;
     async function pixels(base64) {
       const img = new Image(); img.src = "data:image/png;base64," + base64; await img.decode();
       const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
       const ctx = c.getContext("2d"); ctx.drawImage(img, 0, 0);
       return { width: c.width, height: c.height, data: ctx.getImageData(box.x, box.y, box.width, box.height).data };
     }
     const [pa, pb] = [await pixels(a), await pixels(b)];
     let same = 0;
     for (let i = 0; i < pa.data.length; i += 4) {
       if (pa.data[i] === pb.data[i] && pa.data[i + 1] === pb.data[i + 1] && pa.data[i + 2] === pb.data[i + 2]) same++;
     }
     return { sizes: [[pa.width, pa.height], [pb.width, pb.height]], same, total: pa.data.length / 4 };`,
    [sent.toString("base64"), original.toString("base64"), box],
  );
}

/** The whole capture pixels a redaction record covers. */
function covered(props) {
  const x = Math.floor(props.x);
  const y = Math.floor(props.y);
  return { x, y, width: Math.ceil(props.x + props.width) - x, height: Math.ceil(props.y + props.height) - y };
}

describe("redaction", () => {
  it("is drawn with the pointer, undone, redone, moved and resized; nothing under it survives export, copy or upload", async () => {
    const { id } = await editor({ width: 640, height: 400, noise: true, annotations: [] });
    const s = await fitScale(app);
    await drawWith(app, "Redact", { x: 100, y: 80 }, { x: 260, y: 160 });
    let [record] = await currentDocument(app);
    assert.equal(record.type, "redact");
    assert.deepEqual(Object.keys(record.props), ["x", "y", "width", "height", "mode"]);
    assert.equal(record.props.mode, "pixelate");
    assert.equal(await activeTool(), "select");

    await keys(app, KEY.control, "z");
    assert.deepEqual(await currentDocument(app), []);
    await keys(app, KEY.control, KEY.shift, "z");
    assert.deepEqual(await currentDocument(app), [record]);

    // Moved by a drag from inside it, then resized by its right-hand handle.
    await drag(app, { x: 180, y: 120 }, { x: 220, y: 150 }, 6);
    [record] = await currentDocument(app);
    assert.ok(Math.abs(record.props.x - 140 / s) <= 1.5 / s, `moved to x ${record.props.x}`);
    await click(app, { x: 260, y: 150 });
    await pullAnchor("middle-right", { x: 60, y: 0 });
    [record] = await currentDocument(app);
    assert.ok(Math.abs(record.props.width - 220 / s) <= 2 / s, `resized to width ${record.props.width}`);
    const box = covered(record.props);
    const original = await bare();

    // Export: the file the user names.
    const exported = await composite();
    const exportCheck = await samePixelsIn(exported, original, box);
    assert.deepEqual(exportCheck.sizes, [
      [640, 400],
      [640, 400],
    ]);
    assert.equal(exportCheck.same, 0, `${exportCheck.same} of ${exportCheck.total} pixels under the redaction are the original`);
    // Outside it the capture is untouched.
    const outside = await samePixelsIn(exported, original, { x: 0, y: 0, width: 640, height: Math.max(1, box.y - 2) });
    assert.equal(outside.same, outside.total);

    // Copy: read back from the clipboard by another program.
    await clearToasts(app);
    await file.click("btn-copy");
    await waitForToast(app, "Copied to clipboard!");
    const copied = execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"], { env: desktop.env, timeout: 10000 });
    const copyCheck = await samePixelsIn(copied, original, box);
    assert.deepEqual(copyCheck.sizes[0], [640, 400]);
    assert.equal(copyCheck.same, 0);

    // A save while signed in queues the capture; the upload worker sends it redacted.
    await core("store_token", { token: TOKEN });
    await clearToasts(app);
    await keys(app, KEY.control, "s");
    await waitForToast(app, "Saved locally. Syncing to Quorvix…");
    await desktop.waitFor(() => cloud.requestsTo("POST", "/api/media/upload").length === 1, "the worker's upload");
    const [queued] = cloud.requestsTo("POST", "/api/media/upload");
    const workerCheck = await samePixelsIn(queued.parts[0].data, original, box);
    assert.deepEqual(workerCheck.sizes[0], [640, 400]);
    assert.equal(workerCheck.same, 0);
    await desktop.waitFor(async () => (await core("get_capture", { id })).uploaded_media_id !== null, "the worker to link the upload");
    cloud.reset();

    // Upload (again): the service receives the redacted picture and no redaction layer.
    await drawWith(app, "Arrow", { x: 400, y: 300 }, { x: 500, y: 340 });
    await clearToasts(app);
    await file.click("btn-upload");
    await waitForToast(app, "Uploaded! Opening editor...", 15000);
    const [media] = cloud.requestsTo("POST", "/api/media/upload");
    const uploadCheck = await samePixelsIn(media.parts[0].data, original, box);
    assert.deepEqual(uploadCheck.sizes[0], [640, 400]);
    assert.equal(uploadCheck.same, 0);
    const [item] = cloud.requestsTo("POST", /^\/api\/collections\/[^/]+\/items$/);
    assert.deepEqual(
      item.json.annotationData.layers.map((l) => l.type),
      ["arrow"],
    );
    // The capture's own file keeps its pixels; the redaction lives in its document.
    const saved = await core("get_capture", { id });
    assert.deepEqual(
      JSON.parse(saved.annotations_json).map((r) => r.type),
      ["redact", "arrow"],
    );
  });

  it("fills black when the tool's option says so, picked with its letter", async () => {
    await editor({ width: 640, height: 400, noise: true });
    await keys(app, "x");
    assert.equal(await activeTool(), "redact");
    await app.driver.execute("const o = document.querySelector('#toolbar-container .tool-option'); o.value = 'black'; o.dispatchEvent(new Event('change')); return true;");
    await drawWith(app, "Redact", { x: 50, y: 50 }, { x: 150, y: 100 });
    const [record] = await currentDocument(app);
    assert.equal(record.props.mode, "black");
    const box = covered(record.props);
    const png = await decodePng(app, await composite(), [
      [box.x, box.y],
      [box.x + box.width - 1, box.y + box.height - 1],
      [box.x + box.width + 2, box.y],
    ]);
    assert.deepEqual(png.at.slice(0, 2), [
      [0, 0, 0, 255],
      [0, 0, 0, 255],
    ]);
    assert.notDeepEqual(png.at[2], [0, 0, 0, 255]);
    // Remembered for the next capture.
    await editor({ width: 200, height: 100 });
    await keys(app, "x");
    assert.equal(await app.driver.execute("return document.querySelector('#toolbar-container .tool-option').value"), "black");
  });
});

describe("highlight", () => {
  it("marks text in yellow: light pixels turn yellow, dark ones stay dark; undo, move and export at the capture's size", async () => {
    // The gradient-and-grid capture: its 1-pixel black lines stand for text.
    await editor({ width: 800, height: 500 });
    const s = await fitScale(app);
    await keys(app, "h");
    assert.equal(await activeTool(), "highlight");
    await drag(app, { x: 60, y: 60 }, { x: 300, y: 140 }, 5);
    const [record] = await currentDocument(app);
    assert.equal(record.type, "highlight");
    assert.equal(record.props.fill, "#ffeb3b");
    await keys(app, KEY.control, "z");
    assert.deepEqual(await currentDocument(app), []);
    await keys(app, KEY.control, KEY.shift, "z");
    await drag(app, { x: 150, y: 100 }, { x: 160, y: 110 }, 4);
    let [moved] = await currentDocument(app);
    assert.ok(Math.abs(moved.props.x - record.props.x - 10 / s) <= 1.5 / s);
    await click(app, { x: 200, y: 110 });
    await pullAnchor("bottom-center", { x: 0, y: 40 });
    [moved] = await currentDocument(app);
    assert.ok(Math.abs(moved.props.height - record.props.height - 40 / s) <= 2 / s, `resized to height ${moved.props.height}`);

    // A grid line at x = 1 + 37k (seed 1) inside the box, and a light pixel beside it.
    const line = 1 + 37 * Math.ceil((moved.props.x + 4) / 37);
    const y = Math.round(moved.props.y + moved.props.height / 2) + 3;
    const points = [
      [line, y],
      [line + 5, y],
    ];
    const before = await decodePng(app, await bare(), points);
    const after = await decodePng(app, await composite(), points);
    assert.deepEqual([after.width, after.height], [800, 500]);
    const [[lr, lg, lb], [pr, pg, pb]] = after.at;
    assert.ok(lr < 40 && lg < 40 && lb < 40, `the line stays dark: ${after.at[0]}`);
    const [, [or, og, ob]] = before.at;
    assert.ok(pb < ob - 40 && Math.abs(pr - or) <= 2, `the paper takes the yellow: ${before.at[1]} -> ${after.at[1]}`);
    void pg;
    void og;
  });

  it("lies under a line drawn before it, as the service shows them: the arrow keeps its colour on screen and in export", async () => {
    await editor({ width: 800, height: 500 });
    await drawWith(app, "Arrow", { x: 80, y: 100 }, { x: 300, y: 100 });
    await drawWith(app, "Highlight", { x: 60, y: 60 }, { x: 320, y: 140 });
    const [arrow, highlight] = await currentDocument(app);
    assert.deepEqual([arrow.type, highlight.type], ["arrow", "highlight"]);
    assert.deepEqual(
      (await shapes(app)).map((shape) => shape.kind),
      ["Rect", "Arrow"],
      "the highlight is drawn first",
    );
    // The middle of the shaft, in capture pixels.
    const point = [Math.round(arrow.props.x + arrow.props.points[2] / 2), Math.round(arrow.props.y + arrow.props.points[3] / 2)];
    const { at } = await decodePng(app, await composite(), [point]);
    const stroke = arrow.props.stroke
      .match(/^#(..)(..)(..)$/)
      .slice(1)
      .map((hex) => parseInt(hex, 16));
    assert.deepEqual(at[0].slice(0, 3), stroke, `the shaft at ${point}`);
  });
});

describe("numbered steps", () => {
  it("a click places 1, 2, 3; deleting one renumbers the rest; undo brings it back", async () => {
    await editor({ width: 800, height: 500 });
    await pickTool(app, "Numbered step");
    const at = [
      { x: 100, y: 100 },
      { x: 200, y: 100 },
      { x: 300, y: 100 },
    ];
    for (const p of at) await click(app, p);
    assert.equal(await activeTool(), "step", "the tool stays for the next step");
    const doc = await currentDocument(app);
    assert.deepEqual(
      doc.map((r) => r.type),
      ["step", "step", "step"],
    );
    assert.deepEqual(Object.keys(doc[0].props), ["x", "y", "radius", "fill"]);
    const s = await fitScale(app);
    // The badge of the third step, in capture pixels.
    const third = doc[2].props;
    const around = { x: Math.floor(third.x - third.radius), y: Math.floor(third.y - third.radius), width: Math.ceil(third.radius * 2), height: Math.ceil(third.radius * 2) };
    const showingThree = await composite();
    assert.deepEqual((await decodePng(app, showingThree)).width, 800);

    // Delete the second with the select tool and the Delete key.
    await keys(app, "v");
    await click(app, at[1]);
    await keys(app, KEY.delete);
    assert.deepEqual(
      (await currentDocument(app)).map((r) => r.id),
      [doc[0].id, doc[2].id],
    );
    const showingTwo = await composite();
    const renumbered = await samePixelsIn(showingTwo, showingThree, around);
    assert.ok(renumbered.same < renumbered.total, "the third badge now reads 2");

    await keys(app, KEY.control, "z");
    const back = await samePixelsIn(await composite(), showingThree, around);
    assert.equal(back.same, back.total, "undo brings back the badge reading 3");
    // The badge is where it was clicked, at the capture's own size.
    const centre = await decodePng(app, showingThree, [[Math.round(third.x - third.radius * 0.8), Math.round(third.y)]]);
    const [r, g, b] = centre.at[0];
    assert.ok(r > 200 && g < 60 && b < 60, `red badge at its place: ${centre.at[0]}`);
    assert.ok(Math.abs(third.x - 300 / s) <= 1 / s);

    // Moved, then made larger by a corner handle.
    await drag(app, at[0], { x: at[0].x + 20, y: at[0].y + 30 }, 5);
    let [first] = await currentDocument(app);
    assert.ok(Math.abs(first.props.x - (at[0].x + 20) / s) <= 1.5 / s, `moved to ${first.props.x}`);
    await click(app, { x: at[0].x + 20, y: at[0].y + 30 });
    await pullAnchor("bottom-right", { x: 20, y: 20 });
    [first] = await currentDocument(app);
    assert.ok(first.props.radius > doc[0].props.radius * 1.3, `radius grew to ${first.props.radius}`);
  });
});

describe("crop", () => {
  /** Whether the picture `sent` is the part of `original` at `box`, pixel for pixel. */
  function isPartOf(sent, original, box) {
    return app.driver.execute(
      `const [a, b, box] = arguments;
       async function canvasOf(base64) {
         const img = new Image(); img.src = "data:image/png;base64," + base64; await img.decode();
         const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
         c.getContext("2d").drawImage(img, 0, 0);
         return c;
       }
       const [ca, cb] = [await canvasOf(a), await canvasOf(b)];
       const pa = ca.getContext("2d").getImageData(0, 0, ca.width, ca.height).data;
       const pb = cb.getContext("2d").getImageData(box.x, box.y, box.width, box.height).data;
       let differ = 0;
       for (let i = 0; i < pa.length; i++) if (pa[i] !== pb[i]) differ++;
       return { size: [ca.width, ca.height], differ: pa.length === pb.length ? differ : -1 };`,
      [sent.toString("base64"), original.toString("base64"), box],
    );
  }

  it("cuts export, copy and upload down to the box; the capture keeps its pixels; one crop, movable, undoable", async () => {
    const { id } = await editor({ width: 640, height: 400, noise: true, annotations: [] });
    assert.equal(await fitScale(app), 1);
    await keys(app, "c");
    assert.equal(await activeTool(), "crop");
    await drag(app, { x: 50, y: 40 }, { x: 250, y: 160 }, 5);
    await pickTool(app, "Crop");
    await drag(app, { x: 100, y: 80 }, { x: 300, y: 200 }, 5);
    let doc = await currentDocument(app);
    assert.deepEqual(
      doc.map((r) => r.type),
      ["crop"],
      "a new crop replaces the old one",
    );
    let box = doc[0].props;
    assert.ok([box.x, box.y, box.width, box.height].every(Number.isInteger), JSON.stringify(box));
    const original = await bare();
    assert.deepEqual((await decodePng(app, original)).width, 640, "the capture keeps all its pixels");

    const exported = await isPartOf(await composite(), original, box);
    assert.deepEqual(exported, { size: [box.width, box.height], differ: 0 });

    // Moved by its top edge.
    await drag(app, { x: 200, y: 80 }, { x: 230, y: 100 }, 5);
    doc = await currentDocument(app);
    box = doc[0].props;
    assert.deepEqual([box.x, box.y], [130, 100]);
    assert.deepEqual(await isPartOf(await composite(), original, box), { size: [box.width, box.height], differ: 0 });

    await clearToasts(app);
    await file.click("btn-copy");
    await waitForToast(app, "Copied to clipboard!");
    const copied = execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"], { env: desktop.env, timeout: 10000 });
    assert.deepEqual(await isPartOf(copied, original, box), { size: [box.width, box.height], differ: 0 });

    // The service gets the cut picture, with the layers moved along.
    await core("store_token", { token: TOKEN });
    await drawWith(app, "Arrow", { x: 180, y: 150 }, { x: 260, y: 190 });
    const arrow = (await currentDocument(app))[1];
    await clearToasts(app);
    await file.click("btn-upload");
    await waitForToast(app, "Uploaded! Opening editor...", 15000);
    const [media] = cloud.requestsTo("POST", "/api/media/upload");
    assert.deepEqual(await isPartOf(media.parts[0].data, original, box), { size: [box.width, box.height], differ: 0 });
    const [item] = cloud.requestsTo("POST", /^\/api\/collections\/[^/]+\/items$/);
    const [layer] = item.json.annotationData.layers;
    assert.equal(layer.type, "arrow");
    assert.ok(Math.abs(layer.props.x - (arrow.props.x - box.x)) < 1e-9 && Math.abs(layer.props.y - (arrow.props.y - box.y)) < 1e-9);
    assert.deepEqual(
      JSON.parse((await core("get_capture", { id })).annotations_json).map((r) => r.type),
      ["crop", "arrow"],
    );

    // Undone, the export is whole again.
    for (let i = 0; i < 4; i++) await keys(app, KEY.control, "z");
    assert.deepEqual(await currentDocument(app), []);
    assert.equal((await decodePng(app, await composite())).width, 640);
  });
});

describe("tool letters on the multi-image canvas", () => {
  it("pick the tools the canvas offers and leave out the ones it does not", async () => {
    await file.canvas([
      [200, 150],
      [200, 150],
    ]);
    const offered = await app.driver.execute("return Array.from(document.querySelectorAll('#toolbar-container [data-tool]')).map((b) => b.title)");
    assert.deepEqual(offered, ["Select (V)", "Arrow (A)", "Rectangle (R)", "Text (T)"]);
    await keys(app, "r");
    assert.equal(await activeTool(), "rect");
    await keys(app, "x");
    assert.equal(await activeTool(), "rect", "the canvas has no redaction");
    await keys(app, "v");
    assert.equal(await activeTool(), "select");
  });
});

describe("palette and width", () => {
  it("a picked colour and width draw the next shapes and are remembered for the next capture", async () => {
    await editor({ width: 400, height: 300 });
    await clickElement(app, '#toolbar-container .swatch[data-color="#3b82f6"]');
    await app.driver.execute("const w = document.querySelector('#toolbar-container .stroke-select'); w.value = '8'; w.dispatchEvent(new Event('change')); return true;");
    await drawWith(app, "Rectangle", { x: 50, y: 50 }, { x: 150, y: 100 });
    const [rect] = await currentDocument(app);
    assert.equal(rect.props.stroke, "#3b82f6");
    assert.equal(rect.props.strokeWidth, 8);
    assert.equal((await shapes(app))[0].strokeWidth, 8 * (await fitScale(app)));

    await editor({ width: 400, height: 300 });
    assert.equal(await app.driver.execute("return document.querySelector('#toolbar-container .swatch.active').dataset.color"), "#3b82f6");
    assert.equal(await app.driver.execute("return document.querySelector('#toolbar-container .stroke-select').value"), "8");
    // The marker keeps its own yellow.
    await keys(app, "h");
    assert.equal(await app.driver.execute("return document.querySelector('#toolbar-container .swatch.active').dataset.color"), "#ffeb3b");
    // Put the shared choices back for the files that run after this one.
    await keys(app, "r");
    await clickElement(app, '#toolbar-container .swatch[data-color="#ff0000"]');
    await app.driver.execute("const w = document.querySelector('#toolbar-container .stroke-select'); w.value = '2'; w.dispatchEvent(new Event('change')); return true;");
  });
});
