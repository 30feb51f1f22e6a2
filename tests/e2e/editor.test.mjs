// The annotation editor in real program windows: loading a capture, drawing with the pointer,
// the keyboard, editing text in place, exports at the capture's own size, the multi-image canvas.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop, sleep } from "./harness/desktop.mjs";
import {
  KEY,
  PAINT_CAPTURE,
  PNG_URL,
  click,
  clickElement,
  currentDocument,
  drag,
  drawWith,
  fitScale,
  keys,
  launchAtToolbar,
  openEditor,
  openMultiEditor,
  pickTool,
  shapes,
  typeText,
} from "./editor_support.mjs";

let desktop;
let app;
before(async () => {
  desktop = await new Desktop().start();
  app = await launchAtToolbar(desktop);
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

const close = (actual, expected, tolerance, what) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);

/** The current tool's name, without the letter that picks it. */
const activeTool = () => app.driver.execute("return document.querySelector('#toolbar-container .toolbar-btn.active')?.title.replace(/ \\([A-Z]\\)$/, '') ?? null");
const toolbarTitles = () => app.driver.execute("return Array.from(document.querySelectorAll('#toolbar-container button')).map((b) => b.title)");
const selectedIds = () => app.driver.execute("return Konva.stages[0].findOne('Transformer').nodes().map((n) => n.id())");
const textField = () =>
  app.driver.execute(`const f = document.querySelector("textarea.text-edit-field");
    return f && { value: f.value, focused: document.activeElement === f, start: f.selectionStart, end: f.selectionEnd };`);

/** Pixel colours of a PNG data URL at the given points, decoded in the page. */
function pixels(dataUrlScript, points) {
  return app.driver.execute(
    `${PNG_URL}
     const url = ${dataUrlScript};
     const img = new Image(); img.src = url; await img.decode();
     const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
     const ctx = c.getContext("2d"); ctx.drawImage(img, 0, 0);
     return { width: c.width, height: c.height, at: arguments[0].map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data)) };`,
    [points],
  );
}

describe("opening the editor", () => {
  it("shows the pending capture with both annotations of its record drawn", async () => {
    const stored = [
      { id: "ann_1_0", type: "rect", props: { x: 100, y: 100, width: 100, height: 50, stroke: "#00ff00", strokeWidth: 2 }, createdAt: "2026-01-05T10:00:00.000Z" },
      { id: "ann_1_1", type: "arrow", props: { x: 250, y: 200, points: [0, 0, 80, -40], stroke: "#0000ff", strokeWidth: 3 }, createdAt: "2026-01-05T10:00:01.000Z" },
    ];
    await openEditor(app, { width: 400, height: 300, annotations: stored });
    assert.equal(await app.driver.title(), "Quorvix — Annotate");
    const s = await fitScale(app);
    const drawn = await shapes(app);
    assert.deepEqual(
      drawn.map((d) => [d.kind, d.id]),
      [
        ["Rect", "ann_1_0"],
        ["Arrow", "ann_1_1"],
      ],
    );
    close(drawn[0].x, 100 * s, 1e-9, "rect x");
    close(drawn[0].width, 100 * s, 1e-9, "rect width");
    close(drawn[0].strokeWidth, 2 * s, 1e-9, "a stroke of 2 pixels on screen");
    assert.deepEqual(
      drawn[1].points.map((p) => Math.round((p / s) * 1000) / 1000),
      [0, 0, 80, -40],
    );
    assert.deepEqual(await currentDocument(app), stored);

    // Exported at the capture's own size, with the outline 2 capture pixels wide (x 99 and 100).
    const exported = await pixels("await pngUrl((await window.quorvixEditor.exportComposite()).png)", [
      [98, 125],
      [99, 125],
      [100, 125],
      [101, 125],
    ]);
    assert.deepEqual([exported.width, exported.height], [400, 300]);
    const green = exported.at.map(([r, g, b]) => g > 200 && r < 60 && b < 60);
    assert.deepEqual(green, [false, true, true, false]);
  });

  it("stays empty after about a second when no capture is pending, and leaves the next window its capture", async () => {
    const empty = await openEditor(app, { width: 10, height: 10, annotations: [], pending: false });
    await sleep(1500);
    const emptyState = () =>
      app.driver.execute(
        "return { scene: window.quorvixEditor.scene, bar: document.getElementById('toolbar-container').children.length, canvases: document.querySelectorAll('canvas').length };",
      );
    assert.deepEqual(await emptyState(), { scene: null, bar: 0, canvases: 0 });

    // The next capture is announced to every editor; the empty one must not take it.
    await openEditor(app, { width: 64, height: 48, annotations: [] });
    await app.driver.switchTo(empty.handle);
    assert.deepEqual(await emptyState(), { scene: null, bar: 0, canvases: 0 });
    // The window closes under its own request, which then fails (its web process may end before the
    // driver hears back); that is fine.
    await app.driver
      .execute("return fetch(location.origin + '/shell/window_close', { method: 'POST', body: JSON.stringify({ label: arguments[0] }) }).then((r) => r.status, () => 'closed')", [
        empty.label,
      ])
      .catch(() => "closed");
  });
});

describe("drawing with the pointer", () => {
  it("makes an arrow, a rectangle and texts; a drag under 12 points makes nothing", async () => {
    // Large enough to fill most of the editor area: a smaller capture is shown at its own size.
    await openEditor(app, { width: 800, height: 600 });
    const s = await fitScale(app);

    await drawWith(app, "Arrow", { x: 50, y: 50 }, { x: 150, y: 100 });
    assert.equal(await activeTool(), "Select", "the tool returns to select after an arrow");
    await drawWith(app, "Rectangle", { x: 200, y: 60 }, { x: 230, y: 62 });
    assert.equal(await activeTool(), "Select");
    await drawWith(app, "Rectangle", { x: 300, y: 300 }, { x: 311, y: 311 });
    assert.equal(await activeTool(), "Rectangle", "nothing was made, so the tool stays");
    await pickTool(app, "Text");
    await click(app, { x: 100, y: 200 });
    await click(app, { x: 300, y: 400 });
    assert.equal(await activeTool(), "Text", "the text tool stays for the next text");

    const doc = await currentDocument(app);
    assert.deepEqual(
      doc.map((r) => r.type),
      ["arrow", "rect", "text", "text"],
    );
    for (const r of doc) {
      assert.match(r.id, /^ann_\d+_\d+$/);
      assert.match(r.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
    const [arrow, rect, text] = doc;
    const tolerance = 1 / s; // one screen pixel of rounding in the pointer position
    assert.deepEqual(Object.keys(arrow.props), ["x", "y", "points", "stroke", "strokeWidth"]);
    close(arrow.props.points[2], 100 / s, tolerance, "arrow dx");
    close(arrow.props.points[3], 50 / s, tolerance, "arrow dy");
    assert.equal(arrow.props.stroke, "#ff0000");
    assert.equal(arrow.props.strokeWidth, 2);
    close(rect.props.width, 30 / s, tolerance, "rect width");
    close(rect.props.height, 2 / s, tolerance, "rect height");
    assert.deepEqual({ ...text.props, x: 0, y: 0 }, { x: 0, y: 0, text: "Type here", fill: "#ff0000", fontSize: 20 });
    close(text.props.x, 100 / s, tolerance, "text x");
  });

  it("draws over a shape with a drawing tool instead of dragging it", async () => {
    await openEditor(app, { width: 400, height: 300 });
    await drawWith(app, "Rectangle", { x: 100, y: 100 }, { x: 300, y: 250 });
    // Starts on the rectangle's outline.
    await drawWith(app, "Arrow", { x: 100, y: 150 }, { x: 250, y: 180 });
    const drawn = await shapes(app);
    assert.deepEqual(
      drawn.map((d) => d.kind),
      ["Rect", "Arrow"],
    );
    close(drawn[0].x, 100, 1, "the rectangle did not move");
  });
});

describe("keyboard and selection", () => {
  it("undoes and redoes from the keyboard, keeps a selection whose record survives, deletes it", async () => {
    await openEditor(app, { width: 800, height: 600 });
    await drawWith(app, "Rectangle", { x: 100, y: 100 }, { x: 300, y: 200 });
    await drawWith(app, "Arrow", { x: 400, y: 300 }, { x: 500, y: 400 });
    const ids = (await currentDocument(app)).map((r) => r.id);

    await keys(app, KEY.control, "z");
    assert.deepEqual(
      (await shapes(app)).map((d) => d.id),
      [ids[0]],
    );
    await keys(app, KEY.control, KEY.shift, "z");
    assert.deepEqual(
      (await shapes(app)).map((d) => d.id),
      ids,
    );
    await keys(app, KEY.control, "z");
    await keys(app, KEY.control, "z");
    await keys(app, KEY.control, "z");
    assert.deepEqual(await shapes(app), [], "undo at the first snapshot stays there");
    await keys(app, KEY.control, KEY.shift, "z");
    await keys(app, KEY.control, KEY.shift, "z");
    await keys(app, KEY.control, KEY.shift, "z");
    assert.deepEqual(
      (await shapes(app)).map((d) => d.id),
      ids,
    );

    // Click the rectangle's top edge with the select tool.
    await click(app, { x: 200, y: 100 });
    assert.deepEqual(await selectedIds(), [ids[0]]);
    assert.ok((await toolbarTitles()).includes("Delete (Del)"));
    await currentDocument(app);
    assert.deepEqual(await selectedIds(), [ids[0]], "an export keeps the selection");
    await keys(app, KEY.control, "z");
    assert.deepEqual(await selectedIds(), [ids[0]], "the rectangle is still there, and still selected");
    await keys(app, KEY.control, KEY.shift, "z");
    await keys(app, KEY.delete);
    assert.deepEqual(
      (await currentDocument(app)).map((r) => r.id),
      [ids[1]],
    );
    assert.ok(!(await toolbarTitles()).includes("Delete (Del)"));
    await keys(app, KEY.control, "z");
    await click(app, { x: 200, y: 100 });
    await keys(app, KEY.control, "z");
    await keys(app, KEY.control, "z");
    assert.deepEqual(await selectedIds(), [], "a selection whose record is gone is dropped");
    assert.ok(!(await toolbarTitles()).includes("Delete (Del)"));
  });

  it("moves a shape with the select tool and stores only its new position", async () => {
    await openEditor(app, { width: 400, height: 300 });
    const s = await fitScale(app);
    await drawWith(app, "Rectangle", { x: 100, y: 100 }, { x: 300, y: 104 });
    const [before] = await currentDocument(app);
    await drag(app, { x: 200, y: 100 }, { x: 250, y: 160 }, 8);
    const [after] = await currentDocument(app);
    close(after.props.x - before.props.x, 50 / s, 1 / s, "moved right");
    close(after.props.y - before.props.y, 60 / s, 1 / s, "moved down");
    assert.equal(after.props.height, before.props.height, "a thin rectangle stays thin when moved");
    assert.equal(after.props.rotation, 0);
  });
});

describe("resizing with the handles", () => {
  /**
   * Draws one shape with `tool`, selects it at `selectAt`, pulls its right-hand side handle `by`
   * points further right, and answers the record before and after with the shape on screen.
   */
  async function pullRightSide(tool, from, to, selectAt, by) {
    await openEditor(app, { width: 400, height: 300 });
    await drawWith(app, tool, from, to);
    const [before] = await currentDocument(app);
    await click(app, selectAt);
    const side = await app.driver.execute(
      "const r = Konva.stages[0].findOne('Transformer').findOne('.middle-right').getClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
    );
    await drag(app, side, { x: side.x + by, y: side.y }, 8);
    const [after] = await currentDocument(app);
    const scale = await app.driver.execute("const n = Konva.stages[0].findOne('#' + arguments[0]); return [n.scaleX(), n.scaleY()];", [after.id]);
    assert.deepEqual(scale, [1, 1], "the resize ends in the shape's own size, not a scale");
    return { before, after, shape: (await shapes(app))[0], s: await fitScale(app) };
  }

  it("a rectangle pulled to twice its width by the side handle stores and keeps twice the width", async () => {
    const { before, after, shape, s } = await pullRightSide("Rectangle", { x: 100, y: 100 }, { x: 200, y: 160 }, { x: 150, y: 100 }, 100);
    close(after.props.width, 2 * before.props.width, 2 / s, "stored width");
    close(after.props.height, before.props.height, 1e-6, "stored height");
    close(shape.width, after.props.width * s, 1e-6, "the width on screen is the stored width");
  });

  it("an arrow's points follow a resize", async () => {
    const { before, after, shape, s } = await pullRightSide("Arrow", { x: 100, y: 250 }, { x: 300, y: 250 }, { x: 200, y: 250 }, 200);
    assert.ok(after.props.points[2] > 1.8 * before.props.points[2], `the arrow grew: ${after.props.points[2]}`);
    close(shape.points[2], after.props.points[2] * s, 1e-6, "the arrow on screen is the stored arrow");
  });
});

describe("editing a text in place", () => {
  async function editAt(p) {
    // On a busy machine the two clicks may arrive too far apart to count as a double click: try again.
    for (let attempt = 1; ; attempt++) {
      await click(app, p, 2);
      try {
        await app.desktop.waitFor(async () => (await textField())?.focused === true, "the text field", 6000);
        return;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  }

  it("commits on Enter, breaks lines on Shift+Enter, discards on Escape, stores Type here when emptied", async () => {
    await openEditor(app, { width: 400, height: 300 });
    await pickTool(app, "Text");
    await click(app, { x: 100, y: 100 });
    const textAt = { x: 110, y: 110 };

    await editAt(textAt);
    assert.deepEqual(await textField(), { value: "Type here", focused: true, start: 0, end: 9 });
    await typeText(app, "Hello");
    await keys(app, KEY.shift, KEY.enter);
    await typeText(app, "World");
    await keys(app, KEY.enter);
    assert.equal(await textField(), null);
    assert.equal((await currentDocument(app))[0].props.text, "Hello\nWorld");
    assert.equal((await shapes(app))[0].visible, true);

    await editAt(textAt);
    await typeText(app, "zzz");
    await keys(app, KEY.escape);
    assert.equal(await textField(), null);
    assert.equal((await shapes(app))[0].text, "Hello\nWorld");
    // Escape pushed nothing: one undo goes back past the committed edit.
    await keys(app, KEY.control, "z");
    assert.equal((await currentDocument(app))[0].props.text, "Type here");
    await keys(app, KEY.control, KEY.shift, "z");

    await editAt(textAt);
    await keys(app, KEY.backspace);
    await keys(app, KEY.enter);
    assert.equal((await currentDocument(app))[0].props.text, "Type here");
  });

  it("Backspace in the field edits the text and leaves the selected annotation alone", async () => {
    await openEditor(app, { width: 400, height: 300 });
    await pickTool(app, "Text");
    await click(app, { x: 100, y: 100 });
    await pickTool(app, "Select");
    await click(app, { x: 110, y: 110 });
    assert.equal((await selectedIds()).length, 1);
    await editAt({ x: 110, y: 110 });
    await keys(app, KEY.end);
    await keys(app, KEY.backspace);
    await keys(app, KEY.backspace);
    assert.equal((await textField()).value, "Type he");
    await keys(app, KEY.enter);
    const doc = await currentDocument(app);
    assert.equal(doc.length, 1);
    assert.equal(doc[0].props.text, "Type he");
  });
});

describe("exports", () => {
  // The captures are noise, every pixel its own colour, put into the canvas as they are: painted
  // again in the editor's process they come out the same bytes whichever way that process draws
  // (a gradient need not: drawn with and without the OpenGL compositor it differs by one step in a
  // few per cent of the pixels), and any pixel blended with its neighbours or shifted shows.
  for (const [width, height] of [
    [2880, 1800],
    [400, 300],
    [1366, 768],
    [1921, 1081],
    [17, 3000],
  ]) {
    it(`a ${width} × ${height} capture exports at ${width} × ${height}, the bare capture pixel for pixel, and so does its composite`, async () => {
      await openEditor(app, { width, height, seed: 3, noise: true });
      const result = await app.driver.execute(
        `${PAINT_CAPTURE}${PNG_URL}
         const [w, h] = arguments;
         const editor = window.quorvixEditor;
         const decode = async (png) => { const img = new Image(); img.src = await pngUrl(png); await img.decode(); return img; };
         const composite = await decode((await editor.exportComposite()).png);
         const background = await decode(await editor.scene.exportBackground());
         const original = await decode(await paintCapture(w, h, 3, true));
         const data = (img) => { const c = document.createElement("canvas"); c.width = w; c.height = h; const x = c.getContext("2d"); x.drawImage(img, 0, 0); return x.getImageData(0, 0, w, h).data; };
         const differing = (img) => { const a = data(img), b = data(original); let n = 0; for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++; return n; };
         return { composite: [composite.naturalWidth, composite.naturalHeight], background: [background.naturalWidth, background.naturalHeight], differing: [differing(background), differing(composite)] };`,
        [width, height],
      );
      assert.deepEqual(result, { composite: [width, height], background: [width, height], differing: [0, 0] });
    });
  }
});

describe("what an export leaves", () => {
  it("gives back every canvas it drew on, and the page holds no address of the capture once it is shown", async () => {
    const annotations = [
      { id: "ann_1_0", type: "rect", props: { x: 100, y: 100, width: 300, height: 200, stroke: "#00ff00", strokeWidth: 4 }, createdAt: "2026-01-05T10:00:00.000Z" },
      { id: "ann_1_1", type: "text", props: { x: 500, y: 400, text: "Note", fill: "#ffffff", fontSize: 40 }, createdAt: "2026-01-05T10:00:01.000Z" },
    ];
    await openEditor(app, { width: 2880, height: 1800, annotations, noise: true });
    const left = await app.driver.execute(`const editor = window.quorvixEditor;
      await editor.scene.ready;
      const made = [];
      const create = document.createElement;
      document.createElement = function (name, options) {
        const element = create.call(this, name, options);
        if (String(name).toLowerCase() === "canvas") made.push(element);
        return element;
      };
      let exported;
      try {
        exported = await editor.exportComposite();
        await editor.scene.exportBackground();
      } finally {
        document.createElement = create;
      }
      return { bytes: exported.png.length > 0, made: made.length, holding: made.filter((c) => c.width * c.height > 0).length, held: window.quorvixEditorHeld() };`);
    assert.equal(left.bytes, true);
    assert.ok(left.made >= 2, `the exports drew on canvases of their own (${left.made})`);
    assert.equal(left.holding, 0, "no canvas of the exports keeps its pixels");
    assert.equal(left.held.objectUrls, 0, "the capture's address went once it was decoded");
    await app.desktop.waitFor(
      async () => (await app.driver.execute("return window.quorvixEditorHeld().fullPictures")) === 0,
      "the picture decoded at the capture's size for the exports to be let go of",
      10000,
    );
  });
});

describe("the capture on the screen", () => {
  it("is drawn from a copy at the fit as the whole capture drawn there, from the full picture when zoomed in, which goes again after", async () => {
    const [width, height, seed] = [2880, 1800, 4];
    await openEditor(app, { width, height, seed, noise: true });
    // The stage's picture against the original drawn at the scale shown, over `box` of the background layer's pixels.
    const screenAgainstOriginal = (box) =>
      app.driver.execute(
        `${PAINT_CAPTURE}
         const [w, h, seed, box] = arguments;
         const layer = Konva.stages[0].children[0].getCanvas()._canvas;
         const scale = window.quorvixEditor.scene.shownCapture().scale * devicePixelRatio;
         const img = new Image(); img.src = URL.createObjectURL(new Blob([await paintCapture(w, h, seed, true)], { type: "image/png" })); await img.decode();
         const reference = document.createElement("canvas"); reference.width = layer.width; reference.height = layer.height;
         reference.getContext("2d").drawImage(img, 0, 0, w * scale, h * scale);
         const read = (c) => c.getContext("2d").getImageData(box.x, box.y, box.width, box.height).data;
         const [a, b] = [read(layer), read(reference)];
         let differing = 0;
         for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) differing++;
         return { differing, held: window.quorvixEditorHeld().fullPictures };`,
        [width, height, seed, box],
      );
    const fullPictures = () => app.driver.execute("return window.quorvixEditorHeld().fullPictures");
    const letGo = () => app.desktop.waitFor(async () => (await fullPictures()) === 0, "the full picture to be let go of", 10000);
    const whole = await app.driver.execute("const c = Konva.stages[0].children[0].getCanvas()._canvas; return { x: 0, y: 0, width: c.width, height: c.height };");

    await letGo();
    assert.deepEqual(await screenAgainstOriginal(whole), { differing: 0, held: 0 });

    await app.driver.execute("await window.quorvixEditor.exportComposite(); return true");
    await letGo();

    await keys(app, KEY.control, "=");
    await app.desktop.waitFor(async () => (await fullPictures()) === 1, "the full picture for the zoom", 10000);
    await app.driver.execute("await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true");
    assert.deepEqual(await screenAgainstOriginal({ x: 0, y: 0, width: 400, height: 300 }), { differing: 0, held: 1 });

    await keys(app, KEY.control, "0");
    await letGo();
    assert.deepEqual(await screenAgainstOriginal(whole), { differing: 0, held: 0 });
  });
});

describe("the multi-image canvas", () => {
  it("lays out four images, moves one, deletes one and reports the layout", async () => {
    await openMultiEditor(app, [
      [1600, 1000],
      [800, 1200],
      [1920, 1080],
      [300, 200],
    ]);
    const groups = () =>
      app.driver.execute(
        "return Konva.stages[0].children[1].children.map((g) => ({ name: g.name(), x: g.x(), y: g.y(), w: g.findOne('Image').width(), h: g.findOne('Image').height(), caption: g.findOne('Text').text() }))",
      );
    const stageWidth = await app.driver.execute("return Konva.stages[0].width()");
    const cell = (stageWidth - 60) / 2;
    const placed = await groups();
    assert.deepEqual(
      placed.map((g) => g.name),
      ["image-group-0", "image-group-1", "image-group-2", "image-group-3"],
    );
    assert.deepEqual(
      placed.map((g) => g.caption),
      ["Image 1", "Image 2", "Image 3", "Image 4"],
    );
    assert.deepEqual(
      placed.map((g) => g.y),
      [20, 20, 380, 380],
    );
    placed.forEach((g, i) => close(g.x, 20 + (i % 2) * (cell + 20) + (cell - g.w) / 2, 1e-9, `image ${i + 1} centred in its column`));
    // Never enlarged, and at most 300 points tall.
    assert.ok(placed.every((g) => g.h <= 300));
    assert.deepEqual([placed[3].w, placed[3].h], [300, 200]);

    // Move image 2 with the select tool.
    const second = placed[1];
    await drag(app, { x: second.x + 50, y: 100 }, { x: second.x + 150, y: 150 }, 6);
    const moved = (await groups())[1];
    close(moved.x - second.x, 100, 1, "moved right");
    close(moved.y - second.y, 50, 1, "moved down");

    // Select image 3 and delete it from the keyboard.
    await click(app, { x: placed[2].x + 40, y: placed[2].y + 40 });
    assert.deepEqual(await app.driver.execute("return Konva.stages[0].findOne('Transformer').nodes().map((n) => n.name())"), ["image-group-2"]);
    await keys(app, KEY.delete);
    assert.deepEqual(
      (await groups()).map((g) => g.name),
      ["image-group-0", "image-group-1", "image-group-3"],
    );

    // An arrow across image 1: the press on the image draws instead of dragging it.
    await clickElement(app, '#toolbar-container [data-tool="arrow"]');
    await drag(app, { x: 60, y: 60 }, { x: 200, y: 120 });
    assert.equal(await app.driver.execute("return document.querySelector('#toolbar-container .active').dataset.tool"), "select");

    const layout = JSON.parse(await app.driver.execute("return JSON.stringify(window.quorvixEditor.canvas.getCanvasLayout())"));
    assert.equal(layout.imagePositions.length, 4);
    assert.deepEqual(layout.imagePositions[2], { x: 0, y: 0, w: 200, h: 150 });
    const first = placed[0];
    assert.deepEqual(layout.imagePositions[0], { x: Math.round(first.x), y: 20, w: Math.round(first.w), h: Math.round(first.h) });
    assert.equal(layout.canvasAnnotations.length, 1);
    const [arrow] = layout.canvasAnnotations;
    assert.match(arrow.id, /^ann-\d+-[0-9a-z]{4}$/);
    assert.deepEqual(Object.keys(arrow.props), ["x", "y", "points", "stroke", "fill", "strokeWidth"]);
    assert.equal(arrow.props.stroke, "#ef4444");

    // Dragging an image past the right edge grows the stage to keep 40 points beyond it.
    const fourth = (await groups())[2];
    await drag(app, { x: fourth.x + 20, y: fourth.y + 20 }, { x: fourth.x + 320, y: fourth.y + 20 }, 6);
    const grown = await app.driver.execute(
      "const g = Konva.stages[0].findOne('.image-group-3'); return { right: g.x() + g.findOne('Image').width(), stage: Konva.stages[0].width() }",
    );
    close(grown.stage, Math.max(stageWidth, grown.right + 40), 1e-9, "stage width");
  });
});

describe("drawing performance", () => {
  it("redraws only the annotation layer, at most once a frame, while drawing and dragging", async (t) => {
    await openEditor(app, { width: 2880, height: 1800 });
    // The first input may bring the window forward, and a page becoming visible redraws every
    // layer once; counting starts after it.
    await pickTool(app, "Arrow");
    await app.driver.execute(`
      const stage = Konva.stages[0];
      window.__draws = stage.children.map(() => 0);
      stage.children.forEach((layer, i) => {
        const ctx = layer.getCanvas()._canvas.getContext("2d");
        const clear = ctx.clearRect.bind(ctx);
        ctx.clearRect = (...args) => { window.__draws[i]++; return clear(...args); };
      });
      window.__frames = 0;
      const tick = () => { window.__frames++; window.__ticking = requestAnimationFrame(tick); };
      tick();`);
    await drag(app, { x: 100, y: 100 }, { x: 600, y: 400 }, 40);
    await drag(app, { x: 350, y: 250 }, { x: 500, y: 300 }, 40);
    const counts = await app.driver.execute("cancelAnimationFrame(window.__ticking); return { draws: window.__draws, frames: window.__frames };");
    t.diagnostic(`80 pointer moves: ${counts.draws[1]} annotation redraws in ${counts.frames} frames`);
    assert.equal(counts.draws[0], 0, "the capture layer is never redrawn");
    assert.ok(counts.draws[1] > 0, "the annotation layer follows the pointer");
    assert.ok(counts.draws[1] <= counts.frames + 1, `annotation redraws ${counts.draws[1]} exceed the ${counts.frames} frames`);
  });
});
