// What comes from outside the program cannot freeze it or leave its history broken: a database held
// by another program, a damaged database, windows asked for at absurd sizes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome } from "./harness/app.mjs";
import { Desktop } from "./harness/desktop.mjs";
import { artifactPath } from "./harness/artifacts.mjs";
import { png } from "./harness/png.mjs";

let desktop;
before(async () => {
  desktop = await new Desktop({ keyring: false }).start();
});
after(async () => {
  await desktop?.stop();
});

/** Starts the program on a fresh home prepared by `prepare(home)` and waits for its toolbar page. */
async function launch(prepare = () => {}) {
  const home = makeHome(desktop);
  prepare(home);
  const app = await App.launch(desktop, { home });
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  return app;
}

/** Calls a shell operation from the current page with the body as given: { status, body }. */
function shellRaw(app, operation, bodyText) {
  return app.driver.execute(
    `const [operation, body] = arguments;
     return fetch(location.origin + "/shell/" + operation, { method: "POST", headers: { "Content-Type": "application/json" }, body })
       .then(async (r) => ({ status: r.status, body: JSON.parse(await r.text()) }));`,
    [operation, bodyText],
  );
}

describe("a database held by another program", () => {
  it("keeps the windows answering while a store command waits for the lock", async () => {
    const app = await launch();
    try {
      // The first store call creates the database and its table.
      assert.equal((await app.invoke("get_recent_captures", {})).status, 200);
      const database = join(app.home.dataDir, "captures.db");
      // sqlite3 takes the lock and keeps it for as long as its input stays open.
      const holder = spawn("sqlite3", [database], { stdio: ["pipe", "ignore", "pipe"] });
      let holderErrors = "";
      holder.stderr.on("data", (chunk) => (holderErrors += chunk));
      holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT count(*) FROM captures;\n.print locked\n");
      await desktop.waitFor(() => {
        const probe = spawn("sqlite3", [database, "BEGIN IMMEDIATE; ROLLBACK;"], { stdio: "ignore" });
        return new Promise((resolve) => probe.on("exit", (code) => resolve(code !== 0)));
      }, "the other program's lock");

      const record = { id: "held-lock", filepath: "/tmp/held.png", width: 1, height: 1, created_at: "2026-01-01T00:00:00.000Z" };
      await app.driver.execute(
        `window.__store = "waiting";
         fetch(location.origin + "/ipc/add_capture_record", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ record: arguments[0] }) })
           .then(async (r) => (window.__store = { status: r.status, body: await r.text() }));`,
        [record],
      );
      // While the store command waits, the window still answers: a shell call and a command of the
      // main lane both come back, and the store command is still waiting when they do.
      const started = Date.now();
      const shell = await shellRaw(app, "window_exists", JSON.stringify({ label: "toolbar" }));
      const handoff = await app.invoke("get_pending_capture", {});
      const answeredWithin = Date.now() - started;
      const store = await app.driver.execute("return window.__store");
      console.log(`window answered within ${answeredWithin} ms while the store command waited on the lock`);
      assert.deepEqual(shell, { status: 200, body: true });
      assert.deepEqual(handoff, { status: 200, body: null });
      assert.equal(store, "waiting", "the store command waits for the lock");

      // Once the other program lets go, the waiting command goes through.
      holder.stdin.end("COMMIT;\n");
      await desktop.waitFor(() => holder.exitCode !== null, "the other program to end");
      assert.equal(holderErrors, "");
      await desktop.waitFor(async () => (await app.driver.execute("return window.__store")) !== "waiting", "the store command");
      assert.deepEqual(await app.driver.execute("return window.__store"), { status: 200, body: "null" });
    } finally {
      await app.stop();
    }
  });
});

