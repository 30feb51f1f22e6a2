// Captures on a real desktop: a backdrop window with known pixels under everything, the screen read
// back through our own grabber, pointer and keys sent as real X input, PNGs decoded in a page.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, buildDir } from "./harness/app.mjs";
import { Desktop } from "./harness/desktop.mjs";

export const grabber = join(buildDir, "libexec", "quorvix-vidirir", "screencapture");

/**
 * A composited desktop without a keyring, the program at its toolbar, and a backdrop window of one
 * colour (`rgb`, three numbers) over the whole screen: what the overlay is seen against. Nothing is
 * left running when a step fails.
 */
export async function startOverBackdrop(rgb, env = {}) {
  const desktop = await new Desktop({ compositor: true, keyring: false }).start();
  let app;
  try {
    app = await App.launch(desktop, { env });
    await atToolbar(app);
    await openBackdrop(app, desktop, `rgb(${rgb.join(",")})`);
    return { desktop, app };
  } catch (error) {
    await app?.stop();
    await desktop.stop();
    throw error;
  }
}

/** Calls a shell operation or command from the driver's current page; rejects on a failure status. */
export function call(app, path, args = {}) {
  return app.driver.execute(
    `const [path, args] = arguments;
     const response = await fetch(location.origin + path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
     const text = await response.text();
     if (response.status !== 200) throw new Error(path + ": " + text);
     return JSON.parse(text);`,
    [path, args],
  );
}

export async function atToolbar(app) {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
}

/** Sends "capture-trigger" as the tray and the hotkeys do. */
export async function trigger(app, kind) {
  await atToolbar(app);
  await call(app, "/shell/event_emit", { event: "capture-trigger", payload: kind });
}

// The colour of screen pixel (x, y) on the patterned backdrop: no two pixels of a screen under
// 2048 × 8192 share it, so a shifted or scaled copy cannot pass for the original.
export const PATTERN = `(x, y) => [x & 255, y & 255, (x >> 8) | ((y >> 8) << 3)]`;

/**
 * An undecorated window covering the screen under every other window, painted with `fill`: a CSS
 * colour, or "pattern" for the pixel pattern above, drawn in device pixels. `scale` is the
 * program's scale factor (device pixels per point).
 */
export async function openBackdrop(app, desktop, fill, scale = 1) {
  await atToolbar(app);
  await call(app, "/shell/window_create", {
    label: "backdrop",
    url: "settings.html",
    title: "Backdrop",
    x: 0,
    y: 0,
    width: desktop.width / scale,
    height: desktop.height / scale,
    decorations: false,
    resizable: false,
  });
  await app.switchToPage("settings.html");
  await app.waitForPageReady();
  await app.driver.execute(
    `const [fill] = arguments;
     document.body.replaceChildren();
     document.documentElement.style.background = fill === "pattern" ? "black" : fill;
     if (fill === "pattern") {
       const pattern = ${PATTERN};
       const canvas = document.createElement("canvas");
       const width = innerWidth * devicePixelRatio, height = innerHeight * devicePixelRatio;
       canvas.width = width; canvas.height = height;
       canvas.style.cssText = "position:fixed;left:0;top:0;width:" + innerWidth + "px;height:" + innerHeight + "px";
       const image = new ImageData(width, height);
       for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
         const [r, g, b] = pattern(x, y); const i = (y * width + x) * 4;
         image.data[i] = r; image.data[i + 1] = g; image.data[i + 2] = b; image.data[i + 3] = 255;
       }
       canvas.getContext("2d").putImageData(image, 0, 0);
       document.body.append(canvas);
     }`,
    [fill],
  );
  await desktop.waitFor(() => desktop.visibleWindows("Backdrop").length === 1, "the backdrop");
  const geometry = desktop.geometry(desktop.visibleWindows("Backdrop")[0]);
  if (geometry.x !== 0 || geometry.y !== 0 || geometry.width !== desktop.width || geometry.height !== desktop.height) {
    throw new Error(`the backdrop does not cover the screen: ${JSON.stringify(geometry)}`);
  }
  await backdropOnScreen(app, desktop, fill);
}

/**
 * Waits until the screen shows the backdrop's fill, sampled on a grid that leaves out the toolbar
 * standing above it: a page's first frames reach the screen a while after its window is mapped
 * (seconds on a busy machine), and a capture taken before then holds the page the fill replaced.
 */
