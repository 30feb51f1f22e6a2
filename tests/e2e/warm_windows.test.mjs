// Windows kept ready and windows that must stay: the overlay is loaded ahead in a window kept mapped
// but unseen, showing its page's first look the moment a capture puts it to use, until the page's own
// frame takes over; each use starts fresh; the editor is made when a capture starts, for that
// capture, and nothing of it is held while the program waits; an editor gives back its web process,
// its waiting capture and what its page held when it closes; closing the toolbar only hides it, and
// captures go on.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { sleep } from "./harness/desktop.mjs";
import {
  atToolbar,
  call,
  coloursSeen,
  grabScreen,
  handleOf,
  nearColour,
  pageAddresses,
  pageFocused,
  pixelsOfFile,
  pressAndMove,
  release,
  sparesReady,
  startOverBackdrop,
  trigger,
} from "./capture_support.mjs";
import { webProcesses } from "../../bench/support/process_tree.mjs";

const BACKDROP = [200, 160, 120];
// The overlay's hint is 70 % black: the backdrop shows at 30 % through it, at 9 % through two.
const UNDER_HINT = BACKDROP.map((c) => Math.round(c * 0.3));
const DIMMED = BACKDROP.map((c) => Math.round(c * 0.6));

let desktop;
let app;
before(async () => ({ desktop, app } = await startOverBackdrop(BACKDROP)));
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

const toolbarShown = () => desktop.visibleWindows("Quorvix").length === 1;

/** Whether any page waits in a window kept ready for `page`. */
async function spareWaiting(page) {
  return (await pageAddresses(app)).includes(`quorvix-app://localhost/warm-${page}`);
}

async function windowLabels() {
  await atToolbar(app);
  return call(app, "/shell/window_list");
}

async function closeEditors() {
  for (const label of await windowLabels()) {
    if (label.startsWith("editor-")) await call(app, "/shell/window_close", { label });
  }
}

/** What the user sees of the overlay page, read once it is in use. */
async function overlayLook() {
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the overlay in use");
  await desktop.waitFor(() => app.driver.execute("return window.quorvixOverlay != null"), "the overlay page started");
  return app.driver.execute(`const hint = document.getElementById("mode-label"), tip = document.getElementById("dimensions-tooltip");
    return { mode: window.quorvixOverlay.mode, dragging: window.quorvixOverlay.dragging, hint: hint.textContent,
      hintShown: !hint.classList.contains("hidden"), tooltipShown: !tip.classList.contains("hidden"), tooltip: tip.textContent };`);
}

const freshLook = (mode) => ({
  mode,
  dragging: false,
  hint: mode === "region" ? "Click and drag to select region. Press ESC to cancel." : "Draw a shape to capture. Press ESC to cancel.",
  hintShown: true,
  tooltipShown: false,
  tooltip: "",
});

async function overlayGone() {
  await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) === null, "the overlay to close");
  await desktop.waitFor(toolbarShown, "the toolbar back");
}

describe("the overlay kept ready", () => {
  it("is loaded ahead in a window of its own, and three uses in a row each start with nothing of the one before", async () => {
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    assert.deepEqual(await windowLabels(), ["backdrop", "toolbar", "webdriver-1"], "windows kept ready are nobody's windows");
    assert.equal(await spareWaiting("index.html"), false, "no editor is held while the program waits");

    // 1: a drag left unfinished, then Escape.
    await trigger(app, "region");
    assert.deepEqual(await overlayLook(), freshLook("region"));
    await sparesReady(app, desktop, ["index.html"]);
    await handleOf(app, "overlay.html");
    await pageFocused(app, desktop);
    pressAndMove(desktop, { x: 300, y: 300 }, { x: 700, y: 600 });
    await desktop.waitFor(async () => (await app.driver.execute("return document.getElementById('dimensions-tooltip').textContent")) === "400 x 300", "the size label");
    desktop.run("xdotool", ["key", "Escape"]);
    release(desktop);
    await overlayGone();

    // 2: freeform, in a window prepared again after the first one closed.
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    await trigger(app, "freeform");
    assert.deepEqual(await overlayLook(), freshLook("freeform"));
    desktop.run("xdotool", ["key", "Escape"]);
    await overlayGone();

    // 3: region again, neither the freeform hint nor the first drag's label or dimming.
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    await trigger(app, "region");
    assert.deepEqual(await overlayLook(), freshLook("region"));
    await sleep(1000);
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [500, 450],
      [1500, 900],
    ]);
    for (const pixel of shot.at) assert.deepEqual(pixel.slice(0, 3), BACKDROP, "nothing dimmed before a press");
    await handleOf(app, "overlay.html");
    desktop.run("xdotool", ["key", "Escape"]);
    await overlayGone();
  });
});

