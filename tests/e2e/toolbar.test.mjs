// The floating capture bar in its real window: fitted to its controls, dragged with the real pointer
// and snapped into the screen's corners, collapsed into the bubble and expanded, switched into the
// home panel form and back, and the Done button counting the captures collected in multi mode.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App } from "./harness/app.mjs";
import { atToolbar, call } from "./capture_support.mjs";
import { seedCaptures } from "./dashboard_support.mjs";
import { webProcesses } from "../../bench/support/process_tree.mjs";

const SCREEN = { width: 1920, height: 1080 };
const MARGIN = 12;

let desktop;
let app;
before(async () => {
  // The compositor paints the transparent page around the bar, as a person would see it.
  desktop = await new Desktop({ keyring: false, compositor: true }).start();
  app = await App.launch(desktop);
  await atToolbar(app);
  await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar");
  [toolbar] = desktop.visibleWindows("Quorvix");
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

// The toolbar's X window; tooltips of the bar may carry the same title.
let toolbar;
const toolbarShown = () => desktop.visibleWindows("Quorvix").includes(toolbar);

function toolbarGeometry() {
  return desktop.geometry(toolbar);
}

/**
 * Presses the left button at `from`, moves by the real pointer in small steps to `to` and lets go
 * there, as a hand does; then takes the pointer off the bar.
 */
function drag(from, to, steps = 10) {
  const args = ["mousemove", `${from.x}`, `${from.y}`, "mousedown", "1"];
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    args.push("sleep", "0.02", "mousemove", `${x}`, `${y}`);
  }
  args.push("sleep", "0.15", "mouseup", "1", "sleep", "0.1", "mousemove", "1900", "700");
  desktop.run("xdotool", args);
}

/** With QV_E2E_SHOTS naming a folder, keeps a picture of the screen there for a person to look at. */
async function keepShot(name) {
  if (!process.env.QV_E2E_SHOTS) return;
  // Give the page time to paint its new size.
  await sleep(500);
  desktop.screenshot(join(process.env.QV_E2E_SHOTS, `toolbar-${name}.png`));
}

const onTop = () => /_NET_WM_STATE_ABOVE/.test(desktop.windowState(toolbar));

/** The page's boxes of the bar, or of any element, rounded as the window is fitted. */
function box(selector) {
  return app.driver.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height, right: Math.ceil(r.right), bottom: Math.ceil(r.bottom) };`,
    [selector],
  );
}

/** Where an element's centre is on the screen. */
async function onScreen(selector) {
  const window = toolbarGeometry();
  const rect = await box(selector);
  return { x: window.x + Math.round(rect.x + rect.width / 2), y: window.y + Math.round(rect.y + rect.height / 2) };
}

async function waitGeometry(expected, what) {
  const keys = Object.keys(expected);
  await desktop.waitFor(
    () => {
      const geometry = toolbarGeometry();
      return keys.every((key) => geometry[key] === expected[key]);
    },
    `${what}: ${JSON.stringify(expected)}, last ${JSON.stringify(toolbarGeometry())}`,
  );
}

/** The size the window takes around the expanded bar. */
async function barSize() {
  const bar = await box("#toolbar");
  return { width: Math.max(200, bar.right), height: Math.max(40, bar.bottom) };
}

/** Runs one of the window's flows in the page, as the bar's own controls do. */
function inPage(script, args = []) {
  return app.driver.execute(`const { forms, window: toolbarWindow } = window.quorvixToolbar; ${script}`, args);
}

// Every test starts from the expanded bar at a known place, in single mode.
beforeEach(async () => {
  await atToolbar(app);
  await inPage("if (window.quorvixToolbar.delayMenu.isOpen) window.quorvixToolbar.delayMenu.close(); await forms.backToToolbar(); window.quorvixCapture.setMode('single');");
  await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: 300, y: 300 }));");
  await waitGeometry({ x: 300, y: 300, ...(await barSize()) }, "the bar at its start");
});

describe("the capture bar", () => {
  it("shows its controls in order with their titles, and the window is fitted to it, on top", async () => {
    const controls = await app.driver.execute(
      `return [...document.querySelectorAll("#toolbar > *")].map((e) => e.classList.contains("separator") ? "|" : e.id + (e.title ? " " + e.title : ""))`,
    );
    assert.deepEqual(controls, [
      "drag-handle Drag to move",
      "tb-mode-single Single Capture",
      "tb-mode-multi Multi Capture",
      "|",
      "tb-region Region (Ctrl+Shift+S)",
      "tb-fullscreen Full Screen (Ctrl+Shift+F)",
      "tb-window Window (Ctrl+Shift+W)",
      "tb-delayed Delayed Capture",
      "|",
      "tb-dashboard Dashboard",
      "tb-collapse Collapse",
      "tb-done Done — open editor",
      "collapsed-icon",
    ]);
    const size = await barSize();
    assert.equal(size.height, 40, "buttons of 32 with 4 above and below");
    assert.ok(size.width > 200 && size.width < 400, `a bar ${size.width} wide`);
    assert.ok(onTop());
    await keepShot("bar");
    const look = await app.driver.execute(`const s = (q) => getComputedStyle(document.querySelector(q));
      return { bar: s("#toolbar").backgroundColor, page: s("body").backgroundColor, active: s("#tb-mode-single").backgroundColor,
               icon: s("#tb-region").color, done: s("#tb-done").display }`);
    assert.deepEqual(look, { bar: "rgba(20, 20, 22, 0.85)", page: "rgba(0, 0, 0, 0)", active: "rgb(59, 130, 246)", icon: "rgb(158, 158, 158)", done: "none" });
  });

  it("opens the delay menu 4 points under the clock, growing the window to hold it, and closes it again", async () => {
    const closed = await barSize();
    await app.driver.click(await app.driver.find("#tb-delayed"));
    const clock = await box("#tb-delayed");
    const menu = await box("#delay-menu");
    assert.deepEqual([menu.x, menu.y], [clock.x, clock.y + clock.height + 4]);
    assert.deepEqual(await app.driver.execute(`return [...document.querySelectorAll("#delay-menu button")].map((b) => b.textContent + "=" + b.dataset.delay)`), [
      "3s=3",
      "5s=5",
      "10s=10",
    ]);
    await waitGeometry({ width: Math.max(closed.width, menu.right), height: menu.bottom }, "the window holding the menu");
    await keepShot("delay-menu");

    await app.driver.click(await app.driver.find("#tb-delayed"));
    assert.equal(await app.driver.execute("return document.getElementById('delay-menu')"), null);
    await waitGeometry(closed, "the window back to the bar");
  });

  it("opens the delay menu above the clock when the bar sits at the bottom of the screen, the bar staying in place", async () => {
    const bar = await barSize();
    const bottom = SCREEN.height - bar.height - MARGIN;
    await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: 12, y: arguments[0] }));", [bottom]);
    await waitGeometry({ x: 12, y: bottom }, "the bar at the bottom");
    await app.driver.click(await app.driver.find("#tb-delayed"));
    const clock = await box("#tb-delayed");
    const menu = await box("#delay-menu");
    const lifted = await box("#toolbar");
    assert.equal(menu.y + menu.height + 4, clock.y, "the menu ends 4 points above the clock");
    assert.equal(menu.x, clock.x);
    await waitGeometry({ x: 12, y: bottom - lifted.y, height: bar.height + lifted.y }, "the window grown upwards");
    await keepShot("delay-menu-above");
    assert.ok(toolbarGeometry().y + toolbarGeometry().height <= SCREEN.height, "the window stays on the screen");

    await app.driver.click(await app.driver.find("#tb-delayed"));
    await waitGeometry({ x: 12, y: bottom, ...bar }, "the bar as it was");
    assert.equal((await box("#toolbar")).y, 0);
  });
});

describe("dragging and snapping", () => {
  /** Drags the element `selector` by the real pointer so that the window's corner lands at `to`. */
  async function dragWindowTo(selector, to) {
    const from = await onScreen(selector);
    const window = toolbarGeometry();
    drag(from, { x: from.x + to.x - window.x, y: from.y + to.y - window.y });
  }

  it("snaps into a corner, stays in the middle, and is kept inside the left edge", async () => {
    const bar = await barSize();
    const topRight = { x: SCREEN.width - bar.width - MARGIN, y: MARGIN };
    const cases = [
      { name: "near the top-right corner", drop: { x: topRight.x - 60, y: topRight.y + 90 }, expect: topRight },
      { name: "in the middle of the screen", drop: { x: 800, y: 500 }, expect: { x: 800, y: 500 } },
      { name: "near the bottom-left corner", drop: { x: 40, y: SCREEN.height - bar.height - 100 }, expect: { x: MARGIN, y: SCREEN.height - bar.height - MARGIN } },
      { name: "over the bottom edge, far from the corners", drop: { x: 900, y: SCREEN.height - 20 }, expect: { x: 900, y: SCREEN.height - bar.height - MARGIN } },
    ];
    for (const { name, drop, expect } of cases) {
      await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: 300, y: 300 }));");
      await waitGeometry({ x: 300, y: 300 }, name);
      await dragWindowTo("#drag-handle", drop);
      await waitGeometry(expect, name);
      await sleep(100);
      assert.deepEqual(toolbarGeometry(), { ...expect, ...bar }, name);
      assert.equal(await app.driver.execute("return document.documentElement.classList.contains('grabbing')"), false, `${name}: the cursor is back`);
    }
  });

  it("clamps the bar dropped half off the left edge 12 points inside", async () => {
    // The pointer cannot leave the screen: the window is put half off it, then let go there.
    const bar = await barSize();
    await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: arguments[0], y: 500 })); await forms.snap();", [-Math.round(bar.width / 2)]);
    await waitGeometry({ x: MARGIN, y: 500 }, "the bar clamped");
  });

  it("does not move the window for a press on the handle that travels 4 points or less", async () => {
    const from = await onScreen("#drag-handle");
    drag(from, { x: from.x + 4, y: from.y }, 4);
    await sleep(300);
    assert.deepEqual([toolbarGeometry().x, toolbarGeometry().y], [300, 300]);
  });

  it("does not drag the bar by a button", async () => {
    // Let go off the button, so that no click opens the dashboard.
    const from = await onScreen("#tb-dashboard");
    drag(from, { x: from.x, y: from.y + 200 });
    await sleep(300);
    assert.deepEqual([toolbarGeometry().x, toolbarGeometry().y], [300, 300]);
  });
});

describe("hidden and shown again", () => {
  it("comes back where it was, also when hidden and shown by the core, and a drag then starts from there", async () => {
    await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: 500, y: 600 }));");
    await waitGeometry({ x: 500, y: 600 }, "the bar placed");
    // The shell's own hide and show, as the tray's toggle does them, not the page's.
    await call(app, "/shell/window_hide");
    await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide");
    await call(app, "/shell/window_show");
    await desktop.waitFor(toolbarShown, "the toolbar to show");
    await waitGeometry({ x: 500, y: 600 }, "the bar where it was");
    const from = await onScreen("#drag-handle");
    drag(from, { x: from.x + 100, y: from.y - 100 });
    await waitGeometry({ x: 600, y: 500 }, "the bar dragged from where it is");
  });
});

describe("the bubble", () => {
  async function collapse() {
    await app.driver.click(await app.driver.find("#tb-collapse"));
    await waitGeometry({ width: 44, height: 44 }, "the bubble");
  }

  it("collapses to 44 x 44 and expands again to the bar on a click", async () => {
    const bar = await barSize();
    await collapse();
    assert.deepEqual(await app.driver.execute("return [...document.querySelectorAll('#toolbar > *')].filter((e) => e.offsetWidth > 0).map((e) => e.id)"), ["collapsed-icon"]);
    await keepShot("bubble");
    assert.ok(onTop());
    const centre = await onScreen("#collapsed-icon");
    desktop.run("xdotool", ["mousemove", String(centre.x), String(centre.y), "click", "1"]);
    await waitGeometry(bar, "the bar expanded");
    assert.equal(await app.driver.execute("return window.quorvixToolbar.forms.collapsed"), false);
  });

  it("is dragged from anywhere on it: dropped 100 points from the bottom-right corner it snaps there, still collapsed", async () => {
    await collapse();
    const corner = { x: SCREEN.width - 44 - MARGIN, y: SCREEN.height - 44 - MARGIN };
    const from = await onScreen("#collapsed-icon");
    const window = toolbarGeometry();
    const drop = { x: corner.x - 60, y: corner.y - 80 };
    // The button comes up over the bubble, which followed the pointer: that click must not expand it.
    drag(from, { x: from.x + drop.x - window.x, y: from.y + drop.y - window.y });
    await waitGeometry({ ...corner, width: 44, height: 44 }, "the bubble in the corner");
    // The release was over the bubble: its click must not expand it.
    await sleep(300);
    assert.deepEqual(toolbarGeometry(), { ...corner, width: 44, height: 44 });
    assert.equal(await app.driver.execute("return window.quorvixToolbar.forms.collapsed"), true);
  });

  it("dropped half off the left edge, far from the corners, is kept 12 points inside", async () => {
    await collapse();
    await inPage("await toolbarWindow.run('test', () => toolbarWindow.moveTo({ x: 400, y: 500 }));");
    await waitGeometry({ x: 400, y: 500 }, "the bubble placed");
    const from = await onScreen("#collapsed-icon");
    // The pointer at the screen's edge leaves the left half of the bubble off the screen.
    drag(from, { x: 0, y: from.y });
    await waitGeometry({ x: MARGIN, y: 500 }, "the bubble clamped");
  });
});

describe("the home panel form", () => {
  it("takes 360 x 520 in the centre, not on top, and a capture-trigger brings back the expanded bar on top", async () => {
    const bar = await barSize();
    await app.driver.click(await app.driver.find("#tb-collapse"));
    await waitGeometry({ width: 44, height: 44 }, "the bubble");

    await call(app, "/shell/event_emit", { event: "show-home-panel", payload: null });
    const panel = { x: (SCREEN.width - 360) / 2, y: (SCREEN.height - 520) / 2, width: 360, height: 520 };
    await waitGeometry(panel, "the home panel form");
    await desktop.waitFor(() => !onTop(), "the window off the top");
    const shown = () =>
      app.driver.execute(`return { bar: !document.getElementById("toolbar").hidden, panel: !document.getElementById("home-panel").hidden,
        page: getComputedStyle(document.body).backgroundColor }`);
    assert.deepEqual(await shown(), { bar: false, panel: true, page: "rgb(26, 26, 29)" });

    // A region capture: the bar comes back before the overlay hides the window.
    await call(app, "/shell/event_emit", { event: "capture-trigger", payload: "region" });
    await desktop.waitFor(async () => (await call(app, "/shell/window_list")).includes("overlay"), "the overlay");
    assert.deepEqual(await shown(), { bar: true, panel: false, page: "rgba(0, 0, 0, 0)" });
    assert.equal(await app.driver.execute("return window.quorvixToolbar.forms.collapsed"), false);
    await call(app, "/shell/window_close", { label: "overlay" });
    await desktop.waitFor(toolbarShown, "the toolbar after the overlay");
    await waitGeometry({ x: panel.x, y: panel.y, ...bar }, "the bar where the panel was");
    await desktop.waitFor(onTop, "the bar on top again");
  });
});

describe("the capture buttons", () => {
  const labels = () => call(app, "/shell/window_list");
  async function closeEditors() {
    await atToolbar(app);
    for (const label of await labels()) if (label.startsWith("editor-")) await call(app, "/shell/window_close", { label });
  }

  it("start the region, full-screen and delayed captures of the controller", async () => {
    await app.driver.click(await app.driver.find("#tb-region"));
    await desktop.waitFor(async () => (await labels()).includes("overlay"), "the overlay");
    await call(app, "/shell/window_close", { label: "overlay" });
    await desktop.waitFor(toolbarShown, "the toolbar after the overlay");

    await app.driver.click(await app.driver.find("#tb-fullscreen"));
    await desktop.waitFor(async () => (await labels()).some((label) => label.startsWith("editor-")), "an editor of the full screen", 15000);
    await closeEditors();
    await desktop.waitFor(toolbarShown, "the toolbar after the capture");

    await app.driver.click(await app.driver.find("#tb-delayed"));
    const started = Date.now();
    await app.driver.click(await app.driver.find('#delay-menu [data-delay="3"]'));
    await desktop.waitFor(() => !toolbarShown(), "the toolbar to hide");
    await desktop.waitFor(async () => (await labels()).some((label) => label.startsWith("editor-")), "an editor after the delay", 15000);
    assert.ok(Date.now() - started >= 3000, "not taken before 3 s");
    await closeEditors();
    await desktop.waitFor(toolbarShown, "the toolbar after the delayed capture");
  });
});

describe("the button that started a capture", () => {
  it("is no longer highlighted when the bar comes back and the pointer has gone elsewhere meanwhile", async () => {
    const labels = () => call(app, "/shell/window_list");
    const look = () =>
      app.driver.execute(`const b = document.getElementById("tb-fullscreen");
        return { background: getComputedStyle(b).backgroundColor, focused: document.activeElement === b };`);
    const idle = await look();
    const button = await onScreen("#tb-fullscreen");
    desktop.run("xdotool", ["mousemove", `${button.x}`, `${button.y}`, "sleep", "0.3", "click", "1"]);
    // The bar may be off the screen only for a moment now: its capture's editor counts as well.
    await desktop.waitFor(async () => !toolbarShown() || (await labels()).some((label) => label.startsWith("editor-")), "the toolbar to hide for the capture");
    desktop.run("xdotool", ["mousemove", "1500", "900"]);
    await desktop.waitFor(async () => (await labels()).some((label) => label.startsWith("editor-")), "an editor of the full screen", 15000);
    for (const label of await labels()) if (label.startsWith("editor-")) await call(app, "/shell/window_close", { label });
    await desktop.waitFor(toolbarShown, "the toolbar after the capture");
    await atToolbar(app);
    assert.deepEqual(await look(), { ...idle, focused: false });
  });
});

describe("multi mode", () => {
  const PNG = [137, 80, 78, 71, 13, 10, 26, 10];

  it("counts three collected captures on Done, and after Done is back in single mode with Done hidden and the window refitted", async () => {
    const single = await barSize();
    await app.driver.click(await app.driver.find("#tb-mode-multi"));
    const active = () => app.driver.execute("return [...document.querySelectorAll('#toolbar .active')].map((e) => e.id)");
    assert.deepEqual(await active(), ["tb-mode-multi"]);
    assert.equal(await app.driver.execute("return document.getElementById('tb-done').hidden"), true, "nothing collected yet");
    for (let i = 0; i < 3; i++) await call(app, "/shell/event_emit", { event: "capture-complete", payload: { bytes: PNG } });
    await desktop.waitFor(async () => (await app.driver.execute("return document.getElementById('tb-done-count').textContent")) === "3", "the count 3");
    const withDone = await barSize();
    assert.ok(withDone.width > single.width);
    await waitGeometry(withDone, "the window fitted to the bar with Done");
    await keepShot("done");

    // Single mode keeps the collection; multi shows it again.
    await app.driver.click(await app.driver.find("#tb-mode-single"));
    assert.equal(await app.driver.execute("return document.getElementById('tb-done').hidden"), true);
    await waitGeometry(single, "the window without Done");
    await app.driver.click(await app.driver.find("#tb-mode-multi"));
    await waitGeometry(withDone, "Done back");

    await app.driver.click(await app.driver.find("#tb-done"));
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — 3 Images").length === 1, "the multi-image editor");
    await atToolbar(app);
    assert.deepEqual(await active(), ["tb-mode-single"]);
    assert.equal(await app.driver.execute("return document.getElementById('tb-done').hidden"), true);
    await waitGeometry(single, "the window refitted");
    for (const label of await call(app, "/shell/window_list")) if (label.startsWith("multi-editor-")) await call(app, "/shell/window_close", { label });
  });
});

describe("the dashboard", () => {
  it("opens once from its button and is brought back, not doubled, by open-dashboard", async () => {
    const dashboards = () => desktop.visibleWindows("Quorvix — Dashboard");
    await app.driver.click(await app.driver.find("#tb-dashboard"));
    // The window found by the wait: a search a moment later on a busy machine can come back empty.
    let dashboard;
    await desktop.waitFor(() => ([dashboard] = dashboards()).length === 1, "the dashboard");
    const geometry = desktop.geometry(dashboard);
    assert.deepEqual([geometry.width, geometry.height], [900, 650]);
    await atToolbar(app);
    await call(app, "/shell/event_emit", { event: "open-dashboard", payload: null });
    await sleep(500);
    assert.deepEqual(
      (await call(app, "/shell/window_list")).filter((label) => label === "dashboard"),
      ["dashboard"],
    );
    await call(app, "/shell/window_close", { label: "dashboard" });
  });

  const away = () => desktop.run("xdotool", ["mousemove", "1900", "700"]);
  const webProcessCount = () => webProcesses(app.child.pid).length;
  /** The windows the driver lists that were not there `before`, spares included. */
  const newWindows = async (before) => (await app.driver.handles()).filter((handle) => !before.includes(handle));
  /**
   * Brings the real pointer onto the element from elsewhere in the window: the page has to see it
   * come, and the driver's own clicks leave the page believing its pointer still lies where they were.
   */
  async function pointerOnto(selector, from = "#drag-handle") {
    const [start, to] = [await onScreen(from), await onScreen(selector)];
    // It rests there a moment, as a hand does: the page hears of a pointer only passing by, if at all, with its next move.
    desktop.run("xdotool", ["mousemove", `${start.x}`, `${start.y}`, "sleep", "0.1", "mousemove", `${to.x}`, `${to.y}`, "sleep", "0.3"]);
  }
  /** Waits for one hidden window more, in a web process of its own, that nobody has opened: the spare. */
  async function spareMade(before, processes) {
    await desktop.waitFor(() => webProcessCount() === processes + 1, "the prepared dashboard's web process", 20000);
    let made = [];
    await desktop.waitFor(async () => (made = await newWindows(before)).length === 1, "a dashboard prepared for the click", 20000);
    assert.deepEqual(desktop.visibleWindows("Quorvix — Dashboard"), []);
    assert.ok(!(await call(app, "/shell/window_list")).includes("dashboard"));
    return made[0];
  }

  it("is started while the pointer rests on its button: the click opens that window with the captures", async () => {
    const [record] = await seedCaptures(app, app.home, ["hovered.png"]);
    const [before, processes] = [await app.driver.handles(), webProcessCount()];
    await pointerOnto("#tb-dashboard");
    const spare = await spareMade(before, processes);
    // The pointer moving about the button prepares nothing more; then the click.
    desktop.run("xdotool", ["mousemove_relative", "2", "1", "sleep", "0.05", "mousemove_relative", "--", "-3", "0", "sleep", "0.2", "click", "1"]);
    away();
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — Dashboard").length === 1, "the dashboard");
    assert.equal(await app.switchToPage("dashboard.html"), spare);
    await desktop.waitFor(
      async () => (await app.driver.execute("return [...document.querySelectorAll('#overview-grid .card-name')].map((e) => e.textContent)")).includes("hovered.png"),
      "the capture's card",
    );
    assert.equal(webProcessCount(), processes + 1);
    await atToolbar(app);
    await call(app, "/shell/window_close", { label: "dashboard" });
    // Made for that one use: none is prepared after it.
    await desktop.waitFor(() => webProcessCount() === processes, "the dashboard's process to end", 15000);
    await sleep(2000);
    assert.deepEqual(await newWindows(before), []);
    assert.equal(webProcessCount(), processes);
    await call(app, "/ipc/delete_capture_record", { id: record.id });
  });

  for (const [where, button, from, form] of [
    ["the bar's Dashboard", "#tb-dashboard", "#drag-handle", null],
    [
      "the home panel's View All",
      "#btn-view-all",
      "#home-panel",
      async () => {
        await inPage("await forms.showHomePanel();");
        await desktop.waitFor(() => app.driver.execute("return !document.getElementById('screen-home').hidden"), "the home screen");
      },
    ],
  ]) {
    it(`prepared under ${where} for a click that does not come, goes again with its process`, async () => {
      if (form) await form();
      const [before, processes] = [await app.driver.handles(), webProcessCount()];
      await pointerOnto(button, from);
      away();
      await spareMade(before, processes);
      await desktop.waitFor(async () => (await newWindows(before)).length === 0 && webProcessCount() === processes, "the unused dashboard and its process to go", 20000);
      assert.deepEqual(desktop.visibleWindows("Quorvix — Dashboard"), []);
    });
  }

  it("opens without a hover, as the tray asks for it, with the captures", async () => {
    const [record] = await seedCaptures(app, app.home, ["from-the-tray.png"]);
    away();
    await call(app, "/shell/event_emit", { event: "open-dashboard", payload: null });
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — Dashboard").length === 1, "the dashboard");
    await app.switchToPage("dashboard.html");
    await desktop.waitFor(
      async () => (await app.driver.execute("return [...document.querySelectorAll('#overview-grid .card-name')].map((e) => e.textContent)")).includes("from-the-tray.png"),
      "the capture's card",
    );
    await atToolbar(app);
    await call(app, "/shell/window_close", { label: "dashboard" });
    await call(app, "/ipc/delete_capture_record", { id: record.id });
  });

  it("starts a capture's editor while the pointer rests on its card, and the click opens that window on the capture", async () => {
    const [record] = await seedCaptures(app, app.home, ["rested-on.png"]);
    away();
    await call(app, "/shell/event_emit", { event: "open-dashboard", payload: null });
    let dashboard;
    await desktop.waitFor(() => ([dashboard] = desktop.visibleWindows("Quorvix — Dashboard")).length === 1, "the dashboard");
    await app.switchToPage("dashboard.html");
    const card = "#overview-grid .card";
    await desktop.waitFor(() => app.driver.execute(`return document.querySelector(${JSON.stringify(card)}) !== null`), "the capture's card");
    const [before, processes] = [await app.driver.handles(), webProcessCount()];
    const place = desktop.geometry(dashboard);
    const [title, target] = await app.driver.execute(
      `return [document.querySelector("h1, h2"), document.querySelector(arguments[0])].map((e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });`,
      [card],
    );
    desktop.run("xdotool", [
      "mousemove",
      `${place.x + Math.round(title[0])}`,
      `${place.y + Math.round(title[1])}`,
      "sleep",
      "0.1",
      "mousemove",
      `${place.x + Math.round(target[0])}`,
      `${place.y + Math.round(target[1])}`,
      "sleep",
      "0.3",
    ]);
    await desktop.waitFor(() => webProcessCount() === processes + 1, "the prepared editor's web process", 20000);
    let spare = [];
    await desktop.waitFor(async () => (spare = await newWindows(before)).length === 1, "an editor prepared for the click", 20000);
    desktop.run("xdotool", ["click", "1"]);
    await desktop.waitFor(async () => (await call(app, "/shell/window_list")).some((label) => label.startsWith("editor-")), "the editor");
    assert.equal(await app.switchToPage("index.html"), spare[0], "the prepared window is the editor opened");
    await desktop.waitFor(() => app.driver.execute("return window.quorvixEditor?.scene != null"), "the capture shown", 20000);
    assert.equal(webProcessCount(), processes + 1);
    await atToolbar(app);
    for (const label of await call(app, "/shell/window_list")) if (label.startsWith("editor-") || label === "dashboard") await call(app, "/shell/window_close", { label });
    await call(app, "/ipc/delete_capture_record", { id: record.id });
  });
});

describe("the place kept across restarts", () => {
  const stateFile = () => join(app.home.dataDir, "toolbar-state.json");

  /** Ends the program and starts it again on the same home, waiting for its toolbar. */
  async function restart() {
    const home = app.home;
    await app.stop();
    app = await App.launch(desktop, { home });
    await atToolbar(app);
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar after the restart", 20000);
    [toolbar] = desktop.visibleWindows("Quorvix");
  }

  it("comes back where the user left it, collapsed as it was, from a file of its own", async () => {
    const from = await onScreen("#drag-handle");
    drag(from, { x: from.x + 600, y: from.y + 200 });
    await waitGeometry({ x: 900, y: 500 }, "the bar dropped in the middle");
    await app.driver.click(await app.driver.find("#tb-collapse"));
    await waitGeometry({ x: 900, y: 500, width: 44, height: 44 }, "the bubble in its place");
    await desktop.waitFor(() => existsSync(stateFile()) && JSON.parse(readFileSync(stateFile(), "utf8")).collapsed, "the state saved");
    assert.deepEqual(JSON.parse(readFileSync(stateFile(), "utf8")), { x: 900, y: 500, collapsed: true });

    await restart();
    await waitGeometry({ x: 900, y: 500, width: 44, height: 44 }, "the bubble back in its place");
    assert.equal(await app.driver.execute("return window.quorvixToolbar.forms.collapsed"), true);
  });

  it("left on a monitor that is gone, comes back whole on today's screen", async () => {
    writeFileSync(stateFile(), JSON.stringify({ x: 4000, y: 2500, collapsed: false }));
    await restart();
    // Pulled into the bottom-right corner of today's screen, whole and with its margin (the bar may
    // still be fitting itself to its controls while it is put there).
    await desktop.waitFor(
      () => {
        const { x, y, width, height } = toolbarGeometry();
        return x >= SCREEN.width / 2 && x + width <= SCREEN.width - MARGIN && y + height === SCREEN.height - MARGIN;
      },
      `the bar kept on the screen, last ${JSON.stringify(toolbarGeometry())}`,
    );
  });
});