async function backdropOnScreen(app, desktop, fill) {
  const ours = desktop.visibleWindows("Quorvix").map((id) => desktop.geometry(id));
  const covered = ([x, y]) => ours.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
  const points = [];
  for (let y = 30; y < desktop.height; y += 120) for (let x = 30; x < desktop.width; x += 160) points.push([x, y]);
  const shown = () =>
    app.driver.execute(
      `${DECODE_FILE}
       const [path, fill, points] = arguments;
       const { bitmap, data } = await decodeFile(path);
       const colour = new OffscreenCanvas(1, 1).getContext("2d");
       colour.fillStyle = fill === "pattern" ? "black" : fill;
       colour.fillRect(0, 0, 1, 1);
       const solid = Array.from(colour.getImageData(0, 0, 1, 1).data.slice(0, 3));
       const want = fill === "pattern" ? ${PATTERN} : () => solid;
       return points.every(([x, y]) => {
         const i = (y * bitmap.width + x) * 4;
         return want(x, y).every((c, k) => Math.abs(data[i + k] - c) <= 2);
       });`,
      [grabScreen(desktop), fill, points.filter((point) => !covered(point))],
    );
  await desktop.waitFor(shown, "the backdrop on the screen", 15000);
}

/** Grabs the screen with our own grabber into a PNG file; answers its path. */
export function grabScreen(desktop) {
  const path = join(mkdtempSync(join(desktop.root, "grab-")), "screen.png");
  desktop.run(grabber, ["-x", "-t", "png", path], { timeout: 20000 });
  return path;
}

// Runs in a page: reads a file through the core and decodes it as the pages decode PNGs.
const DECODE_FILE = `
  async function decodeFile(path) {
    const response = await fetch(location.origin + "/ipc/read_file_bytes", { method: "POST", body: JSON.stringify({ filepath: path }) });
    if (response.status !== 200) throw new Error("read_file_bytes: " + (await response.text()));
    const bytes = new Uint8Array(JSON.parse(await response.text()));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { bitmap, data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
  }`;

/** Colours [r, g, b, a] at `points` of a PNG file, decoded in the driver's current page. */
export function pixelsOfFile(app, path, points) {
  return app.driver.execute(
    `${DECODE_FILE}
     const [path, points] = arguments;
     const { bitmap, data } = await decodeFile(path);
     return { width: bitmap.width, height: bitmap.height, at: points.map(([x, y]) => Array.from(data.slice((y * bitmap.width + x) * 4, (y * bitmap.width + x) * 4 + 4))) };`,
    [path, points],
  );
}

/**
 * Compares the pixels of a PNG file (all of it, or `area` of it) with the pattern, pixel (x, y) of
 * the file against pattern(origin.x + x, origin.y + y): answers the file's size, the number of
 * differing pixels and the first of them.
 */
export function compareWithPattern(app, path, origin, area = null) {
  return app.driver.execute(
    `${DECODE_FILE}
     const [path, origin, area] = arguments;
     const pattern = ${PATTERN};
     const { bitmap, data } = await decodeFile(path);
     let differing = 0, first = null;
     const { x: left, y: top, width, height } = area ?? { x: 0, y: 0, width: bitmap.width, height: bitmap.height };
     for (let y = top; y < top + height; y++) for (let x = left; x < left + width; x++) {
       const i = (y * bitmap.width + x) * 4;
       const want = pattern(origin.x + x, origin.y + y);
       if (data[i] !== want[0] || data[i + 1] !== want[1] || data[i + 2] !== want[2]) {
         differing++;
         first ??= { x, y, got: Array.from(data.slice(i, i + 3)), want };
       }
     }
     return { width: bitmap.width, height: bitmap.height, differing, first };`,
    [path, origin, area],
  );
}

/** Presses the left button at `from`, moves through a few points to `to`, and leaves it pressed. */
export function pressAndMove(desktop, from, to, steps = 4) {
  const args = ["mousemove", `${from.x}`, `${from.y}`, "mousedown", "1"];
  for (let i = 1; i <= steps; i++) {
    args.push("mousemove", `${Math.round(from.x + ((to.x - from.x) * i) / steps)}`, `${Math.round(from.y + ((to.y - from.y) * i) / steps)}`);
  }
  desktop.run("xdotool", args);
}

export function release(desktop) {
  desktop.run("xdotool", ["mouseup", "1"]);
}

/**
 * Waits until the window of the driver's current page has the keyboard. The capture controller
 * focuses the overlay once it exists (openbox maps a new window without focus); a press sent before
 * that would not land on it.
 */
export async function pageFocused(app, desktop, what = "the overlay to take the focus") {
  await desktop.waitFor(() => app.driver.execute("return document.hasFocus()"), what);
}

/** The driver's handle of the window showing `page`, or null. */
export async function handleOf(app, page) {
  for (const handle of await app.driver.handles()) {
    await app.driver.switchTo(handle);
    if ((await app.driver.currentUrl()).startsWith(`quorvix-app://localhost/${page}`)) return handle;
  }
  return null;
}

/** The size and colour form of a PNG file's bytes. */
export function pngHeader(png) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "a PNG");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bitDepth: png[24], colourType: png[25] };
}