/** The hint's box on the screen, read from the overlay page in use. */
async function hintBox() {
  await handleOf(app, "overlay.html");
  return app.driver.execute(`const box = document.getElementById("mode-label").getBoundingClientRect();
    return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };`);
}

describe("the overlay's first look", () => {
  it("shows the hint the moment the overlay is used and hands over to the page's own frame, never darkening it twice; a press puts both away", async () => {
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    await sleep(500);
    assert.equal(await handleOf(app, "overlay.html"), null, "no overlay in use yet");
    // A point of the hint's padding, where no text is drawn: the top middle of the hint.
    const at = { x: desktop.width / 2, y: 24 };
    const seen = await coloursSeen(desktop, at, 2500, () => trigger(app, "region"));
    assert.ok(
      seen.every((colour) => nearColour(colour, BACKDROP) || nearColour(colour, UNDER_HINT)),
      `only the backdrop, then the backdrop through the hint: ${JSON.stringify(seen)}`,
    );
    assert.ok(nearColour(seen.at(-1), UNDER_HINT), `the hint stays on the screen: ${JSON.stringify(seen)}`);
    const shown = await hintBox();
    assert.ok(shown.left < at.x && at.x < shown.right && shown.top < at.y && at.y < shown.bottom, "the point lies in the page's hint");

    // Pressed, the page hides its hint and dims the screen: a first look still drawn would cover it.
    await pageFocused(app, desktop);
    pressAndMove(desktop, { x: 300, y: 300 }, { x: 700, y: 600 });
    await desktop.waitFor(async () => nearColour((await pixelsOfFile(app, grabScreen(desktop), [[at.x, at.y]])).at[0].slice(0, 3), DIMMED), "the dimming where the hint was");
    desktop.run("xdotool", ["key", "Escape"]);
    release(desktop);
    await overlayGone();
  });

  it("is not shown for a use with another hint: a freeform overlay shows only its own", async () => {
    // The region hint's box, from a use of it.
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    await trigger(app, "region");
    await desktop.waitFor(async () => (await handleOf(app, "overlay.html")) !== null, "the region overlay");
    const region = await hintBox();
    await pageFocused(app, desktop);
    desktop.run("xdotool", ["key", "Escape"]);
    await overlayGone();

    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    await sleep(500);
    // Inside the region hint near its left end, where the shorter freeform hint does not reach.
    const at = { x: Math.round(region.left + 3), y: Math.round(region.top + 3) };
    const seen = await coloursSeen(desktop, at, 2000, () => trigger(app, "freeform"));
    const freeform = await hintBox();
    assert.ok(at.x < freeform.left, `the point lies outside the freeform hint (${JSON.stringify(freeform)})`);
    assert.ok(
      seen.every((colour) => nearColour(colour, BACKDROP)),
      `nothing but the backdrop there: ${JSON.stringify(seen)}`,
    );
    desktop.run("xdotool", ["key", "Escape"]);
    await overlayGone();
  });
});

