// The upload worker in real pages of the program, with the real queue and history, against the fake
// cloud service: order, attempts, answers that link or not, a stalled upload, and two windows
// starting passes at once.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep } from "./harness/desktop.mjs";
import { cloudAppForFile, command, loadCloudModules } from "./harness/cloud_app.mjs";
import { advancePageClock, installPageClock } from "./harness/page_modules.mjs";
import { png } from "./harness/png.mjs";

const TOKEN = "qvx_e2e_sync";
const file = cloudAppForFile({ tokens: [TOKEN] });
let desktop;
let cloud;
let app;
let home;
let toolbar;

let fileCount = 0;

/** Queues a PNG file written into the test home under `name` (no capture record of that id). */
async function queueFile(name) {
  const filepath = join(home.home, `${name}-${++fileCount}.png`);
  writeFileSync(filepath, png(2, 2, fileCount));
  await command(app, "queue_upload", { id: `entry-${name}-${fileCount}`, filepath, filename: `${name}.png` });
  return `entry-${name}-${fileCount}`;
}

/** Records a capture in the history and queues it as the editor does; answers its record. */
async function queueCapture(name) {
  const record = await command(app, "create_capture_from_bytes", { pngBytes: [...png(2, 2, ++fileCount)], width: 2, height: 2, annotationsJson: null });
  await command(app, "queue_upload", { id: record.id, filepath: record.filepath, filename: `${name}.png` });
  return record;
}

const queue = () => command(app, "get_pending_uploads");
const pass = () => app.driver.execute("return worker.triggerUploadSync()");
const uploads = () => cloud.requestsTo("POST", "/api/media/upload");
const uploadedNames = () => uploads().map((r) => r.parts[0].filename);

before(async () => ({ desktop, cloud, app, home, toolbar } = await file.ready()));
beforeEach(async () => {
  await app.driver.switchTo(toolbar);
  await command(app, "store_token", { token: TOKEN });
  for (const entry of await queue()) await command(app, "mark_upload_done", { id: entry.id });
  await loadCloudModules(app, cloud, ["worker"]);
  cloud.reset();
});

