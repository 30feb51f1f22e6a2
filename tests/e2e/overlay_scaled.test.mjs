// The overlay on a display the program scales by 2: the window is placed in points, the selection
// is measured in points, and the capture is asked for in whole device pixels; its first look is
// drawn at the display's scale, where its page then draws the hint.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop } from "./harness/desktop.mjs";
import { App } from "./harness/app.mjs";
import {
  atToolbar,
  call,
  coloursSeen,
  compareWithPattern,
  nearColour,
  sparesReady,
  handleOf,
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

it("shows the hint at once from the overlay's first look, where the page then draws it, never darkened twice", async () => {
  // The overlay waits again, its page loaded, a moment after the last one closed.
  await sparesReady(app, desktop, ["overlay.html?mode=region"]);
  // In the hint's top padding (20 points from the top, 8 of padding): device pixels (width / 2, 44).
  // What lies there before (the last test's editor, over the backdrop) shows through the hint at 30 %.
  const at = { x: desktop.width / 2, y: 44 };
  const seen = await coloursSeen(desktop, at, 2500, () => trigger(app, "region"));
  const backdrop = seen[0];
  const underHint = backdrop.map((c) => Math.round(c * 0.3));
  assert.ok(
    seen.every((colour) => nearColour(colour, backdrop) || nearColour(colour, underHint)),
    `only the backdrop, then the backdrop through the hint: ${JSON.stringify(seen)}`,
  );
  assert.ok(nearColour(seen.at(-1), underHint), `the hint stays: ${JSON.stringify(seen)}`);
  await handleOf(app, "overlay.html");
  await pageFocused(app, desktop);
  desktop.run("xdotool", ["key", "Escape"]);
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) === null, "the overlay to close");
});
