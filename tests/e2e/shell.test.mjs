// The shell facilities pages use, from a real page: windows by label with their options, the
// destroyed notification, broadcast events reaching every page, the primary monitor, message boxes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { Desktop } from "./harness/desktop.mjs";
import { App } from "./harness/app.mjs";

let desktop;
let app;
before(async () => {
  desktop = await new Desktop({ keyring: false }).start();
  app = await App.launch(desktop);
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
});
after(async () => {
  await app?.stop();
  await desktop?.stop();
});

/** Calls a shell operation from the toolbar page: { status, body }. */
async function shell(operation, args = {}) {
  await app.switchToPage("toolbar.html");
  return app.driver.execute(
    `const [operation, args] = arguments;
     return fetch(location.origin + "/shell/" + operation, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
       .then(async (r) => ({ status: r.status, body: JSON.parse(await r.text()) }));`,
    [operation, args],
  );
}

describe("windows by label", () => {
  it("creates a centred window once, shows, hides and closes it, and tells every page when it is gone", async () => {
    await app.driver.execute(`window.__destroyed = [];
      window.__quorvixEvent = ((previous) => (name, payload) => { if (name === "shell:window-destroyed") window.__destroyed.push(JSON.parse(payload).label); previous?.(name, payload); })(window.__quorvixEvent);`);
    const options = { label: "dashboard", url: "dashboard.html", title: "Quorvix — Dashboard", width: 900, height: 650, center: true };
    assert.deepEqual(await shell("window_create", options), { status: 200, body: null });
    assert.equal((await shell("window_create", options)).status, 400, "a label is unique");
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — Dashboard").length === 1, "the dashboard window");
    const [id] = desktop.visibleWindows("Quorvix — Dashboard");
    const geometry = desktop.geometry(id);
    assert.deepEqual([geometry.width, geometry.height], [900, 650]);
    assert.ok(Math.abs(geometry.x + geometry.width / 2 - desktop.width / 2) <= 40, `centred horizontally: ${JSON.stringify(geometry)}`);

    assert.deepEqual(await shell("window_exists", { label: "dashboard" }), { status: 200, body: true });
    await shell("window_hide", { label: "dashboard" });
    assert.deepEqual(await shell("window_is_visible", { label: "dashboard" }), { status: 200, body: false });
    await shell("window_show", { label: "dashboard" });
    assert.deepEqual(await shell("window_is_visible", { label: "dashboard" }), { status: 200, body: true });

    await shell("window_close", { label: "dashboard" });
    assert.deepEqual(await shell("window_exists", { label: "dashboard" }), { status: 200, body: false });
    await desktop.waitFor(async () => (await app.driver.execute("return window.__destroyed")).includes("dashboard"), "the destroyed event");
  });

  it("refuses windows that would show anything but a page of ours", async () => {
    for (const url of ["https://example.com/", "file:///etc/passwd", "/etc/passwd", "../x.html", ""]) {
      const created = await shell("window_create", { label: `x${url.length}`, url });
      assert.equal(created.status, 400, url);
    }
  });

  it("resizes and moves a window in logical points and reads it back in device pixels", async () => {
    await shell("window_create", { label: "probe", url: "settings.html", title: "Probe", width: 300, height: 200, resizable: false, decorations: false, x: 100, y: 120 });
    await desktop.waitFor(() => desktop.visibleWindows("Probe").length === 1, "the probe window");
    await shell("window_set_size", { label: "probe", width: 420, height: 260 });
    await shell("window_set_position", { label: "probe", x: 200, y: 150 });
    await desktop.waitFor(() => {
      const g = desktop.geometry(desktop.visibleWindows("Probe")[0]);
      return g.width === 420 && g.height === 260 && g.x === 200 && g.y === 150;
    }, "the new size and place");
    assert.deepEqual(await shell("window_outer_position", { label: "probe" }), { status: 200, body: { x: 200, y: 150 } });
    assert.deepEqual(await shell("window_inner_size", { label: "probe" }), { status: 200, body: { width: 420, height: 260 } });
    assert.deepEqual(await shell("monitor_primary"), { status: 200, body: { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 } });
    await shell("window_close", { label: "probe" });
  });
});

describe("events and dialogs", () => {
  it("broadcasts a page's event to every page, payload intact", async () => {
    await shell("window_create", { label: "listener", url: "settings.html", title: "Listener", width: 300, height: 200 });
    await app.switchToPage("settings.html");
    await app.waitForPageReady();
    await app.driver.execute(`window.__heard = []; const previous = window.__quorvixEvent;
      window.__quorvixEvent = (name, payload) => { window.__heard.push([name, JSON.parse(payload)]); previous?.(name, payload); };`);
    const payload = { bytes: [0, 1, 255], text: '\u2028 </script> "quoted"' };
    assert.deepEqual(await shell("event_emit", { event: "capture-complete", payload }), { status: 200, body: null });
    await app.switchToPage("settings.html");
    await desktop.waitFor(async () => (await app.driver.execute("return window.__heard.length")) > 0, "the event");
    // The toolbar page answers a capture-complete with an editor and its capture-ready: only the
    // event sent is compared.
    const heard = await app.driver.execute("return window.__heard");
    assert.deepEqual(
      heard.filter(([name]) => name === "capture-complete"),
      [["capture-complete", payload]],
    );
    assert.equal((await shell("event_emit", { payload })).status, 400, "an event needs a name");
    await shell("window_close", { label: "listener" });
  });

  it("answers a message box with the pressed button's label", async () => {
    await app.switchToPage("toolbar.html");
    await app.driver.execute(`window.__answer = "pending";
      fetch(location.origin + "/shell/dialog_message", { method: "POST", body: JSON.stringify({ title: "Screen Recording Permission Required", message: "text", kind: "warning", buttons: ["Cancel", "Open Settings"] }) })
        .then((r) => r.json()).then((v) => (window.__answer = v));`);
    await desktop.waitFor(() => desktop.visibleWindows("Screen Recording Permission Required").length === 1, "the message box");
    const [box] = desktop.visibleWindows("Screen Recording Permission Required");
    desktop.run("xdotool", ["windowactivate", "--sync", box, "key", "Return"]);
    await desktop.waitFor(async () => (await app.driver.execute("return window.__answer")) !== "pending", "the answer");
    assert.equal(await app.driver.execute("return window.__answer"), "Open Settings");
  });
});
