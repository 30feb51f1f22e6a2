// The region overlay in a real window over a real screen: how it is placed, what the user sees
// while dragging (through a compositor, so transparency is real), and how it goes away.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { sleep } from "./harness/desktop.mjs";
import { atToolbar, grabScreen, nearColour, handleOf, pixelsOfFile, pressAndMove, release, startOverBackdrop, trigger } from "./capture_support.mjs";

const BACKDROP = [200, 160, 120];
const DIMMED = BACKDROP.map((c) => Math.round(c * 0.6));

let desktop;
let app;
before(async () => ({ desktop, app } = await startOverBackdrop(BACKDROP)));
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

const toolbarShown = () => desktop.visibleWindows("Quorvix").length === 1;

// A test that fails with its overlay open would leave it over the screen for the next one.
afterEach(async () => {
  if ((await handleOf(app, "overlay.html")) === null) return;
  release(desktop);
  desktop.run("xdotool", ["key", "Escape"]);
  await overlayClosed();
});

/** Opens the overlay the way the tray and hotkeys do and leaves the driver on it. */
async function openOverlay(kind) {
  await desktop.waitFor(toolbarShown, "the toolbar before the capture");
  await trigger(app, kind);
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay page");
  await app.waitForPageReady();
  // The page paints on its first frames: wait until the compositor shows them (the backdrop through
  // the undimmed overlay) rather than a fixed time, which a busy machine overruns.
  await desktop.waitFor(async () => (await app.driver.execute("return document.readyState")) === "complete", "the overlay");
  await desktop.waitFor(async () => near((await pixelsOfFile(app, grabScreen(desktop), [[400, 400]])).at[0], BACKDROP), "the overlay's first frame", 15000);
}

async function overlayClosed() {
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) === null, "the overlay to close");
  await desktop.waitFor(toolbarShown, "the toolbar to come back");
}

const near = (actual, expected) => nearColour(actual, expected, 2);

function assertColour(actual, expected, what) {
  assert.ok(near(actual, expected), `${what}: ${JSON.stringify(actual)} is not ${JSON.stringify(expected)}`);
}

describe("the overlay window", () => {
  it("covers the monitor undecorated, above everything, out of the task bar and focused, with the toolbar hidden; Escape closes it", async () => {
    await openOverlay("region");
    assert.equal(await app.driver.title(), "Quorvix — Select Region");
    assert.equal(await app.driver.execute("return document.getElementById('mode-label').textContent"), "Click and drag to select region. Press ESC to cancel.");
    const active = desktop.run("xdotool", ["getactivewindow"]).trim();
    const geometry = desktop.geometry(active);
    assert.deepEqual(geometry, { x: 0, y: 0, width: desktop.width, height: desktop.height });
    const state = desktop.windowState(active);
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(desktop.xprop(["-id", active, "_NET_FRAME_EXTENTS"]), /= 0, 0, 0, 0/);
    assert.equal(toolbarShown(), false, "the toolbar is hidden while the overlay is open");

    // Before any press the overlay is fully transparent: the backdrop shows as it is.
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [400, 400],
      [1500, 900],
    ]);
    shot.at.forEach((pixel, i) => assertColour(pixel, BACKDROP, `undimmed point ${i}`));

    desktop.run("xdotool", ["key", "Escape"]);
    await overlayClosed();
  });

  it("dims all but the selection, outlines it and shows its size while dragging; a drag under 10 points keeps it open", async () => {
    await openOverlay("region");
    pressAndMove(desktop, { x: 100, y: 50 }, { x: 301, y: 150 });
    await desktop.waitFor(async () => (await app.driver.execute("return document.getElementById('dimensions-tooltip').textContent")) === "201 x 100", "the size label");
    // The compositor shows the dimming a frame or more after the page drew it.
    await desktop.waitFor(async () => near((await pixelsOfFile(app, grabScreen(desktop), [[50, 40]])).at[0], DIMMED), "the dimming on the screen", 15000);
    const tooltip = await app.driver.execute(
      "const t = document.getElementById('dimensions-tooltip'); const r = t.getBoundingClientRect(); return { hidden: t.classList.contains('hidden'), left: r.left, top: r.top, hint: getComputedStyle(document.getElementById('mode-label')).display };",
    );
    assert.deepEqual(tooltip, { hidden: false, left: 170.5, top: 160, hint: "none" });
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [200, 100],
      [50, 40],
      [1000, 700],
      [100, 100],
      [99, 100],
      [101, 100],
    ]);
    assertColour(shot.at[0], BACKDROP, "inside the selection");
    assertColour(shot.at[1], DIMMED, "left of the selection");
    assertColour(shot.at[2], DIMMED, "far from the selection");
    assert.ok(
      shot.at.slice(3).some((p) => p[2] > 200 && p[0] < 120),
      `the blue outline on the left edge: ${JSON.stringify(shot.at.slice(3))}`,
    );

    // Back to the press point's row, 200 × 9 points: too small, nothing is taken.
    desktop.run("xdotool", ["mousemove", "300", "59"]);
    await desktop.waitFor(async () => (await app.driver.execute("return document.getElementById('dimensions-tooltip').textContent")) === "200 x 9", "the small selection");
    release(desktop);
    await sleep(500);
    assert.notEqual(await handleOf(app, "overlay.html"), null, "the overlay stays open");
    assert.equal(await app.driver.execute("return window.quorvixOverlay.dragging"), false);
    const after = await pixelsOfFile(app, grabScreen(desktop), [[1000, 700]]);
    assertColour(after.at[0], BACKDROP, "undimmed after the small drag");

    desktop.run("xdotool", ["key", "Escape"]);
    await overlayClosed();
  });

  it("Escape during a drag closes the overlay without taking anything", async () => {
    await openOverlay("region");
    pressAndMove(desktop, { x: 300, y: 300 }, { x: 600, y: 500 });
    desktop.run("xdotool", ["key", "Escape"]);
    release(desktop);
    await overlayClosed();
    await atToolbar(app);
    assert.deepEqual(await app.driver.execute("return window.quorvixCapture.state"), { mode: "single", collectedCount: 0 });
  });

  it("in freeform mode draws nothing while dragging", async () => {
    await openOverlay("freeform");
    assert.equal(await app.driver.execute("return document.getElementById('mode-label').textContent"), "Draw a shape to capture. Press ESC to cancel.");
    pressAndMove(desktop, { x: 300, y: 300 }, { x: 700, y: 600 });
    await desktop.waitFor(() => app.driver.execute("return window.quorvixOverlay.dragging"), "the drag to start");
    assert.equal(await app.driver.execute("return document.getElementById('dimensions-tooltip').classList.contains('hidden')"), true);
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [100, 100],
      [500, 450],
    ]);
    shot.at.forEach((pixel, i) => assertColour(pixel, BACKDROP, `undimmed point ${i}`));
    desktop.run("xdotool", ["key", "Escape"]);
    release(desktop);
    await overlayClosed();
  });
});