describe("one pass", () => {
  it("signed out does nothing; after sign-in the next pass sends oldest first with only the token and links the capture", async () => {
    await command(app, "clear_token");
    const capture = await queueCapture("first");
    await sleep(1100);
    await queueFile("second");
    await sleep(1100);
    await queueFile("third");
    await pass();
    assert.deepEqual(cloud.requests, []);
    assert.deepEqual((await queue()).map((e) => e.attempts), [0, 0, 0]);

    await command(app, "store_token", { token: TOKEN });
    await pass();
    assert.deepEqual(uploadedNames(), ["first.png", "second.png", "third.png"]);
    for (const upload of uploads()) {
      assert.equal(upload.headers.authorization, `Bearer ${TOKEN}`);
      assert.equal(upload.headers["x-quorvix-client"], undefined);
      assert.equal(upload.headers["x-quorvix-client-version"], undefined);
      assert.equal(upload.parts[0].name, "file");
      assert.equal(upload.parts[0].contentType, "image/png");
    }
    assert.equal(uploads()[0].parts[0].sha256, cloud.media.at(-1).sha256);
    assert.deepEqual(await queue(), []);
    const linked = await command(app, "get_capture", { id: capture.id });
    assert.equal(linked.uploaded_media_id, cloud.media.find((m) => m.filename === "first.png").id);
  });

  it("an entry at 4 attempts is sent and fails to 5; one at 5 is neither sent nor marked", async () => {
    const four = await queueFile("four");
    const five = await queueFile("five");
    for (let i = 0; i < 4; i++) await command(app, "mark_upload_failed", { id: four, error: "earlier" });
    for (let i = 0; i < 5; i++) await command(app, "mark_upload_failed", { id: five, error: "earlier" });
    cloud.script("POST", "/api/media/upload", { status: 500, json: { error: "Storage full" } }, { times: Infinity });
    await pass();
    await pass();
    assert.deepEqual(uploadedNames(), ["four.png"]);
    const entries = Object.fromEntries((await queue()).map((e) => [e.id, [e.status, e.attempts, e.last_error]]));
    assert.deepEqual(entries, { [four]: ["failed", 5, "Storage full"], [five]: ["failed", 5, "earlier"] });
  });

  it("records the answers that fail: an error text, a bare status, a 426, a missing file", async () => {
    const recorded = [];
    const lastError = async (id) => (await queue()).find((e) => e.id === id)?.last_error;
    for (const answer of [{ status: 500 }, { status: 426, json: { message: "Update required to sync" } }, { status: 403, json: { error: "Free tier limit reached" } }]) {
      const id = await queueFile("failing");
      cloud.script("POST", "/api/media/upload", answer);
      await pass();
      recorded.push(await lastError(id));
      await command(app, "mark_upload_done", { id });
    }
    await command(app, "queue_upload", { id: "entry-gone", filepath: join(home.home, "deleted.png"), filename: "deleted.png" });
    await pass();
    recorded.push(await lastError("entry-gone"));
    assert.deepEqual(recorded, ["HTTP 500", "HTTP 426", "Free tier limit reached", "Unknown error"]);
    assert.equal(uploads().length, 3, "the missing file was not sent");
    assert.equal(await app.driver.execute('return document.querySelectorAll("[data-quorvix-update-gate]").length'), 0);
  });

  it("a success that is not JSON removes the entry and links nothing", async () => {
    const capture = await queueCapture("plain");
    cloud.script("POST", "/api/media/upload", { status: 200, body: "uploaded" });
    await pass();
    assert.deepEqual(await queue(), []);
    assert.equal((await command(app, "get_capture", { id: capture.id })).uploaded_media_id, null);
  });

  it("a stalled upload fails after 120 s like a network error, and the next pass runs", async () => {
    await installPageClock(app.driver);
    try {
      const stalled = await queueFile("stalled");
      cloud.script("POST", "/api/media/upload", { stall: true });
      await app.driver.execute("worker.triggerUploadSync().then(() => (window.__passEnded = true)); return true");
      await cloud.waitForRequest((r) => r.pathname === "/api/media/upload" && !r.preflight);
      await advancePageClock(app.driver, 119_000);
      assert.equal(await app.driver.execute("return window.__passEnded ?? false"), false);
      await advancePageClock(app.driver, 1_000);
      await desktop.waitFor(() => app.driver.execute("return window.__passEnded ?? false"), "the pass to end");
      assert.equal((await queue()).find((e) => e.id === stalled).last_error, "Request timed out after 120 s");
      await pass();
      assert.deepEqual(await queue(), []);
    } finally {
      await app.driver.execute("window.__pageClock.restore(); return true");
    }
  });
});

describe("two windows", () => {
  it("passes started at once in two windows send each entry once; without the lock they would not", async () => {
    await app.driver.execute(
      `return fetch(location.origin + "/shell/window_create", { method: "POST", body: JSON.stringify({ label: "settings", url: "settings.html", width: 400, height: 300 }) }).then((r) => r.status)`,
    );
    const other = await app.switchToPage("settings.html");
    await app.waitForPageReady();
    await loadCloudModules(app, cloud, ["worker"]);
    await app.driver.switchTo(toolbar);

    async function bothAtOnce() {
      cloud.reset();
      cloud.script("POST", "/api/media/upload", { delayMs: 700 }, { times: Infinity });
      for (let i = 0; i < 3; i++) await queueFile("both");
      await app.driver.execute("window.__passEnded = false; worker.triggerUploadSync().then(() => (window.__passEnded = true)); return true");
      await app.driver.switchTo(other);
      await app.driver.execute("window.__passEnded = false; worker.triggerUploadSync().then(() => (window.__passEnded = true)); return true");
      await desktop.waitFor(() => app.driver.execute("return window.__passEnded"), "the second window's pass", 20000);
      await app.driver.switchTo(toolbar);
      await desktop.waitFor(() => app.driver.execute("return window.__passEnded"), "the toolbar's pass", 20000);
      return uploads().length;
    }

    assert.equal(await bothAtOnce(), 3);
    assert.deepEqual(await queue(), []);

    // The same race with the lock taken away from both pages: the fault the lock prevents.
    for (const handle of [toolbar, other]) {
      await app.driver.switchTo(handle);
      await app.driver.execute('Object.defineProperty(navigator, "locks", { value: undefined, configurable: true }); return true');
    }
    await app.driver.switchTo(toolbar);
    assert.ok((await bothAtOnce()) > 3, "without the lock an entry is sent twice");
    for (const handle of [toolbar, other]) {
      await app.driver.switchTo(handle);
      await app.driver.execute('delete navigator.locks; return "locks" in navigator');
    }
  });
});
