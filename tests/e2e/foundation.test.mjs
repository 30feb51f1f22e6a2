// The program's spine, for real: start-up and its toolbar window, the single instance, deep links,
// the command bridge from a real page, and the bridge's refusal of other origins.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { App, makeHome, runOnce, binary } from "./harness/app.mjs";
import { loadPageModules } from "./harness/page_modules.mjs";

let desktop;
before(async () => {
  desktop = await new Desktop().start();
});
after(async () => {
  await desktop?.stop();
});

async function waitForToolbar(app) {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
}

/** Starts the program for automation, waits for its toolbar page and runs `body` with it. */
async function withToolbar(body) {
  const app = await App.launch(desktop);
  try {
    await waitForToolbar(app);
    await body(app);
  } finally {
    await app.stop();
  }
}

async function hideShownToolbar(app) {
  await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar window");
  await app.driver.execute("return fetch(location.origin + '/shell/window_hide', {method: 'POST', body: '{}'}).then((r) => r.status)");
  await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 0, "the toolbar to hide");
}

describe("start-up", () => {
  it("opens one undecorated toolbar titled Quorvix, fitted to its bar, kept above other windows", async () => {
    await withToolbar(async (app) => {
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar window");
      const [id] = desktop.visibleWindows("Quorvix");
      // Created at 340 × 52, the window takes the bar's size once the page has drawn it.
      const bar = await app.driver.execute(`const r = document.getElementById("toolbar").getBoundingClientRect();
        return { width: Math.max(200, Math.ceil(r.right)), height: Math.max(40, Math.ceil(r.bottom)) };`);
      await desktop.waitFor(
        () => {
          const geometry = desktop.geometry(id);
          return geometry.width === bar.width && geometry.height === bar.height;
        },
        `the toolbar fitted to ${JSON.stringify(bar)}`,
      );
      assert.match(desktop.windowState(id), /_NET_WM_STATE_ABOVE/);
      // Undecorated: the window manager draws no frame around it.
      assert.match(desktop.xprop(["-id", id, "_NET_FRAME_EXTENTS"]), /= 0, 0, 0, 0/);
      // The page is transparent around its bar, and its style sheets apply.
      const look = await app.driver.execute(`return {
        page: getComputedStyle(document.body).backgroundColor,
        bar: getComputedStyle(document.getElementById("toolbar")).backgroundColor,
      }`);
      assert.deepEqual(look, { page: "rgba(0, 0, 0, 0)", bar: "rgba(20, 20, 22, 0.85)" });
      // Pages are served with their type and a policy that allows only the program's own scripts.
      const served = await app.driver.execute(`return fetch(location.href).then((r) => ({
        type: r.headers.get("content-type"), policy: r.headers.get("content-security-policy") }))`);
      assert.equal(served.type, "text/html; charset=utf-8");
      assert.match(served.policy, /script-src 'self';/);
      // Only the toolbar exists.
      const labels = await app.driver.execute("return fetch(location.origin + '/shell/window_list', {method: 'POST', body: '{}'}).then((r) => r.json())");
      assert.deepEqual(
        labels.filter((label) => !label.startsWith("webdriver-")),
        ["toolbar"],
      );
    });
  });

  it("writes the first-run settings and starts hidden when show_toolbar_on_start is false", async () => {
    const first = makeHome(desktop);
    const app = await App.launch(desktop, { home: first, driver: false });
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar window");
    const written = readFileSync(join(first.dataDir, "settings.json"), "utf8");
    assert.match(written, /^\{\n {2}"save_folder": null,\n/);
    assert.equal((await app.stop()).code, 0);

    const hidden = makeHome(desktop, { settings: written.replace('"show_toolbar_on_start": true', '"show_toolbar_on_start": false') });
    const quiet = await App.launch(desktop, { home: hidden });
    try {
      await waitForToolbar(quiet);
      await sleep(500);
      assert.deepEqual(desktop.visibleWindows("Quorvix"), []);
    } finally {
      await quiet.stop();
    }
  });

  it("shows the toolbar when the settings cannot be read", async () => {
    for (const settings of ["{ not json", '{"auto_copy_clipboard": true}']) {
      const app = await App.launch(desktop, { home: makeHome(desktop, { settings }), driver: false });
      try {
        await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar window");
      } finally {
        assert.equal((await app.stop()).code, 0);
      }
    }
  });

  it("ends with the cause and a failure status when it cannot start", async () => {
    const home = makeHome(desktop);
    const result = await new Promise((resolveRun) => {
      import("node:child_process").then(({ execFile }) =>
        execFile(binary, [], { env: { ...home.env, PATH: process.env.PATH } }, (error, stdout, stderr) => resolveRun({ code: error?.code ?? 0, stderr })),
      );
    });
    assert.notEqual(result.code, 0);
    assert.match(result.stderr, /^error while running Quorvix Vidirir: /);
  });

  it("answers --version and --help without starting", async () => {
    const home = makeHome(desktop);
    assert.deepEqual(await runOnce(desktop, home, ["--version"]), { code: 0, stdout: "0.2.2\n", stderr: "" });
    const help = await runOnce(desktop, home, ["--help"]);
    assert.equal(help.code, 0);
    assert.match(help.stdout, /^Usage: quorvix-vidirir/);
    assert.deepEqual(desktop.visibleWindows("Quorvix"), []);
  });
});

describe("single instance and deep links", () => {
  it("a second start opens nothing new, exits 0 and brings the hidden toolbar forward", async () => {
    await withToolbar(async (app) => {
      await hideShownToolbar(app);

      const second = await runOnce(desktop, app.home);
      assert.equal(second.code, 0, second.stderr);
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar to come back");
      assert.equal(app.child.exitCode, null, "the first instance keeps running");
    });
  });

  it("quorvix://auth brings the toolbar forward and quorvix://upload does nothing", async () => {
    await withToolbar(async (app) => {
      await hideShownToolbar(app);

      for (const url of ["quorvix://upload", "quorvix://x/other"]) {
        assert.equal((await runOnce(desktop, app.home, [url])).code, 0);
      }
      await sleep(700);
      assert.deepEqual(desktop.visibleWindows("Quorvix"), [], "links that do not name auth are ignored");

      assert.equal((await runOnce(desktop, app.home, ["quorvix://auth?code=1234"])).code, 0);
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar to come forward");
    });
  });

  it("takes the scheme in any case: QUORVIX://auth is a deep link, not an unknown argument", async () => {
    await withToolbar(async (app) => {
      await hideShownToolbar(app);

      const second = await runOnce(desktop, app.home, ["QUORVIX://auth"]);
      assert.deepEqual(second, { code: 0, stdout: "", stderr: "" });
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar to come forward");
    });
  });

  it("ends cleanly with status 0 on SIGTERM and SIGINT", async () => {
    for (const signal of ["SIGTERM", "SIGINT"]) {
      const app = await App.launch(desktop, { driver: false });
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length === 1, "the toolbar window");
      app.child.kill(signal);
      assert.deepEqual(await app.exited, { code: 0, signal: null });
    }
  });
});

