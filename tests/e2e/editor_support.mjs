// Opening editor windows the way the capture controller does, and driving them with real input.
import { afterEach, before, beforeEach } from "node:test";
import { App } from "./harness/app.mjs";
import { cloudAppForFile, command } from "./harness/cloud_app.mjs";

export const KEY = { control: "\uE009", shift: "\uE008", enter: "\uE007", escape: "\uE00C", backspace: "\uE003", delete: "\uE017", end: "\uE010" };

export async function launchAtToolbar(desktop, env = {}) {
  const app = await App.launch(desktop, { env });
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  return app;
}

// Runs in a page: a deterministic picture of the given size as PNG bytes (a gradient under a grid,
// so a shifted or stretched copy would differ; or, with noise, every pixel its own colour, so a
// pixel replaced by anything derived from its neighbours differs from the original).
export const PAINT_CAPTURE = `
  async function paintCapture(w, h, seed, noise) {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext("2d");
    if (noise) {
      const img = ctx.createImageData(w, h);
      let state = seed * 2654435761 >>> 0;
      for (let i = 0; i < img.data.length; i += 4) {
        state = (state * 1664525 + 1013904223) >>> 0;
        img.data[i] = state >>> 24; img.data[i + 1] = (state >>> 16) & 255; img.data[i + 2] = (state >>> 8) & 255; img.data[i + 3] = 255;
      }
      ctx.putImageData(img, 0, 0);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
      return new Uint8Array(await blob.arrayBuffer());
    }
    const g = ctx.createLinearGradient(0, 0, w, h);
    g.addColorStop(0, seed % 2 ? "#336699" : "#993366");
    g.addColorStop(1, "#ffcc00");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = "#000000";
    for (let x = seed % 7; x < w; x += 37) ctx.fillRect(x, 0, 1, h);
    for (let y = seed % 5; y < h; y += 23) ctx.fillRect(0, y, w, 1);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    return new Uint8Array(await blob.arrayBuffer());
  }`;

const CALL = `
  async function call(path, args) {
    const response = await fetch(location.origin + path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
    const text = await response.text();
    if (response.status !== 200) throw new Error(path + ": " + text);
    return JSON.parse(text);
  }`;

let windowCounter = 0;

/**
 * From the toolbar page: stores a capture of `width` × `height` in the hand-off slot, optionally
 * records it with `annotations`, opens an editor window on it (in a web process of its own, as the
 * program opens editors) and announces it 300 ms later.
 * Leaves the driver on the new editor window once its scene is built.
 */
export async function openEditor(
  app,
  { width, height, annotations = undefined, record = annotations !== undefined, pending = true, seed = 1, uploadedMediaId = null, noise = false },
) {
  await app.switchToPage("toolbar.html");
  const label = `editor-${++windowCounter}`;
  const opened = await app.driver.execute(
    `${PAINT_CAPTURE}${CALL}
     const [w, h, annotationsJson, withRecord, withPending, label, seed, uploadedMediaId, noise] = arguments;
     const bytes = await paintCapture(w, h, seed, noise);
     const data = Array.from(bytes);
     let id = null;
     if (withRecord) id = (await call("/ipc/create_capture_from_bytes", { pngBytes: data, width: w, height: h, annotationsJson })).id;
     if (id && uploadedMediaId) await call("/ipc/update_capture", { id, pngBytes: null, annotationsJson: null, uploadedMediaId });
     if (withPending) await call("/ipc/set_pending_capture", { data });
     const url = id ? "index.html?captureId=" + encodeURIComponent(id) : "index.html";
     await call("/shell/window_create", { label, url, title: "Quorvix — Annotate", width: 900, height: 700, center: true, ownWebProcess: true });
     setTimeout(() => call("/shell/event_emit", { event: "capture-ready", payload: { captureId: id } }), 300);
     return { id, url, label };`,
    [width, height, annotations === undefined ? null : JSON.stringify(annotations), record, pending, label, seed, uploadedMediaId, noise],
  );
  const handle = await switchToNewWindow(app, opened.url);
  if (pending) await waitForScene(app);
  return { ...opened, handle };
}

/** Editor windows the helpers below already handed to a test. */
const claimed = new Set();

/**
 * The window now showing `url` that no earlier helper call took. It may be a window the driver knew
 * before: a spare editor kept ready takes the address it is opened with. Several editors may show
 * the same address, and a new spare (at warm-index.html) may appear meanwhile; neither is taken.
 */
export async function switchToNewWindow(app, url) {
  let fresh = null;
  await app.desktop.waitFor(async () => {
    for (const handle of await app.driver.handles()) {
      if (claimed.has(handle)) continue;
      await app.driver.switchTo(handle);
      if ((await app.driver.currentUrl()) === `quorvix-app://localhost/${url}`) {
        fresh = handle;
        return true;
      }
    }
    return false;
  }, `the new editor window at ${url}`);
  claimed.add(fresh);
  await app.driver.switchTo(fresh);
  await app.waitForPageReady();
  return fresh;
}