describe("a damaged database", () => {
  it("is kept aside, the history comes back from the capture files, and the user is told once", async () => {
    const id = "3f2b8c1e-9d4a-4c6b-8e2f-0a1b2c3d4e5f";
    const app = await launch((home) => {
      mkdirSync(join(home.dataDir, "captures"), { recursive: true });
      writeFileSync(join(home.dataDir, "captures", `quorvix-${id}.png`), png(40, 30));
      writeFileSync(join(home.dataDir, "captures.db"), "this file was overwritten by something else");
    });
    try {
      const listed = await app.invoke("get_captures_with_sync", { limit: 50 });
      assert.equal(listed.status, 200, JSON.stringify(listed.body));
      assert.deepEqual(
        listed.body.map((c) => [c.id, c.filepath, c.width, c.height, c.sync_status]),
        [[id, join(app.home.dataDir, "captures", `quorvix-${id}.png`), 40, 30, "local"]],
      );
      const kept = readdirSync(app.home.dataDir).filter((name) => /^captures\.db\.damaged-\d{13}$/.test(name));
      assert.equal(kept.length, 1, readdirSync(app.home.dataDir).join(", "));
      assert.equal(readFileSync(join(app.home.dataDir, kept[0]), "utf8"), "this file was overwritten by something else");

      // One message box tells the user, once.
      await desktop.waitFor(() => desktop.visibleWindows("Capture history rebuilt").length === 1, "the message box");
      const shot = artifactPath("damaged-database-notice");
      if (shot) desktop.screenshot(`${shot}.png`);
      assert.equal((await app.invoke("get_recent_captures", {})).body.length, 1);
      assert.equal(desktop.visibleWindows("Capture history rebuilt").length, 1, "no second message box");
    } finally {
      await app.stop();
    }
  });
});

describe("windows asked for at sizes no screen has", () => {
  it("keeps them within the monitors and refuses sizes that are no length", async () => {
    const app = await launch();
    try {
      const huge = { label: "huge", url: "settings.html", title: "Huge", width: 100000, height: 100000, x: 50000, y: -400 };
      assert.deepEqual(await shellRaw(app, "window_create", JSON.stringify(huge)), { status: 200, body: null });
      await desktop.waitFor(() => desktop.visibleWindows("Huge").length === 1, "the huge window");
      await desktop.waitFor(() => {
        const g = desktop.geometry(desktop.visibleWindows("Huge")[0]);
        return g.width <= desktop.width && g.height <= desktop.height;
      }, "a window no larger than the screen");
      assert.deepEqual(await shellRaw(app, "window_set_size", JSON.stringify({ label: "huge", width: 1e9, height: 300 })), { status: 200, body: null });
      await desktop.waitFor(() => desktop.geometry(desktop.visibleWindows("Huge")[0]).width <= desktop.width, "a resize no wider than the screen");

      for (const body of ['{"label":"bad","url":"settings.html","width":-5,"height":10}', '{"label":"huge","width":10,"height":0}']) {
        const operation = body.includes("url") ? "window_create" : "window_set_size";
        assert.deepEqual(await shellRaw(app, operation, body), { status: 400, body: "a window size must be a finite positive number" }, body);
      }
      assert.deepEqual(await shellRaw(app, "window_exists", JSON.stringify({ label: "bad" })), { status: 200, body: false });
    } finally {
      await app.stop();
    }
  });
});

describe("a settings file that is a named pipe", () => {
  it("neither holds the start nor the commands: the toolbar comes, and the settings are reported unreadable", async () => {
    const app = await launch((home) => {
      mkdirSync(home.dataDir, { recursive: true });
      execFileSync("mkfifo", [join(home.dataDir, "settings.json")]);
    });
    try {
      // The start treats unreadable settings as the defaults, so the toolbar is shown.
      await desktop.waitFor(() => desktop.visibleWindows("Quorvix").length >= 1, "the toolbar");
      assert.deepEqual(await app.invoke("get_settings", {}), { status: 400, body: "Failed to read settings: not a regular file" });
      const fifo = join(app.home.dataDir, "settings.json");
      assert.deepEqual(await app.invoke("read_file_bytes", { filepath: fifo }), { status: 400, body: `Failed to read file ${fifo}: not a regular file` });
    } finally {
      await app.stop();
    }
  });
});