describe("command bridge", () => {
  it("round-trips a 5 MiB byte array from a real page byte for byte, and consumes it", async () => {
    await withToolbar(async (app) => {
      const outcome = await app.driver.execute(`
        const size = 5 * 1024 * 1024;
        const bytes = new Uint8Array(size);
        for (let i = 0; i < size; i++) bytes[i] = (i * 2654435761) >>> 24;
        const call = (command, body) => fetch(location.origin + "/ipc/" + command, { method: "POST", headers: { "Content-Type": "application/json" }, body })
          .then(async (r) => ({ status: r.status, text: await r.text() }));
        const stored = await call("set_pending_capture", '{"data":[' + bytes.join(",") + ']}');
        const taken = await call("get_pending_capture", "{}");
        const back = Uint8Array.from(JSON.parse(taken.text));
        let same = back.length === size;
        for (let i = 0; same && i < size; i++) same = back[i] === bytes[i];
        const again = await call("get_pending_capture", "{}");
        return { stored, same, again };`);
      assert.deepEqual(outcome.stored, { status: 200, text: "null" });
      assert.equal(outcome.same, true);
      assert.deepEqual(outcome.again, { status: 200, text: "null" });
    });
  });

  it("answers byte results raw to the page wrappers that ask for them, byte for byte", async () => {
    await withToolbar(async (app) => {
      const size = 5 * 1024 * 1024;
      const content = Buffer.alloc(size);
      for (let i = 0; i < size; i++) content[i] = (i * 2654435761) >>> 24;
      writeFileSync(join(app.home.home, "big.png"), content);
      writeFileSync(join(app.home.home, "empty.png"), "");
      await loadPageModules(app.driver, { ipc: "shared/ipc.ts" });
      const outcome = await app.driver.execute(
        `const [dir, size] = arguments;
        const big = new Uint8Array(size);
        for (let i = 0; i < size; i++) big[i] = (i * 2654435761) >>> 24;
        const same = (a, b) => a instanceof Uint8Array && a.length === b.length && a.every((v, i) => v === b[i]);
        // What the core puts on the wire for a page that asks for a raw form.
        const wire = (command, args, accept) =>
          fetch(location.origin + "/ipc/" + command, { method: "POST", headers: { "Content-Type": "application/json", Accept: accept }, body: JSON.stringify(args) })
            .then(async (r) => [r.status, r.headers.get("Content-Type"), (await r.arrayBuffer()).byteLength]);
        const bytes = "application/octet-stream";
        const list = "application/vnd.quorvix.byte-list";

        const file = await ipc.invokeBytes("read_file_bytes", { filepath: dir + "/big.png" });
        const empty = await ipc.invokeBytes("read_file_bytes", { filepath: dir + "/empty.png" });
        const missing = await ipc.invokeBytes("read_file_bytes", { filepath: dir + "/missing.png" }).catch((e) => e);
        await ipc.invoke("set_pending_capture", { data: big });
        const pending = await ipc.invokeBytes("get_pending_capture");
        const none = await ipc.invokeBytes("get_pending_capture");
        await ipc.invoke("set_multi_pending", { images: [big.subarray(0, 1000), new Uint8Array(0), big] });
        const images = await ipc.invokeByteLists("get_multi_pending");
        return {
          file: same(file, big),
          empty: same(empty, new Uint8Array(0)),
          missing,
          pending: same(pending, big),
          none,
          images: images.length === 3 && same(images[0], big.subarray(0, 1000)) && same(images[1], new Uint8Array(0)) && same(images[2], big),
          wire: [
            await wire("read_file_bytes", { filepath: dir + "/big.png" }, bytes),
            await wire("read_file_bytes", { filepath: dir + "/empty.png" }, bytes),
            await wire("get_pending_capture", {}, bytes),
            await wire("get_multi_pending", {}, list),
            await wire("get_device_id", {}, bytes),
            await wire("read_file_bytes", { filepath: dir + "/big.png" }, "*/*"),
          ],
        };`,
        [app.home.home, size],
      );
      assert.equal(outcome.file, true);
      assert.equal(outcome.empty, true);
      assert.match(outcome.missing, /^Failed to read file .*missing\.png: No such file or directory/);
      assert.equal(outcome.pending, true);
      assert.equal(outcome.none, null);
      assert.equal(outcome.images, true);
      const [deviceId, unasked] = outcome.wire.slice(4);
      assert.deepEqual(outcome.wire.slice(0, 4), [
        [200, "application/octet-stream", size],
        [200, "application/octet-stream", 0],
        [200, "application/json", 4],
        [200, "application/vnd.quorvix.byte-list", 4],
      ]);
      assert.deepEqual(deviceId.slice(0, 2), [200, "application/json"]);
      assert.deepEqual(unasked.slice(0, 2), [200, "application/json"]);
      assert.ok(unasked[2] > 3 * size);
    });
  });

  it("answers errors as JSON strings with a failure status", async () => {
    await withToolbar(async (app) => {
      assert.deepEqual(await app.invoke("no_such_command"), { status: 400, body: "Command no_such_command not found" });
      const refused = await app.invoke("set_pending_capture", { data: [1, 256] });
      assert.equal(refused.status, 400);
      assert.match(refused.body, /^invalid args `data` for command `set_pending_capture`: /);
    });
  });

  it("refuses every command and shell call from a page of another origin", async () => {
    const server = createServer((request, response) => {
      response.setHeader("Content-Type", "text/html");
      response.end("<!doctype html><title>elsewhere</title><p>another site</p>");
    });
    await new Promise((resolveListen) => server.listen(0, "127.0.0.1", resolveListen));
    try {
      await withToolbar(async (app) => {
        const toolbar = await app.switchToPage("toolbar.html");
        const other = await app.driver.newWindow();
        await app.driver.switchTo(other.handle);
        await app.driver.navigate(`http://127.0.0.1:${server.address().port}/`);
        const attempts = await app.driver.execute(`
          const attempt = (path, body) => fetch("quorvix-app://localhost" + path, { method: "POST", headers: { "Content-Type": "application/json" }, body })
            .then(async (r) => "status " + r.status + " " + await r.text(), (e) => "rejected");
          return Promise.all([
            attempt("/ipc/get_settings", "{}"),
            attempt("/ipc/set_pending_capture", '{"data":[1,2,3]}'),
            attempt("/shell/window_hide", '{"label":"toolbar"}'),
          ]);`);
        for (const result of attempts) assert.ok(result === "rejected" || result.startsWith("status 403"), result);

        await app.driver.switchTo(toolbar);
        assert.deepEqual(await app.invoke("get_pending_capture"), { status: 200, body: null }, "nothing was stored");
        assert.equal(desktop.visibleWindows("Quorvix").length, 1, "the toolbar was not hidden");
      });
    } finally {
      server.close();
    }
  });
});
