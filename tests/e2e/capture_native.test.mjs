// The native capture commands of the real program on a private desktop: the in-process grab under the
// commands, crops compared pixel for pixel with ImageMagick's crop of the same screen, the active
// window of a test client with its frame, and the program's own binary started where no grabber tool
// lies beside it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App, binary, buildDir, freePort, makeHome } from "./harness/app.mjs";
import { captureToFile, countDifferingPixels, cropPng, pngHeader as header } from "./capture_support.mjs";

let desktop;
let app;
let work;
before(async () => {
  desktop = await new Desktop({ keyring: false, width: 1280, height: 800 }).start();
  desktop.run(join(buildDir, "tools", "screencapture", "screencapture_paint_root"), ["desktop"], { timeout: 30000 });
  work = mkdtempSync(join(desktop.root, "captures-"));
  app = await App.launch(desktop);
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  // The WebDriver session's own window would change the screen between captures and count as a
  // window of another program.
  for (const id of desktop.visibleWindows("WebDriver")) desktop.run("xdotool", ["windowminimize", "--sync", id]);
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

/** Runs a command from the toolbar page; a PNG answer is written to `name` in the work folder. */
const capture = (command, args = {}, name = null, target = app) => captureToFile(target, work, command, args, name);
const differingPixels = (a, b) => countDifferingPixels(desktop, a, b);
const cropOf = (screen, rect, name) => cropPng(desktop, screen, rect, join(work, name));

describe("full screen and regions", () => {
  let screen;
  before(async () => {
    // Nothing of ours on screen while the pixels are compared.
    await app.driver.execute("return fetch(location.origin + '/shell/window_hide', {method: 'POST', body: '{}'}).then((r) => r.status)");
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 0, "the toolbar to hide");
    // Let the window manager finish unmapping and minimizing before the screen is taken.
    await sleep(500);
    screen = (await capture("capture_fullscreen", {}, "screen.png")).path;
  });

  it("answers the whole screen as our grabber writes it, pixel for pixel what ImageMagick reads", async () => {
    assert.deepEqual(header(readFileSync(screen)), { width: 1280, height: 800, bitDepth: 8, colourType: 2 });
    // The window manager may still be settling (a window hiding or minimizing) between the two
    // grabs: compare again with a fresh pair before calling it a difference.
    let differing = differingPixels(screen, desktop.screenshot(join(work, "reference.png")));
    for (let attempt = 0; differing !== 0 && attempt < 3; attempt++) {
      await sleep(500);
      const again = (await capture("capture_fullscreen", {}, `screen-${attempt}.png`)).path;
      differing = differingPixels(again, desktop.screenshot(join(work, `reference-${attempt}.png`)));
    }
    assert.equal(differing, 0);
  });

  it("cuts regions in device pixels out of the same screen as RGBA, clamped at its edges", async () => {
    const cases = [
      { what: "inside", asked: { x: 100, y: 50, width: 300, height: 200 }, taken: { x: 100, y: 50, width: 300, height: 200 } },
      { what: "past the corner", asked: { x: 1200, y: 700, width: 500, height: 500 }, taken: { x: 1200, y: 700, width: 80, height: 100 } },
      { what: "from the width on", asked: { x: 1280, y: 10, width: 10, height: 30 }, taken: { x: 1279, y: 10, width: 1, height: 30 } },
    ];
    for (const [i, c] of cases.entries()) {
      const region = await capture("capture_region", c.asked, `region-${i}.png`);
      assert.equal(region.status, 200, c.what);
      assert.deepEqual(region.header, { width: c.taken.width, height: c.taken.height, bitDepth: 8, colourType: 6 }, c.what);
      assert.equal(differingPixels(region.path, cropOf(screen, c.taken, `expected-${i}.png`)), 0, c.what);
    }
  });

  it("refuses what cannot be cut before or after the capture", async () => {
    assert.deepEqual(await capture("capture_region", { x: 0, y: 0, width: 0, height: 10 }), {
      status: 400,
      body: "PNG encode failed: image has zero width or height",
    });
    const negative = await capture("capture_region", { x: -5, y: 0, width: 10, height: 10 });
    assert.equal(negative.status, 400);
    assert.match(negative.body, /^invalid args `x` for command `capture_region`: /);
  });

  it("answers null for the privacy pane, which an X11 desktop does not have", async () => {
    assert.deepEqual(await capture("open_screen_recording_settings"), { status: 200, body: null });
  });
});

describe("active window", () => {
  let client;
  after(() => client?.kill());

  it("takes the frontmost window that is not ours, frame included, skipping the toolbar above it", async () => {
    await app.driver.execute("return fetch(location.origin + '/shell/window_show', {method: 'POST', body: '{}'}).then((r) => r.status)");
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar");
    client = spawn("xlogo", ["-geometry", "320x240+200+150", "-title", "Test Client"], { env: desktop.env, stdio: "ignore" });
    await desktop.waitFor(() => desktop.visibleWindows("Test Client").length === 1, "the test client");
    await sleep(500);
    const [id] = desktop.visibleWindows("Test Client");
    const inner = desktop.geometry(id);
    const [left, right, top, bottom] = desktop.xprop(["-id", id, "_NET_FRAME_EXTENTS"]).match(/\d+/g).map(Number);
    const frame = { x: inner.x - left, y: inner.y - top, width: inner.width + left + right, height: inner.height + top + bottom };
    assert.ok(top > 0, "the window manager draws a title bar");

    // The window manager may still be drawing the new window's frame (focus, title): compare only a
    // window taken while the screen stood still around it.
    let differing;
    for (let attempt = 0; attempt < 3; attempt++) {
      const before = (await capture("capture_fullscreen", {}, `before-${attempt}.png`)).path;
      const window = await capture("capture_active_window", {}, `window-${attempt}.png`);
      assert.equal(window.status, 200);
      assert.deepEqual(window.header, { width: frame.width, height: frame.height, bitDepth: 8, colourType: 6 });
      const after = (await capture("capture_fullscreen", {}, `after-${attempt}.png`)).path;
      differing = differingPixels(window.path, cropOf(after, frame, `expected-window-${attempt}.png`));
      if (differingPixels(before, after) === 0) break;
      await sleep(500);
    }
    assert.equal(differing, 0);
  });

  it("finds none when only the program's own and untitled windows are on screen", async () => {
    client.kill();
    await desktop.waitFor(() => desktop.visibleWindows("Test Client").length === 0, "the test client to go");
    assert.deepEqual(await capture("capture_active_window"), { status: 400, body: "No active window found" });
  });
});

describe("without the screencapture tool", () => {
  // The program's own binary where no grabber lies beside it, with a search path we control.
  let alone;
  let tools;
  before(async () => {
    const prefix = mkdtempSync(join(desktop.root, "prefix-"));
    mkdirSync(join(prefix, "bin"));
    copyFileSync(binary, join(prefix, "bin", "quorvix-vidirir"));
    chmodSync(join(prefix, "bin", "quorvix-vidirir"), 0o755);
    const icons = join("share", "icons", "hicolor", "128x128", "apps");
    mkdirSync(join(prefix, icons), { recursive: true });
    copyFileSync(join(buildDir, icons, "quorvix-vidirir.png"), join(prefix, icons, "quorvix-vidirir.png"));
    tools = mkdtempSync(join(desktop.root, "tools-"));

    const home = makeHome(desktop);
    const inspectorPort = await freePort();
    const child = spawn(join(prefix, "bin", "quorvix-vidirir"), ["--automation"], {
      env: { ...desktop.env, ...home.env, PATH: `${tools}:/usr/bin:/bin`, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ["ignore", "pipe", "pipe"],
    });
    alone = new App(desktop, home, child);
    await alone.attachDriver(inspectorPort);
    await alone.switchToPage("toolbar.html");
    await alone.waitForPageReady();
  });
  after(async () => {
    await alone?.stop();
    rmSync(tools, { recursive: true, force: true });
  });

  function installTool(script) {
    writeFileSync(join(tools, "screencapture"), `#!/bin/sh\n${script}\n`);
    chmodSync(join(tools, "screencapture"), 0o755);
  }

  it("captures in process without the tool, which is never run while the screen can be grabbed", async () => {
    // A tool that would fail and leave a trace: the commands must not need it. Its own failures, the
    // fallback where the screen cannot be grabbed in process, are the C++ tests' (capture_source_test).
    installTool(`echo "$4" > ${tools}/path; exit 3`);
    const full = await capture("capture_fullscreen", {}, "alone-full.png", alone);
    assert.equal(full.status, 200);
    assert.deepEqual(full.header, { width: 1280, height: 800, bitDepth: 8, colourType: 2 });
    const region = await capture("capture_region", { x: 0, y: 0, width: 5, height: 5 }, "alone-region.png", alone);
    assert.deepEqual(region.header, { width: 5, height: 5, bitDepth: 8, colourType: 6 });
    assert.ok(!readdirSync(tools).includes("path"), "the tool never ran");
  });
});