export async function waitForScene(app) {
  try {
    await app.desktop.waitFor(
      async () => (await app.driver.execute("const s = window.quorvixEditor?.scene; return s ? s.ready : false")) === true,
      "the editor to show its capture",
    );
  } catch (error) {
    const state = await app.driver.execute(`return { url: location.href, page: !!window.quorvixEditor, scene: !!window.quorvixEditor?.scene,
      asks: performance.getEntriesByName("pending-capture-asked").map((m) => Math.round(m.startTime)), now: Math.round(performance.now()) }`);
    throw new Error(`${error.message}: ${JSON.stringify(state)}`, { cause: error });
  }
}

/** Opens a multi-image editor on captures of the given sizes and waits until every image is placed. */
export async function openMultiEditor(app, sizes) {
  await app.switchToPage("toolbar.html");
  const label = `multi-editor-${++windowCounter}`;
  await app.driver.execute(
    `${PAINT_CAPTURE}${CALL}
     const [sizes, label] = arguments;
     const images = [];
     for (const [i, [w, h]] of sizes.entries()) images.push(Array.from(await paintCapture(w, h, i)));
     await call("/ipc/set_multi_pending", { images });
     await call("/shell/window_create", { label, url: "index.html?mode=multi", title: "Quorvix — " + sizes.length + " Images", width: 1100, height: 800, center: true, ownWebProcess: true });
     setTimeout(() => call("/shell/event_emit", { event: "capture-ready", payload: { multi: true } }), 300);
     return null;`,
    [sizes, label],
  );
  await switchToNewWindow(app, "index.html?mode=multi");
  await app.desktop.waitFor(
    async () => (await app.driver.execute("return window.Konva?.stages[0] ? Konva.stages[0].children[1].children.length : 0")) === sizes.length,
    "the images on the canvas",
  );
  return { label };
}

/** Top-left of the stage in the page's viewport. */
export async function stageOrigin(app) {
  return app.driver.execute("const r = Konva.stages[0].container().getBoundingClientRect(); return { x: r.left, y: r.top };");
}

const mouse = (actions) => ({ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions });
const at = (origin, p) => ({ type: "pointerMove", origin: "viewport", x: Math.round(origin.x + p.x), y: Math.round(origin.y + p.y), duration: 0 });

/** Presses at `from` (stage points), moves through `steps` intermediate points to `to`, releases. */
export async function drag(app, from, to, steps = 5) {
  const origin = await stageOrigin(app);
  const moves = [];
  for (let i = 1; i <= steps; i++) moves.push(at(origin, { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }));
  await app.driver.actions([mouse([at(origin, from), { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }])]);
  await app.driver.releaseActions();
}

export async function click(app, p, count = 1) {
  const origin = await stageOrigin(app);
  const clicks = [];
  for (let i = 0; i < count; i++) clicks.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
  await app.driver.actions([mouse([at(origin, p), ...clicks])]);
  await app.driver.releaseActions();
}

/** Presses keys in order and releases them in reverse: keys(app, KEY.control, "z"). */
export async function keys(app, ...values) {
  const down = values.map((value) => ({ type: "keyDown", value }));
  const up = [...values].reverse().map((value) => ({ type: "keyUp", value }));
  await app.driver.actions([{ type: "key", id: "keyboard", actions: [...down, ...up] }]);
  await app.driver.releaseActions();
}

export async function typeText(app, text) {
  const actions = [];
  for (const ch of text) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await app.driver.actions([{ type: "key", id: "keyboard", actions }]);
  await app.driver.releaseActions();
}

/** Clicks the element matching `selector` at its centre with the mouse. */
export async function clickElement(app, selector) {
  const centre = await app.driver.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };", [
    selector,
  ]);
  await app.driver.actions([mouse([at({ x: 0, y: 0 }, centre), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }])]);
  await app.driver.releaseActions();
}

/** Clicks a tool's button by its name; its title also names the letter that picks it ("Arrow (A)"). */
export function pickTool(app, title) {
  return clickElement(app, `#toolbar-container button[data-tool][title^="${title} ("]`);
}

/** Picks a drawing tool by its button title and drags it from `from` to `to`. */
export async function drawWith(app, title, from, to) {
  await pickTool(app, title);
  await drag(app, from, to);
}

/** The drawn shapes of the annotation layer, in stage points. */
export function shapes(app) {
  return app.driver.execute(`
    const layer = Konva.stages[0].children[Konva.stages[0].children.length - 1];
    return layer.children.filter((n) => n.className !== "Transformer").map((n) => ({
      kind: n.className, id: n.id(), x: n.x(), y: n.y(), visible: n.visible(),
      width: n.width(), height: n.height(), text: n.className === "Text" ? n.text() : null,
      points: n.className === "Arrow" ? n.points() : null, strokeWidth: n.strokeWidth(),
    }));`);
}

