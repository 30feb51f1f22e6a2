// The program in a Wayland session: sway on its headless back-end with the desktop portal, the program
// on GTK's Wayland back-end (nothing tells it to use X11, and there is no X display). Captures go
// through the Screenshot portal and land in the editor; their pixels are compared with the
// compositor's own picture of the output (grim). See wayland_support.mjs for the desktop.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep } from "./harness/desktop.mjs";
import { atToolbar, call, handleOf } from "./capture_support.mjs";
import { WaylandDesktop, launchOnWayland, makeWaylandHome, runProgramOnce } from "./wayland_support.mjs";

let desktop;
let home;
let app;
let reference;
let scratch;

before(async () => {
  desktop = await new WaylandDesktop({ width: 1280, height: 800 }).start();
  scratch = mkdtempSync(join(desktop.root, "compare-"));
  // The output before any window of the program: the backdrop every capture below is compared with.
  reference = join(scratch, "reference.png");
  writeFileSync(reference, desktop.grim());
  home = makeWaylandHome(desktop);
  app = await launchOnWayland(desktop, { home });
  await atToolbar(app);
});

after(async () => {
  await app?.stop();
  await desktop?.stop();
});

async function windowLabels() {
  await atToolbar(app);
  return call(app, "/shell/window_list");
}

// Editors left open would cover the backdrop the next capture is compared with.
afterEach(async () => {
  if (!app) return;
  for (const label of await windowLabels()) {
    if (label.startsWith("editor-")) await call(app, "/shell/window_close", { label });
  }
  await desktop.waitFor(() => !desktop.windows().some((w) => w.name === "Quorvix — Annotate"), "the editors to close");
});

/** Waits until an editor shows a capture and answers its record. */
async function editorRecord() {
  let record = null;
  await desktop.waitFor(
    async () => {
      for (const handle of await app.driver.handles()) {
        await app.driver.switchTo(handle);
        if (!(await app.driver.currentUrl()).includes("/index.html")) continue;
        record = await app.driver.execute("return window.quorvixEditor?.scene?.shownCapture?.()?.width > 0 ? window.quorvixEditor.record : null");
        if (record) return true;
      }
      return false;
    },
    "the capture shown in an editor",
    30000,
  );
  return record;
}

/** Pixels of `png` that differ from the reference picture's `area` (ImageMagick), with both sizes. */
function differingFromReference(png, area, picture = reference) {
  const cut = join(scratch, `reference-${area.width}x${area.height}+${area.x}+${area.y}.png`);
  execFileSync("convert", [picture, "-crop", `${area.width}x${area.height}+${area.x}+${area.y}`, "+repage", cut]);
  const size = (file) => execFileSync("identify", ["-format", "%wx%h", file], { encoding: "utf8" });
  // compare writes the count on standard error, and exits 1 when the pictures differ.
  const compared = spawnSync("compare", ["-metric", "AE", png, cut, "null:"], { encoding: "utf8" });
  return { size: size(png), expected: size(cut), differing: Number.parseFloat(compared.stderr) };
}

