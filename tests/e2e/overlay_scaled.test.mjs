// The overlay on a display the program scales by 2: the window is placed in points, the selection
// is measured in points, and the capture is asked for in whole device pixels.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop } from "./harness/desktop.mjs";
import { App } from "./harness/app.mjs";
import { atToolbar, call, compareWithPattern, handleOf, openBackdrop, pageFocused, pressAndMove, release, trigger } from "./capture_support.mjs";

let desktop;
let app;
before(async () => {
  desktop = await new Desktop({ keyring: false, compositor: true }).start();
  app = await App.launch(desktop, { env: { GDK_SCALE: "2" } });
  await atToolbar(app);
  await openBackdrop(app, desktop, "pattern", 2);
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

it("a drag from (100, 50) to (301, 150) points reads 201 x 100 and takes 402 x 200 device pixels at (200, 100)", async () => {
  await atToolbar(app);
  assert.deepEqual(await call(app, "/shell/monitor_primary"), { x: 0, y: 0, width: desktop.width, height: desktop.height, scaleFactor: 2 });
  await trigger(app, "region");
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay");
  await app.waitForPageReady();
  assert.equal(await app.driver.execute("return devicePixelRatio"), 2);
  assert.deepEqual(await app.driver.execute("return [innerWidth, innerHeight]"), [desktop.width / 2, desktop.height / 2]);
  await pageFocused(app, desktop);

  // The pointer moves in device pixels: (200, 100) is the point (100, 50).
  pressAndMove(desktop, { x: 200, y: 100 }, { x: 602, y: 300 });
  await desktop.waitFor(async () => (await app.driver.execute("return document.getElementById('dimensions-tooltip').textContent")) === "201 x 100", "the size label");
  release(desktop);

  await atToolbar(app);
  await desktop.waitFor(async () => (await call(app, "/ipc/get_recent_captures", { limit: 5 }).catch(() => [])).length === 1, "the capture's record", 15000);
  const [record] = await call(app, "/ipc/get_recent_captures", { limit: 5 });
  assert.deepEqual([record.width, record.height], [402, 200]);
  const compared = await compareWithPattern(app, record.filepath, { x: 200, y: 100 });
  assert.equal(compared.differing, 0, `pixels differ from the screen, first ${JSON.stringify(compared.first)}`);
});