describe("the overlay's window kept mapped unseen", () => {
  it("waits mapped over the whole screen yet unseen, untouchable and beneath every window: the screen shows no label or dimming, and clicks reach the window beneath", async () => {
    await sparesReady(app, desktop, ["overlay.html?mode=region"]);
    const spare = desktop
      .run("xdotool", ["search", "--onlyvisible", "--class", "quorvix"])
      .trim()
      .split("\n")
      .filter((id) => JSON.stringify(desktop.geometry(id)) === JSON.stringify({ x: 0, y: 0, width: desktop.width, height: desktop.height }))
      .filter((id) => desktop.windowTitle(id) === "");
    assert.equal(spare.length, 1, "the spare overlay is mapped, as large as the screen");
    assert.match(desktop.windowState(spare[0]), /_NET_WM_STATE_BELOW/, "beneath every window, where a compositor has nothing of it to blend");
    assert.doesNotMatch(desktop.windowState(spare[0]), /_NET_WM_STATE_ABOVE/);

    // Where the hint would show, and anywhere else: the backdrop as it is.
    await atToolbar(app);
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [desktop.width / 2, 30],
      [400, 400],
      [1500, 900],
    ]);
    for (const pixel of shot.at) assert.deepEqual(pixel.slice(0, 3), BACKDROP, "nothing of the overlay on the screen");

    await handleOf(app, "settings.html");
    await app.driver.execute(`window.clicksSeen = []; addEventListener("mousedown", (e) => window.clicksSeen.push([e.clientX, e.clientY]));`);
    desktop.run("xdotool", ["mousemove", "640", "480", "click", "1"]);
    await desktop.waitFor(async () => (await app.driver.execute("return window.clicksSeen.length")) === 1, "the click on the backdrop");
    assert.deepEqual(await app.driver.execute("return window.clicksSeen"), [[640, 480]]);
  });

  it("is put away when the compositor leaves, which would show it as a black screen, and drawn again when one comes back", async () => {
    const drawnSpares = () =>
      desktop
        .run("sh", ["-c", "xdotool search --onlyvisible --class quorvix || true"])
        .trim()
        .split("\n")
        .filter((id) => id && desktop.geometry(id).width === desktop.width && desktop.windowTitle(id) === "").length;
    await desktop.waitFor(() => drawnSpares() === 1, "the overlay's window mapped unseen");
    const compositor = desktop.processes.find((child) => child.spawnargs[0] === "xcompmgr");
    compositor.kill("SIGTERM");
    await desktop.waitFor(() => drawnSpares() === 0, "the mapped overlay put away");
    await atToolbar(app);
    const shot = await pixelsOfFile(app, grabScreen(desktop), [
      [desktop.width / 2, 30],
      [400, 400],
    ]);
    for (const pixel of shot.at) assert.deepEqual(pixel.slice(0, 3), BACKDROP, "the backdrop, not a black overlay");

    desktop.processes.push(spawn("xcompmgr", ["-n"], { env: desktop.env, stdio: "ignore" }));
    await desktop.waitFor(() => drawnSpares() === 1, "the overlay's window mapped again", 15000);
    await trigger(app, "region");
    assert.deepEqual(await overlayLook(), freshLook("region"));
    desktop.run("xdotool", ["key", "Escape"]);
    await overlayGone();
  });
});