/**
 * The current annotation document, read as the page's actions read it. It crosses as JSON text: the
 * driver does not keep the order of an object's keys, and that order is stored.
 */
export async function currentDocument(app) {
  return JSON.parse(await app.driver.execute("return JSON.stringify(window.quorvixEditor.currentDocument());"));
}

// Runs in a page: PNG bytes (an export hands out bytes) as a data URL, which crosses the driver as
// text and which an image element decodes.
export const PNG_URL = `
  function pngUrl(png) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(new Blob([png], { type: "image/png" }));
    });
  }`;

/** The composite an export or copy sends, and the bare capture, as data URLs. */
export const exportedUrl = (app) => app.driver.execute(`${PNG_URL} return pngUrl((await window.quorvixEditor.exportComposite()).png);`);
export const bareUrl = (app) => app.driver.execute(`${PNG_URL} return pngUrl(await window.quorvixEditor.scene.exportBackground());`);

export function fitScale(app) {
  return app.driver.execute("return window.quorvixEditor.scene.shownCapture().scale;");
}

/** The toasts the current page shows, oldest first: [text, "success" | "error"]. */
export function toasts(app) {
  return app.driver.execute(`return Array.from(document.querySelectorAll("#toast-container .quorvix-toast"))
    .map((t) => [t.firstChild.textContent, t.classList.contains("error") ? "error" : "success"])`);
}

/** Waits until the current page shows a toast reading `text`; answers its kind. */
export async function waitForToast(app, text, timeoutMs = 10000) {
  let kind = null;
  let shown = [];
  try {
    await app.desktop.waitFor(
      async () => {
        shown = await toasts(app);
        kind = shown.find(([message]) => message === text)?.[1] ?? null;
        return kind !== null;
      },
      `the toast "${text}"`,
      timeoutMs,
    );
  } catch (error) {
    throw new Error(`${error.message}; shown: ${JSON.stringify(shown)}`, { cause: error });
  }
  return kind;
}

export function clearToasts(app) {
  return app.driver.execute('document.getElementById("toast-container")?.replaceChildren(); return true');
}

/** Closes the window `label` from whichever page the driver is on, and goes back to the toolbar. */
export async function closeEditor(app, label) {
  await app.switchToPage("toolbar.html");
  await app.driver.execute('return fetch(location.origin + "/shell/window_close", { method: "POST", body: JSON.stringify({ label: arguments[0] }) }).then((r) => r.status)', [
    label,
  ]);
}

/** Decodes PNG bytes in the current page: their size and the RGBA colour at each of `points`. */
export function decodePng(app, bytes, points = []) {
  return app.driver.execute(
    `const [base64, points] = arguments;
     const img = new Image(); img.src = "data:image/png;base64," + base64; await img.decode();
     const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
     const ctx = c.getContext("2d"); ctx.drawImage(img, 0, 0);
     return { width: c.width, height: c.height, at: points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data)) };`,
    [Buffer.from(bytes).toString("base64"), points],
  );
}

/**
 * One program at a fake cloud accepting `tokens` for a test file of the editor's actions, with an
 * empty upload queue and a fresh record of requests before each test, and the windows a test opened
 * through `editor`/`canvas` closed after it. `await context.ready()` answers the context with
 * { desktop, cloud, app, home, browser, toolbar, editor(options), canvas(sizes), core(name, args),
 *   click(id), shown(id) }.
 */
export function editorActionsFile({ tokens = [] } = {}) {
  const file = cloudAppForFile({ tokens });
  const opened = [];
  const context = {
    async editor(options) {
      const window = await openEditor(context.app, { width: 400, height: 300, ...options });
      opened.push(window.label);
      return window;
    },
    async canvas(sizes) {
      const window = await openMultiEditor(context.app, sizes);
      opened.push(window.label);
      return window;
    },
    core: (name, args) => command(context.app, name, args),
    click: (id) => clickElement(context.app, `#${id}`),
    shown: (id) => context.app.driver.execute("return !document.getElementById(arguments[0]).hidden", [id]),
    /** The context once the program runs; a file's own `before` awaits it (root hooks run side by side). */
    async ready() {
      Object.assign(context, await file.ready(), { ready: context.ready });
      return context;
    },
  };
  before(() => context.ready());
  beforeEach(async () => {
    await context.app.switchToPage("toolbar.html");
    for (const entry of await context.core("get_pending_uploads")) await context.core("mark_upload_done", { id: entry.id });
    context.cloud.reset();
  });
  afterEach(async () => {
    for (const label of opened.splice(0)) await closeEditor(context.app, label);
  });
  return context;
}
