// The tray menu, the X11 tray icon and the global hotkeys of the real program: items picked through
// the real menu, the icon clicked in a real X11 tray (trayer), keys pressed with xdotool. The toolbar
// page records the events it receives instead of acting on them, so each action's events are counted
// exactly.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App, makeHome } from "./harness/app.mjs";

const TOOLTIP = "Quorvix — Screenshot & Annotate";
const TRAY_EVENTS = ["capture-trigger", "open-dashboard", "show-home-panel"];

let desktop;
let app;
before(async () => {
  desktop = await new Desktop({ keyring: false }).start();
  // An X11 tray: with no StatusNotifier host on the bus, the program's icon lands here.
  const tray = spawn("trayer", ["--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width", "200", "--height", "32"], {
    env: desktop.env,
    stdio: "ignore",
  });
  desktop.processes.push(tray);
  await desktop.waitFor(() => desktop.run("xdotool", ["search", "--class", "trayer"]).trim() !== "", "the tray");
  app = await App.launch(desktop);
  await recordTrayEvents(app);
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

/** Makes the toolbar page keep the tray's events in `window.__heard` without acting on them. */
async function recordTrayEvents(target) {
  await target.switchToPage("toolbar.html");
  await target.waitForPageReady();
  await target.driver.execute(
    `const [names] = arguments;
     window.__heard = [];
     const previous = window.__quorvixEvent;
     window.__quorvixEvent = (name, payload) => {
       if (names.includes(name)) window.__heard.push([name, JSON.parse(payload)]);
       else previous?.(name, payload);
     };`,
    [TRAY_EVENTS],
  );
}

/** Waits for `count` events, then a little longer to catch any extra one, and takes them all. */
async function takeHeard(target, count) {
  await target.switchToPage("toolbar.html");
  await desktop.waitFor(async () => (await target.driver.execute("return window.__heard.length")) >= count, `${count} events`);
  await sleep(400);
  return target.driver.execute("return window.__heard.splice(0)");
}

async function pick(id, target = app) {
  await target.switchToPage("toolbar.html");
  const picked = await target.invoke("automation_tray_activate", { id });
  assert.deepEqual(picked, { status: 200, body: null }, id);
}

const toolbarShown = () => desktop.visibleWindows("Quorvix").length === 1;

async function waitToolbar(shown) {
  await desktop.waitFor(() => toolbarShown() === shown, shown ? "the toolbar to show" : "the toolbar to hide");
}

describe("tray menu", () => {
  it("holds its thirteen entries, the submenu and the accelerator hints, every item enabled", async () => {
    const { status, body: menu } = await app.invoke("automation_tray_menu");
    assert.equal(status, 200);
    const summary = (entries) =>
      entries.map((e) =>
        e.kind === "separator" ? "---" : e.kind === "submenu" ? { [e.label]: summary(e.entries) } : `${e.id}: ${e.label}${e.accelerator ? ` [${e.accelerator}]` : ""}`,
      );
    assert.deepEqual(summary(menu), [
      "open_quorvix: Open Quorvix",
      "dashboard: Dashboard",
      "---",
      "region: Region Capture [Ctrl+Shift+S]",
      "fullscreen: Full Screen [Ctrl+Shift+F]",
      "window: Active Window [Ctrl+Shift+W]",
      "freeform: Freeform Draw",
      { "Delayed Capture": ["delay_3: 3 seconds", "delay_5: 5 seconds", "delay_10: 10 seconds"] },
      "---",
      "toggle_toolbar: Show/Hide Toolbar",
      "preferences: Preferences",
      "---",
      "quit: Quit Quorvix",
    ]);
    const items = (entries) => entries.flatMap((e) => (e.kind === "submenu" ? [e, ...items(e.entries)] : e.kind === "item" ? [e] : []));
    assert.ok(items(menu).every((e) => e.enabled));
  });

  it("sends each capture kind and the dashboard request to the toolbar page exactly once", async () => {
    const ids = ["region", "fullscreen", "window", "freeform", "delay_3", "delay_5", "delay_10"];
    for (const id of ids) await pick(id);
    await pick("dashboard");
    assert.deepEqual(await takeHeard(app, ids.length + 1), [...ids.map((id) => ["capture-trigger", id]), ["open-dashboard", null]]);
  });

  it("hides and shows the toolbar, and Open Quorvix shows it with its home panel", async () => {
    await waitToolbar(true);
    await pick("toggle_toolbar");
    await waitToolbar(false);
    await pick("toggle_toolbar");
    await waitToolbar(true);

    await pick("toggle_toolbar");
    await waitToolbar(false);
    await pick("open_quorvix");
    await waitToolbar(true);
    assert.deepEqual(await takeHeard(app, 1), [["show-home-panel", null]]);
    const active = desktop.run("xdotool", ["getactivewindow"]).trim();
    assert.equal(desktop.windowTitle(`0x${Number(active).toString(16)}`), "Quorvix", "the toolbar has the focus");
  });

  it("opens one Preferences window, brings it back instead of a second, and a new one once closed", async () => {
    const preferences = () => desktop.visibleWindows("Quorvix Preferences");
    await pick("preferences");
    await desktop.waitFor(() => preferences().length === 1, "the settings window");
    const geometry = desktop.geometry(preferences()[0]);
    assert.deepEqual([geometry.width, geometry.height], [500, 600]);

    desktop.run("xdotool", ["windowminimize", "--sync", preferences()[0]]);
    await desktop.waitFor(() => preferences().length === 0, "the settings window to minimize");
    await pick("preferences");
    await desktop.waitFor(() => preferences().length === 1, "the settings window back");
    await sleep(300);
    assert.equal(desktop.run("xdotool", ["search", "--name", "^Quorvix Preferences$"]).trim().split("\n").length, 1, "still one window");

    await app.switchToPage("toolbar.html");
    await app.driver.execute("return fetch(location.origin + '/shell/window_close', {method: 'POST', body: JSON.stringify({label: 'settings'})}).then((r) => r.status)");
    await desktop.waitFor(() => preferences().length === 0, "the settings window to close");
    await pick("preferences");
    await desktop.waitFor(() => preferences().length === 1, "a new settings window");
  });
});

describe("tray icon", () => {
  /** Clicks the program's icon in the X11 tray with a mouse button, then closes any menu it opened. */
  async function clickIcon(button) {
    await desktop.waitFor(() => desktop.visibleWindows(TOOLTIP).length === 1, "the tray icon");
    const icon = desktop.geometry(desktop.visibleWindows(TOOLTIP)[0]);
    const [x, y] = [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];
    desktop.run("xdotool", ["mousemove", String(x), String(y), "click", String(button)]);
    await sleep(300);
    desktop.run("xdotool", ["key", "Escape"]);
  }

  it("shows the hidden toolbar and then its home panel on a left click; a right click changes nothing", async () => {
    await pick("toggle_toolbar");
    await waitToolbar(false);

    await clickIcon(3);
    await sleep(500);
    assert.equal(toolbarShown(), false);
    await app.switchToPage("toolbar.html");
    assert.deepEqual(await app.driver.execute("return window.__heard.splice(0)"), []);

    await clickIcon(1);
    await waitToolbar(true);
    assert.deepEqual(await takeHeard(app, 1), [["show-home-panel", null]]);
  });
});

describe("global hotkeys", () => {
  it("send their capture kind on each press and nothing on release", async () => {
    desktop.run("xdotool", ["key", "ctrl+shift+s"]);
    assert.deepEqual(await takeHeard(app, 1), [["capture-trigger", "region"]]);

    desktop.run("xdotool", ["keydown", "ctrl+shift+f"]);
    assert.deepEqual(await takeHeard(app, 1), [["capture-trigger", "fullscreen"]]);
    desktop.run("xdotool", ["keyup", "ctrl+shift+f"]);
    await sleep(500);
    assert.deepEqual(await app.driver.execute("return window.__heard.splice(0)"), [], "the release sends nothing");

    // Caps Lock on: the combination still reaches the program.
    desktop.run("xdotool", ["key", "Caps_Lock", "ctrl+shift+w", "Caps_Lock"]);
    assert.deepEqual(await takeHeard(app, 1), [["capture-trigger", "window"]]);
  });

  it("held by another program, they are reported and the program goes on with a working tray", async () => {
    const second = await App.launch(desktop, { home: makeHome(desktop) });
    try {
      await recordTrayEvents(second);
      await desktop.waitFor(() => second.stderr.includes("Failed to register hotkeys"), "the hotkey report");
      const reports = second.stderr.split("\n").filter((line) => line.includes("hotkeys"));
      assert.deepEqual(reports, ["Failed to register hotkeys: Ctrl+Shift+S is already taken by another program"]);
      await pick("region", second);
      assert.deepEqual(await takeHeard(second, 1), [["capture-trigger", "region"]]);
      // The keys still belong to the first program.
      desktop.run("xdotool", ["key", "ctrl+shift+s"]);
      assert.deepEqual(await takeHeard(app, 1), [["capture-trigger", "region"]]);
      await second.switchToPage("toolbar.html");
      assert.deepEqual(await second.driver.execute("return window.__heard"), []);
    } finally {
      await second.stop();
    }
  });
});

describe("quitting", () => {
  it("Quit Quorvix ends the program with exit status 0", async () => {
    await app.switchToPage("toolbar.html");
    // The answer may be lost with the program; the exit is what counts.
    app.invoke("automation_tray_activate", { id: "quit" }).catch(() => {});
    const exit = await Promise.race([app.exited, sleep(10000, "still running", { ref: false })]);
    assert.deepEqual(exit, { code: 0, signal: null });
  });
});
