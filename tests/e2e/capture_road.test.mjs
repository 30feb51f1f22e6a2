// The road of one capture, for real: hotkeys pressed as X input, the overlay dragged with the
// pointer, and the editor showing exactly the pixels that were on the screen, recorded in the
// history. The screen holds a backdrop whose every pixel is known, and a compositor draws it, as on
// most desktops: what a capture reads is the compositor's last painted frame, so a window hidden a
// moment before is still in the picture until the compositor has painted over it.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App } from "./harness/app.mjs";
import {
  PATTERN,
  atToolbar,
  call,
  compareWithPattern,
  grabScreen,
  handleOf,
  hideOverlayAndTakeScreen,
  openBackdrop,
  pageFocused,
  pressAndMove,
  release,
  trigger,
} from "./capture_support.mjs";

let desktop;
let app;
before(async () => {
  desktop = await new Desktop({ keyring: false, compositor: true }).start();
  app = await App.launch(desktop);
  await atToolbar(app);
  await openBackdrop(app, desktop, "pattern");
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

const toolbarShown = () => desktop.visibleWindows("Quorvix").length === 1;

async function windowLabels() {
  await atToolbar(app);
  return call(app, "/shell/window_list");
}

// Editors left open would cover the backdrop the next capture is compared with.
afterEach(async () => {
  for (const label of await windowLabels()) {
    if (label.startsWith("editor-") || label.startsWith("multi-editor-")) await call(app, "/shell/window_close", { label });
  }
  await desktop.waitFor(toolbarShown, "the toolbar after the capture");
});

/** Waits for the editor window `label` and answers its record with the shown image's size. */
async function editorShowing(label) {
  await desktop.waitFor(async () => (await windowLabels()).includes(label), `the window ${label}`, 15000);
  await desktop.waitFor(
    async () => {
      for (const handle of await app.driver.handles()) {
        await app.driver.switchTo(handle);
        if (!(await app.driver.currentUrl()).includes("/index.html")) continue;
        // Earlier editors are closed after each test: the one editor page is the new one.
        return app.driver.execute("return window.quorvixEditor?.scene?.shownCapture?.()?.width > 0");
      }
      return false;
    },
    "the capture shown in the editor",
    15000,
  );
  assert.equal(await app.driver.title(), "Quorvix — Annotate");
  return app.driver.execute(`const image = window.quorvixEditor.scene.shownCapture();
    return { captureId: window.quorvixEditor.captureId, record: window.quorvixEditor.record, shown: { width: image.width, height: image.height } };`);
}

/** The times of the controller's steps in the last capture, from the toolbar page's marks. */
async function lastCaptureMarks() {
  await atToolbar(app);
  return app.driver.execute(`const last = {};
    for (const m of performance.getEntriesByType("mark")) if (m.name.startsWith("capture-")) last[m.name] = m.startTime;
    return last;`);
}

async function assertRecorded(editor, size, origin) {
  assert.equal(editor.captureId, editor.record.id);
  assert.deepEqual([editor.record.width, editor.record.height], [size.width, size.height]);
  assert.deepEqual(editor.shown, size);
  assert.ok(existsSync(editor.record.filepath), "the capture's PNG file exists");
  assert.match(editor.record.filepath, /quorvix-[0-9a-f-]{36}\.png$/);
  const compared = await compareWithPattern(app, editor.record.filepath, origin);
  assert.deepEqual([compared.width, compared.height], [size.width, size.height]);
  assert.equal(compared.differing, 0, `pixels differ from the screen, first ${JSON.stringify(compared.first)}`);
  await atToolbar(app);
  const history = await call(app, "/ipc/get_recent_captures", { limit: 50 });
  assert.ok(
    history.some((record) => record.id === editor.record.id),
    "the history holds the record",
  );
}

async function overlayReady() {
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay");
  await app.waitForPageReady();
  await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide");
  await pageFocused(app, desktop);
}

let editors = 0;

describe("one capture, from the key to the editor", () => {
  it("Ctrl+Shift+S, a drag over the screen, and the editor shows exactly that region, kept in the history", async () => {
    await desktop.waitFor(toolbarShown, "the toolbar");
    desktop.run("xdotool", ["key", "ctrl+shift+s"]);
    await overlayReady();
    pressAndMove(desktop, { x: 640, y: 360 }, { x: 1041, y: 661 });
    release(desktop);
    const editor = await editorShowing(`editor-${++editors}`);
    await assertRecorded(editor, { width: 401, height: 301 }, { x: 640, y: 360 });
    assert.equal(toolbarShown(), true, "the toolbar is back");
  });

  // The toolbar lies over the patterned backdrop: a capture taken before the compositor has painted
  // over the hidden toolbar shows it. Three in a row, since a late frame shows only now and then.
  it("Ctrl+Shift+F takes the whole screen once the toolbar is off it, three times in a row", async () => {
    const times = [];
    for (let i = 0; i < 3; i++) {
      if (i > 0) {
        await call(app, "/shell/window_close", { label: `editor-${editors}` });
        await desktop.waitFor(toolbarShown, "the toolbar after the capture");
      }
      desktop.run("xdotool", ["key", "ctrl+shift+f"]);
      const editor = await editorShowing(`editor-${++editors}`);
      await assertRecorded(editor, { width: desktop.width, height: desktop.height }, { x: 0, y: 0 });
      const marks = await lastCaptureMarks();
      times.push({
        hiding: Math.round(marks["capture-command-started"] - marks["capture-toolbar-hiding"]),
        announced: Math.round(marks["capture-ready-sent"] - marks["capture-editor-created"]),
      });
      // All pages share one web process: while it loads the new editor, the toolbar's timer waits its
      // turn, so only the lower bound is the controller's.
      assert.ok(times[i].announced >= 300, `capture-ready ${times[i].announced} ms after the window`);
    }
    console.log(`full screen: ms from hiding the toolbar to the command, and from the editor window to capture-ready: ${JSON.stringify(times)}`);
  });

  it("Ctrl+Shift+W takes the frontmost window of another program, frame and all", async () => {
    // The test client shows a piece of the pattern: screen pixels (1000, 500) to (1400, 800).
    await atToolbar(app);
    const source = { x: 1000, y: 500, width: 400, height: 300 };
    const file = join(mkdtempSync(join(desktop.root, "client-")), "client.png");
    await app.driver.execute(
      `const [source, file] = arguments;
       const pattern = ${PATTERN};
       const canvas = new OffscreenCanvas(source.width, source.height);
       const image = new ImageData(source.width, source.height);
       for (let y = 0; y < source.height; y++) for (let x = 0; x < source.width; x++) {
         const [r, g, b] = pattern(source.x + x, source.y + y); const i = (y * source.width + x) * 4;
         image.data[i] = r; image.data[i + 1] = g; image.data[i + 2] = b; image.data[i + 3] = 255;
       }
       canvas.getContext("2d").putImageData(image, 0, 0);
       const bytes = Array.from(new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer()));
       const response = await fetch(location.origin + "/ipc/save_capture_to_file", { method: "POST", body: JSON.stringify({ pngBytes: bytes, path: file }) });
       if (response.status !== 200) throw new Error(await response.text());`,
      [source, file],
    );
    let toolbarPlace = null;
    const client = spawn("display", ["-title", "Test Client", "-geometry", "+300+200", file], { env: desktop.env, stdio: "ignore" });
    try {
      await desktop.waitFor(() => desktop.visibleWindows("Test Client").length === 1, "the test client");
      const [id] = desktop.visibleWindows("Test Client");
      desktop.run("xdotool", ["windowactivate", "--sync", id]);
      await sleep(300);
      const inner = desktop.geometry(id);
      const [left, right, top, bottom] = (desktop.xprop(["-id", id, "_NET_FRAME_EXTENTS"]).match(/\d+/g) ?? [0, 0, 0, 0]).map(Number);
      // The toolbar, always on top, over the client: the capture must be taken once it has left.
      await atToolbar(app);
      toolbarPlace = desktop.geometry(desktop.visibleWindows("Quorvix")[0]);
      await call(app, "/shell/window_set_position", { x: inner.x + 40, y: inner.y + 40 });
      await desktop.waitFor(() => desktop.geometry(desktop.visibleWindows("Quorvix")[0]).x === inner.x + 40, "the toolbar over the client");
      desktop.run("xdotool", ["key", "ctrl+shift+w"]);
      const editor = await editorShowing(`editor-${++editors}`);
      const size = { width: inner.width + left + right, height: inner.height + top + bottom };
      assert.deepEqual(editor.shown, size);
      assert.deepEqual([inner.width, inner.height], [source.width, source.height]);
      const compared = await compareWithPattern(
        app,
        editor.record.filepath,
        { x: source.x - left, y: source.y - top },
        { x: left, y: top, ...{ width: source.width, height: source.height } },
      );
      assert.equal(compared.differing, 0, `the client's pixels differ, first ${JSON.stringify(compared.first)}`);
    } finally {
      client.kill("SIGTERM");
      if (toolbarPlace) {
        await desktop.waitFor(toolbarShown, "the toolbar after the capture");
        await atToolbar(app);
        await call(app, "/shell/window_set_position", { x: toolbarPlace.x, y: toolbarPlace.y });
      }
    }
  });

  it("a 3-second delayed capture keeps the toolbar hidden for 3 s, then takes the whole screen", async () => {
    await trigger(app, "delay_3");
    const started = Date.now();
    await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide");
    await sleep(2000);
    assert.equal(toolbarShown(), false, "still hidden after 2 s");
    assert.equal((await windowLabels()).includes(`editor-${editors + 1}`), false, "nothing taken after 2 s");
    const editor = await editorShowing(`editor-${++editors}`);
    assert.ok(Date.now() - started >= 3000);
    await assertRecorded(editor, { width: desktop.width, height: desktop.height }, { x: 0, y: 0 });
    const marks = await lastCaptureMarks();
    const waited = marks["capture-command-started"] - marks["capture-toolbar-hidden"];
    console.log(`delay_3: hidden ${waited.toFixed(0)} ms before the command`);
    assert.ok(waited >= 3000 && waited < 3300, `waited ${waited} ms`);
  });
});

describe("the overlay off the screen", () => {
  // The overlay's dimming is on screen until the moment the capture starts; the shell answers once the
  // window is unmapped and the compositor has painted where it was. A limit of 0 ms (no waiting) is
  // logged beside them: it usually shows the dimmed frame still on screen, which is what this catches.
  it("a region dimmed a frame before the release holds none of the dimming", async () => {
    const results = [];
    for (const withinMs of [1000, 1000, 0]) {
      await trigger(app, "region");
      await overlayReady();
      pressAndMove(desktop, { x: 100, y: 100 }, { x: 900, y: 700 });
      // The selection is drawn once the screen around it shows the dimming.
      await desktop.waitFor(
        async () => (await compareWithPattern(app, grabScreen(desktop), { x: 0, y: 0 }, { x: 40, y: 40, width: 20, height: 20 })).differing === 400,
        "the dimming on the screen",
        15000,
      );
      const outcome = await hideOverlayAndTakeScreen(app, withinMs);
      release(desktop);
      desktop.run("xdotool", ["key", "Escape"]);
      await call(app, "/shell/window_close", { label: "overlay" }).catch(() => {});
      await desktop.waitFor(async () => !(await windowLabels()).includes("overlay"), "the overlay to close");
      results.push({ withinMs, ...outcome });
    }
    console.log(`overlay off the screen: ${JSON.stringify(results)}`);
    for (const result of results.slice(0, 2)) assert.equal(result.differing, 0, `dimming left in the capture: ${JSON.stringify(result)}`);
  });
});

describe("multi mode", () => {
  it("collects three region captures and opens them in capture order in one editor titled with the count", async () => {
    await atToolbar(app);
    await app.driver.execute("window.quorvixCapture.setMode('multi')");
    const sizes = [
      { width: 120, height: 80 },
      { width: 240, height: 100 },
      { width: 60, height: 300 },
    ];
    for (const [i, size] of sizes.entries()) {
      await desktop.waitFor(toolbarShown, "the toolbar between captures");
      desktop.run("xdotool", ["key", "ctrl+shift+s"]);
      await overlayReady();
      const from = { x: 200 + i * 300, y: 200 };
      pressAndMove(desktop, from, { x: from.x + size.width, y: from.y + size.height });
      release(desktop);
      await atToolbar(app);
      await desktop.waitFor(async () => (await app.driver.execute("return window.quorvixCapture.state.collectedCount")) === i + 1, `capture ${i + 1} collected`);
    }
    assert.equal(
      (await windowLabels()).some((label) => label.startsWith("editor-")),
      false,
      "no single editor opened",
    );
    await app.driver.execute("return window.quorvixCapture.openCollected()");
    const label = `multi-editor-${++editors}`;
    assert.ok((await windowLabels()).includes(label), `the window ${label}`);
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — 3 Images").length === 1, "the multi-image editor");
    await app.switchToPage("index.html?mode=multi");
    await desktop.waitFor(async () => (await app.driver.execute("return window.quorvixEditor?.sources.length ?? 0")) === 3, "the three images");
    const shown = await app.driver.execute(`return Promise.all(window.quorvixEditor.sources.map(async (s) => {
      const bitmap = await createImageBitmap(new Blob([s.bytes], { type: "image/png" }));
      return { width: bitmap.width, height: bitmap.height };
    }))`);
    assert.deepEqual(shown, sizes);
    await atToolbar(app);
    assert.deepEqual(await app.driver.execute("return window.quorvixCapture.state"), { mode: "single", collectedCount: 0 });
  });
});

describe("timers of a hidden window", () => {
  it("fire on time while the window is hidden", async () => {
    const measured = {};
    for (const page of ["toolbar.html", "overlay.html"]) {
      if (page === "overlay.html") {
        await trigger(app, "region");
        await overlayReady();
      } else {
        await atToolbar(app);
      }
      measured[page] = await app.driver.execute(`
        const post = (op) => fetch(location.origin + "/shell/" + op, { method: "POST", body: "{}" });
        await post("window_hide");
        await new Promise((r) => setTimeout(r, 500));
        const elapsed = [];
        for (const ms of [200, 300, 200, 300]) {
          const start = performance.now();
          await new Promise((r) => setTimeout(r, ms));
          elapsed.push(Math.round(performance.now() - start));
        }
        const hidden = document.visibilityState;
        await post("window_show");
        await post("window_focus");
        return { elapsed, hidden };`);
      if (page === "overlay.html") {
        await pageFocused(app, desktop, "the overlay to have the focus back");
        desktop.run("xdotool", ["key", "Escape"]);
      }
    }
    console.log(`timers in hidden windows: ${JSON.stringify(measured)}`);
    for (const [page, { elapsed }] of Object.entries(measured)) {
      [200, 300, 200, 300].forEach((ms, i) => assert.ok(elapsed[i] >= ms && elapsed[i] < ms + 100, `${page}: a ${ms} ms timer took ${elapsed[i]} ms`));
    }
  });
});

describe("screen permission", () => {
  it("the core's word that the screen cannot be read brings up the warning, which closes with a key", async () => {
    await atToolbar(app);
    await call(app, "/shell/event_emit", { event: "screen-permission-denied", payload: { reason: "display" } });
    await desktop.waitFor(() => desktop.visibleWindows("Screen Recording Permission Required").length === 1, "the permission dialog");
    const [box] = desktop.visibleWindows("Screen Recording Permission Required");
    desktop.run("xdotool", ["windowactivate", "--sync", box, "key", "Return"]);
    await desktop.waitFor(() => desktop.visibleWindows("Screen Recording Permission Required").length === 0, "the dialog to close");
    assert.equal(toolbarShown(), true);
  });
});
