// A region taken on a desktop without a compositor, where the overlay shows black (nothing blends a
// transparent window) and the windows beneath repaint on their own once it leaves: the picture must
// hold what lay beneath, never the overlay's black, even when the window beneath is slow to repaint.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { Desktop } from "./harness/desktop.mjs";
import { App, buildDir } from "./harness/app.mjs";
import { atToolbar, call, grabScreen, handleOf, hideOverlayAndTakeScreen, pixelsOfFile, pageFocused, pressAndMove, release, trigger } from "./capture_support.mjs";

const BENEATH = [0x33, 0x66, 0xcc];
const slowRepaint = join(buildDir, "test-slow-repaint");

let desktop;
let app;
let beneath;
before(async () => {
  execFileSync("sh", ["-c", `gcc -O2 -o ${slowRepaint} ${join(import.meta.dirname, "fixtures", "slow_repaint.c")} $(pkg-config --cflags --libs x11)`]);
  desktop = await new Desktop({ keyring: false }).start();
  beneath = spawn(slowRepaint, [BENEATH.map((c) => c.toString(16).padStart(2, "0")).join("")], { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    beneath.stdout.once("data", resolve);
    beneath.once("exit", (code) => reject(new Error(`the window beneath ended with ${code}`)));
  });
  app = await App.launch(desktop);
  await atToolbar(app);
  // The driver's own window would cover part of the screen the capture is compared on.
  desktop.run("xdotool", ["search", "--name", "^WebDriver$", "windowminimize"]);
  await desktop.waitFor(async () => (await pixelsOfFile(app, grabScreen(desktop), [[300, 300]])).at[0].slice(0, 3).every((c, i) => c === BENEATH[i]), "the screen beneath");
});
after(async () => {
  await app?.stop();
  beneath?.kill("SIGTERM");
  await desktop?.stop();
});

it("a region taken as the overlay leaves waits for the window beneath to repaint, in each of three captures", async () => {
  const results = [];
  for (let i = 0; i < 3; i++) {
    await atToolbar(app);
    await trigger(app, "region");
    await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay");
    await app.waitForPageReady();
    await pageFocused(app, desktop);
    pressAndMove(desktop, { x: 100, y: 100 }, { x: 900, y: 700 });
    results.push(await hideOverlayAndTakeScreen(app, 200, `() => [${BENEATH.join(", ")}]`));
    release(desktop);
    await call(app, "/shell/window_close", { label: "overlay" }).catch(() => {});
    await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) === null, "the overlay to close");
  }
  console.log(`uncomposited overlay off the screen: ${JSON.stringify(results)}`);
  for (const result of results) assert.equal(result.differing, 0, `the overlay left in the capture: ${JSON.stringify(results)}`);
});
