// Captures on a desktop of two monitors side by side (RandR monitors defined on one Xvfb screen), the
// primary on the right, away from the screen's origin: the full screen is the primary monitor, and the
// active window is taken where it lies, on either monitor or across both, compared pixel for pixel
// with ImageMagick's picture of the whole screen.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App, buildDir } from "./harness/app.mjs";
import { atToolbar, captureToFile, countDifferingPixels, cropPng } from "./capture_support.mjs";

const LEFT = { x: 0, y: 0, width: 960, height: 1080 };
const PRIMARY = { x: 960, y: 0, width: 960, height: 1080 };

let desktop;
let app;
let work;
before(async () => {
  desktop = await new Desktop({ keyring: false }).start();
  // The screen's one output goes to the primary on the right; the left monitor has none, as a second
  // monitor of a real card would have its own.
  const output = /^(\S+) connected/m.exec(desktop.run("xrandr", ["-q"]))[1];
  const geometry = ({ x, y, width, height }) => `${width}/254x${height}/286+${x}+${y}`;
  desktop.run("xrandr", ["--setmonitor", "left", geometry(LEFT), "none"]);
  desktop.run("xrandr", ["--setmonitor", "*right", geometry(PRIMARY), output]);
  // A window manager keeps windows to one monitor, so the picture under everything is the root window's:
  // a pattern in which no two pixels are alike, so a shifted cut cannot pass for the right one.
  desktop.run(join(buildDir, "tools", "screencapture", "screencapture_paint_root"), ["pattern"], { timeout: 30000 });
  work = mkdtempSync(join(desktop.root, "captures-"));
  app = await App.launch(desktop);
  await atToolbar(app);
  // The WebDriver session's own window would count as a window of another program.
  for (const id of desktop.visibleWindows("WebDriver")) desktop.run("xdotool", ["windowminimize", "--sync", id]);
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

const capture = (command, name) => captureToFile(app, work, command, {}, name);

/** The window manager's frame of a client: its inner geometry grown by _NET_FRAME_EXTENTS. */
function frameOf(id) {
  const inner = desktop.geometry(id);
  const [left, right, top, bottom] = (desktop.xprop(["-id", id, "_NET_FRAME_EXTENTS"]).match(/\d+/g) ?? [0, 0, 0, 0]).map(Number);
  return { x: inner.x - left, y: inner.y - top, width: inner.width + left + right, height: inner.height + top + bottom };
}

describe("two monitors, the primary on the right", () => {
  it("the full screen is the primary monitor", async () => {
    // The program may still be settling its own windows (the bar keeping to the screen, windows
    // prepared ahead): compare only a capture taken while the screen stood still around it.
    let differing;
    for (let attempt = 0; attempt < 3; attempt++) {
      const before = cropPng(desktop, desktop.screenshot(join(work, "root-before.png")), PRIMARY, join(work, "expected-before.png"));
      const full = await capture("capture_fullscreen", "full.png");
      assert.equal(full.status, 200);
      assert.deepEqual(full.header, { width: PRIMARY.width, height: PRIMARY.height, bitDepth: 8, colourType: 2 });
      const after = cropPng(desktop, desktop.screenshot(join(work, "root-full.png")), PRIMARY, join(work, "expected-full.png"));
      differing = countDifferingPixels(desktop, full.path, after);
      if (countDifferingPixels(desktop, before, after) === 0) break;
    }
    assert.equal(differing, 0);
  });

  it("takes the active window where it lies: on the primary, on the other monitor, across both", async () => {
    const cases = [
      { what: "on the primary", at: "+1101+220", on: (f) => f.x >= PRIMARY.x },
      { what: "on the left monitor", at: "+100+220", on: (f) => f.x + f.width <= PRIMARY.x },
      { what: "across both monitors", at: "+800+300", on: (f) => f.x < PRIMARY.x && f.x + f.width > PRIMARY.x },
    ];
    for (const c of cases) {
      const client = spawn("xlogo", ["-geometry", `300x200${c.at}`, "-title", "Test Client"], { env: desktop.env, stdio: "ignore" });
      try {
        await desktop.waitFor(() => desktop.visibleWindows("Test Client").length === 1, "the test client");
        const [id] = desktop.visibleWindows("Test Client");
        desktop.run("xdotool", ["windowactivate", "--sync", id]);
        await sleep(500);
        const frame = frameOf(id);
        console.log(`${c.what}: frame ${JSON.stringify(frame)}`);
        assert.ok(c.on(frame), `${c.what}: the window manager placed it at ${JSON.stringify(frame)}`);
        const window = await capture("capture_active_window", `window-${c.at}.png`);
        assert.equal(window.status, 200, `${c.what}: ${JSON.stringify(window.body)}`);
        assert.deepEqual(window.header, { width: frame.width, height: frame.height, bitDepth: 8, colourType: 6 }, c.what);
        const reference = desktop.screenshot(join(work, `root-${c.at}.png`));
        const expected = cropPng(desktop, reference, frame, join(work, `expected-${c.at}.png`));
        assert.equal(countDifferingPixels(desktop, window.path, expected), 0, `${c.what}: the window's pixels`);
      } finally {
        client.kill("SIGTERM");
        await desktop.waitFor(() => desktop.visibleWindows("Test Client").length === 0, "the test client to go");
      }
    }
  });
});