describe("the editor made when a capture starts", () => {
  it("goes when it is not used in its time, which another preparing renews", async () => {
    await atToolbar(app);
    const editor = { url: "index.html", title: "Quorvix — Annotate", width: 900, height: 700, center: true, ownWebProcess: true };
    await call(app, "/shell/window_prepare", { ...editor, expiresAfterMs: 3000 });
    await sparesReady(app, desktop, ["index.html"]);
    await sleep(2000);
    await atToolbar(app);
    await call(app, "/shell/window_prepare", { ...editor, expiresAfterMs: 3000 });
    await sleep(2000);
    assert.equal(await spareWaiting("index.html"), true, "prepared again, it waits its time again");
    await desktop.waitFor(async () => !(await spareWaiting("index.html")), "the unused editor to go", 10000);
    await sleep(2500);
    assert.equal(await spareWaiting("index.html"), false, "and it is not made again");
  });

  it("opens two captures taken one after the other, each in an editor of its own, and gives back their processes when they close", async () => {
    await desktop.waitFor(async () => !(await spareWaiting("index.html")), "no editor waiting", 70000);
    const idle = webProcesses(app.child.pid);
    desktop.run("xdotool", ["key", "ctrl+shift+f"]);
    await desktop.waitFor(async () => (await windowLabels()).some((label) => label.startsWith("editor-")), "the first editor");
    desktop.run("xdotool", ["key", "ctrl+shift+f"]);
    await desktop.waitFor(async () => (await windowLabels()).filter((label) => label.startsWith("editor-")).length === 2, "the second editor", 20000);
    const shown = async () => {
      let count = 0;
      for (const handle of await app.driver.handles()) {
        await app.driver.switchTo(handle);
        if (!(await app.driver.currentUrl()).startsWith("quorvix-app://localhost/index.html")) continue;
        if (await app.driver.execute("return window.quorvixEditor?.scene != null")) count++;
      }
      return count;
    };
    await desktop.waitFor(async () => (await shown()) === 2, "both captures shown", 20000);
    // Used, the editors are not made again: nothing waits for a capture that has not begun.
    await sleep(2500);
    assert.equal(await spareWaiting("index.html"), false, "no successor is made");
    const open = webProcesses(app.child.pid);
    assert.equal(open.length, idle.length + 2, "each editor has a web process of its own");

    await closeEditors();
    await desktop.waitFor(() => webProcesses(app.child.pid).length === idle.length, "the editors' processes to end", 15000);
    const gone = open.filter((pid) => !webProcesses(app.child.pid).includes(pid));
    assert.equal(gone.length, 2, "the processes that ended are the two editors'");
    await desktop.waitFor(toolbarShown, "the toolbar back");
  });

  it("lets go of everything its page held when it closes: scene, listeners, timers, object URLs and the capture decoded at its size", async () => {
    const idle = webProcesses(app.child.pid);
    desktop.run("xdotool", ["key", "ctrl+shift+f"]);
    await desktop.waitFor(async () => (await handleOf(app, "index.html")) !== null, "the editor in use", 20000);
    await desktop.waitFor(() => app.driver.execute("return window.quorvixEditor?.scene != null"), "the capture shown", 20000);
    // (A poll started by the announcement may still be waiting, and the capture decoded for the open
    // is held for a moment after.) The page makes no address of the capture.
    const { timers, fullPictures, ...held } = await app.driver.execute("await window.quorvixEditor.scene.ready; return window.quorvixEditorHeld()");
    assert.deepEqual(held, { listeners: 2, objectUrls: 0, scenes: 1 }, "capture-ready and capture-synced, and the scene without its capture's address");
    // The page's last word, after its own handler has run, goes where the toolbar's page can read it.
    await app.driver.execute(`window.addEventListener("pagehide", () => {
      localStorage.setItem("editor-held-at-close", JSON.stringify({ ...window.quorvixEditorHeld(), canvases: document.querySelectorAll("canvas").length }));
    });`);

    await closeEditors();
    await desktop.waitFor(() => webProcesses(app.child.pid).length === idle.length, "the editor's process to end", 15000);
    await atToolbar(app);
    let report = null;
    await desktop.waitFor(async () => (report = await app.driver.execute('return localStorage.getItem("editor-held-at-close")')) !== null, "the closed page's report");
    assert.deepEqual(JSON.parse(report), { listeners: 0, timers: 0, objectUrls: 0, fullPictures: 0, scenes: 0, canvases: 0 });
    assert.equal(await call(app, "/ipc/get_pending_capture"), null, "the core keeps nothing of the closed editor's capture");
    await desktop.waitFor(toolbarShown, "the toolbar back");
  });

  it("drops a capture whose editor closed before taking it", async () => {
    await atToolbar(app);
    // A multi-image editor reads only the multi slot: the windows below are built the ordinary way,
    // too late to read the single slot before they close.
    await call(app, "/shell/window_create", { label: "multi-editor-x", url: "index.html?mode=multi", title: "Multi", visible: false });
    const gone = await app.driver.execute(`const call = async (path, args) => {
        const response = await fetch(location.origin + path, { method: "POST", body: JSON.stringify(args) });
        return JSON.parse(await response.text());
      };
      await call("/ipc/set_pending_capture", { data: [137, 80, 78, 71] });
      await call("/shell/window_create", { label: "editor-gone", url: "index.html?captureId=nothing", title: "Gone", visible: false });
      await call("/shell/window_close", { label: "editor-gone" });
      return call("/ipc/get_pending_capture", {});`);
    assert.equal(gone, null, "nothing is kept for a window that is gone");

    // A capture handed over after a window opened is not that window's.
    // (Shown, so that its page polls the slot at full pace and is done with it: about a second.)
    await call(app, "/shell/window_create", { label: "editor-early", url: "index.html?captureId=x", title: "Early" });
    await sleep(4000);
    await call(app, "/ipc/set_pending_capture", { data: [1, 2, 3] });
    await call(app, "/shell/window_close", { label: "editor-early" });
    assert.deepEqual(await call(app, "/ipc/get_pending_capture"), [1, 2, 3]);
    await call(app, "/shell/window_close", { label: "multi-editor-x" });
  });
});

describe("the toolbar", () => {
  it("closed by the window manager or by a page only hides; the tray brings it back and a hotkey capture still works", async () => {
    await desktop.waitFor(toolbarShown, "the toolbar");
    const [id] = desktop.visibleWindows("Quorvix");
    desktop.run("xdotool", ["windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"]);
    await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide");
    await atToolbar(app);
    assert.deepEqual(await app.invoke("automation_tray_activate", { id: "toggle_toolbar" }), { status: 200, body: null });
    await desktop.waitFor(toolbarShown, "the toolbar shown by the tray");

    await call(app, "/shell/window_close", { label: "toolbar" });
    await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide again");
    assert.ok((await windowLabels()).includes("toolbar"), "the window and its page live on");

    desktop.run("xdotool", ["key", "ctrl+shift+f"]);
    await desktop.waitFor(async () => (await windowLabels()).some((label) => label.startsWith("editor-")), "an editor from the hotkey", 20000);
    await closeEditors();
  });
});