describe("a Wayland session", () => {
  it("runs on GTK's Wayland back-end, with the toolbar as a window of the compositor and the screen readable", async () => {
    const windows = desktop.windows();
    assert.ok(
      windows.some((w) => w.name === "Quorvix"),
      `the toolbar among ${JSON.stringify(windows)}`,
    );
    // The screen is read through the portal: the start-up check (a second after start) finds it
    // readable, and no dialog about a refused screen comes up.
    await sleep(2000);
    assert.ok(!desktop.windows().some((w) => w.name === "Screen Recording Permission Required"), "a dialog says the screen cannot be read");
    // The window capture asks the desktop's dialog, and the toolbar says so.
    await atToolbar(app);
    await desktop.waitFor(
      async () => /desktop's screenshot dialog/.test(await app.driver.execute('return document.getElementById("tb-window").title')),
      "the window button's title for Wayland",
    );
    // No X11 grab of keys: the portal's shortcuts are missing here, and the program says once what to do
    // instead (recorded in its folder, so the next start says nothing).
    assert.match(app.stderr, /quorvix-vidirir capture region/);
    await desktop.waitFor(() => desktop.windows().some((w) => w.name === "Global shortcuts"), "the note about global shortcuts");
    assert.ok(existsSync(join(home.dataDir, "shortcut-notice-shown")));
    desktop.swaymsg(['[title="^Global shortcuts$"]', "kill"]);
    await desktop.waitFor(() => !desktop.windows().some((w) => w.name === "Global shortcuts"), "the note to close");
  });

  it("a full-screen capture asked for on the command line goes through the portal into the editor, pixel for pixel", async () => {
    const asked = await runProgramOnce(desktop, home, ["capture", "full"]);
    assert.equal(asked.code, 0, asked.stderr);
    const record = await editorRecord();
    assert.deepEqual([record.width, record.height], [desktop.width, desktop.height]);
    const compared = differingFromReference(record.filepath, { x: 0, y: 0, width: desktop.width, height: desktop.height });
    assert.equal(compared.size, compared.expected);
    assert.equal(compared.differing, 0, "pixels differ from grim's picture of the output");
  });

  it("a region dragged on the full-screen overlay is cut from the portal's picture once the overlay is gone", async () => {
    const asked = await runProgramOnce(desktop, home, ["capture", "region"]);
    assert.equal(asked.code, 0, asked.stderr);
    await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay");
    await app.waitForPageReady();
    await desktop.waitFor(() => desktop.windows().some((w) => w.fullscreen && w.rect.width === desktop.width), "the overlay full screen");
    const from = { x: 200, y: 150 };
    const to = { x: 601, y: 452 };
    await app.driver.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", x: from.x, y: from.y, duration: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", x: 400, y: 300, duration: 50 },
          { type: "pointerMove", x: to.x, y: to.y, duration: 50 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
    const record = await editorRecord();
    const area = { ...from, width: to.x - from.x, height: to.y - from.y };
    assert.deepEqual([record.width, record.height], [area.width, area.height]);
    const compared = differingFromReference(record.filepath, area);
    assert.equal(compared.size, compared.expected);
    assert.equal(compared.differing, 0, "pixels differ from grim's picture of the region");
  });

  it("the window capture asks the portal's dialog, and says so when the desktop has none (wlroots)", async () => {
    await atToolbar(app);
    const failure = await app.driver.execute(`const response = await fetch(location.origin + "/ipc/capture_active_window", { method: "POST", body: "{}" });
      return [response.status, await response.text()];`);
    assert.deepEqual(failure, [400, JSON.stringify("the desktop's Screenshot portal offers no dialog to pick a window")]);
  });

  it("capture full --output writes the portal's picture without any window", async () => {
    const written = await runProgramOnce(desktop, makeWaylandHome(desktop), ["capture", "full", "--output", "-"]);
    assert.equal(written.code, 0, written.stderr);
    const file = join(scratch, "output.png");
    writeFileSync(file, written.stdout);
    // The running program's windows are on the screen now: only the size is the backdrop's.
    assert.equal(execFileSync("identify", ["-format", "%wx%h", file], { encoding: "utf8" }), `${desktop.width}x${desktop.height}`);
  });
});

describe("a HiDPI output (scale 2)", () => {
  let hidpi;
  let hidpiApp;
  let hidpiReference;
  before(async () => {
    hidpi = await new WaylandDesktop({ width: 1280, height: 800, scale: 2 }).start();
    hidpiReference = join(mkdtempSync(join(hidpi.root, "compare-")), "reference.png");
    writeFileSync(hidpiReference, hidpi.grim());
    hidpiApp = await launchOnWayland(hidpi);
    await atToolbar(hidpiApp);
    // Nothing of the program on the output: the toolbar and the note go to the scratchpad.
    await hidpi.waitFor(() => hidpi.windows().some((w) => w.name === "Global shortcuts"), "the note about global shortcuts");
    hidpi.swaymsg(['[title="^Global shortcuts$|^Quorvix$"]', "move", "scratchpad"]);
  });
  after(async () => {
    await hidpiApp?.stop();
    await hidpi?.stop();
  });

  it("full-screen and region captures are in device pixels, as the overlay measures regions", async () => {
    const cases = [
      { command: "capture_fullscreen", args: {}, area: { x: 0, y: 0, width: 1280, height: 800 } },
      { command: "capture_region", args: { x: 101, y: 61, width: 300, height: 201 }, area: { x: 101, y: 61, width: 300, height: 201 } },
    ];
    for (const { command, args, area } of cases) {
      const bytes = await hidpiApp.driver.execute(
        `const response = await fetch(location.origin + "/ipc/" + arguments[0], { method: "POST", headers: { Accept: "application/octet-stream" }, body: JSON.stringify(arguments[1]) });
         if (response.status !== 200) throw new Error(await response.text());
         return Array.from(new Uint8Array(await response.arrayBuffer()));`,
        [command, args],
      );
      const file = join(scratch, `hidpi-${command}.png`);
      writeFileSync(file, Buffer.from(bytes));
      const compared = differingFromReference(file, area, hidpiReference);
      assert.equal(compared.size, compared.expected, command);
      assert.equal(compared.differing, 0, `${command}: pixels differ from grim's picture`);
    }
  });
});