/** Runs a command from the toolbar page; a PNG answer is written to `name` in `folder`. */
export async function captureToFile(app, folder, command, args = {}, name = null) {
  await app.switchToPage("toolbar.html");
  const { status, body } = await app.invoke(command, args);
  if (status !== 200 || name === null) return { status, body };
  const path = join(folder, name);
  writeFileSync(path, Buffer.from(body));
  return { status, path, header: pngHeader(Buffer.from(body)) };
}

/** The number of pixels that differ between two images (ImageMagick's absolute error count). */
export function countDifferingPixels(desktop, a, b) {
  try {
    return Number(desktop.run("compare", ["-metric", "AE", a, b, "null:"], { timeout: 30000 }));
  } catch (error) {
    return Number(String(error.stderr).trim()) || `compare failed: ${error.stderr}`;
  }
}

/** Cuts `rect` out of the PNG file `screen` into `path` with ImageMagick. */
export function cropPng(desktop, screen, { x, y, width, height }, path) {
  desktop.run("convert", [screen, "-crop", `${width}x${height}+${x}+${y}`, "+repage", path], { timeout: 30000 });
  return path;
}

/**
 * From the overlay's page: hides its window as the page does before a capture (waiting at most
 * `withinMs` until it is off the screen), takes the whole 1920 × 1080 screen as a region and answers
 * how many sampled pixels differ from what lies beneath (`expected`, the source of a function of x
 * and y answering [r, g, b]; the backdrop's pattern by default), the colour at the centre, and how
 * long the hiding took.
 */
export function hideOverlayAndTakeScreen(app, withinMs, expected = PATTERN) {
  return app.driver.execute(
    `const [withinMs] = arguments;
     const post = (path, body) => fetch(location.origin + path, { method: "POST", body: JSON.stringify(body) });
     const started = performance.now();
     await post("/shell/window_hide_off_screen", { withinMs });
     const hidden = performance.now() - started;
     const response = await post("/ipc/capture_region", { x: 0, y: 0, width: 1920, height: 1080 });
     const bytes = new Uint8Array(JSON.parse(await response.text()));
     const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
     const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
     context.drawImage(bitmap, 0, 0);
     const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
     const pattern = ${expected};
     let differing = 0;
     for (let y = 0; y < bitmap.height; y += 7) for (let x = 0; x < bitmap.width; x += 7) {
       const i = (y * bitmap.width + x) * 4, want = pattern(x, y);
       if (data[i] !== want[0] || data[i + 1] !== want[1] || data[i + 2] !== want[2]) differing++;
     }
     const centre = (540 * bitmap.width + 960) * 4;
     return { hidden: Math.round(hidden), differing, atCentre: Array.from(data.slice(centre, centre + 3)) };`,
    [withinMs],
  );
}

/**
 * Every colour the screen showed at `at` in turn, watched every millisecond for `ms` from now while
 * `during` runs (fixtures/pixel_watch.c, built for the desktop): a frame on the screen for a moment
 * is seen, where a grab of the screen would be too late or too early.
 */
export async function coloursSeen(desktop, at, ms, during) {
  const watcher = join(desktop.root, "pixel-watch");
  if (!existsSync(watcher)) {
    execFileSync("sh", ["-c", `gcc -O2 -o ${watcher} ${join(import.meta.dirname, "fixtures", "pixel_watch.c")} $(pkg-config --cflags --libs x11)`]);
  }
  const watch = spawn(watcher, [`${at.x}`, `${at.y}`, `${ms}`], { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] });
  let seen = "";
  watch.stdout.on("data", (chunk) => (seen += chunk));
  const ended = new Promise((resolve) => watch.on("exit", resolve));
  await during();
  await ended;
  return seen
    .trim()
    .split("\n")
    .map((line) => line.split(" ").slice(1).map(Number));
}

/** Whether two colours agree channel by channel (red, green, blue) within `tolerance`. */
export const nearColour = (actual, expected, tolerance = 3) => actual.slice(0, 3).every((c, i) => Math.abs(c - expected[i]) <= tolerance);

/** The addresses of every page the driver sees, windows kept ready included. */
export async function pageAddresses(app) {
  const addresses = [];
  for (const handle of await app.driver.handles()) {
    await app.driver.switchTo(handle);
    addresses.push(await app.driver.currentUrl());
  }
  return addresses;
}

/** Waits until a window kept ready waits with each of `pages` ("overlay.html?mode=region") loaded. */
export async function sparesReady(app, desktop, pages) {
  await desktop.waitFor(
    async () => {
      const addresses = await pageAddresses(app);
      return pages.every((page) => addresses.includes(`quorvix-app://localhost/warm-${page}`));
    },
    `the windows kept ready: ${pages.join(", ")}`,
    20000,
  );
}
