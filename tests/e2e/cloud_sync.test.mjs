// The upload worker in real pages of the program, with the real queue and history, against the fake
// cloud service: order, attempts, answers that link or not, a stalled upload, and two windows
// starting passes at once.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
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
    // (A warm editor window may check the service's version meanwhile; nothing is sent for the queue.)
    assert.deepEqual(
      cloud.requests.filter((r) => r.pathname !== "/api/version"),
      [],
    );
    assert.deepEqual(
      (await queue()).map((e) => e.attempts),
      [0, 0, 0],
    );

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

  it("an entry is never given up: once due it is sent whatever its attempts, and a failure spaces the next try", async () => {
    const many = await queueFile("many");
    for (let i = 0; i < 9; i++) await command(app, "mark_upload_failed", { id: many, error: "earlier" });
    cloud.script("POST", "/api/media/upload", { status: 500, json: { error: "Storage full" } });
    await pass();
    await pass();
    assert.deepEqual(uploadedNames(), ["many.png"], "the second pass waits for the entry's next attempt");
    const [entry] = await queue();
    assert.deepEqual([entry.status, entry.attempts, entry.last_error, entry.due], ["failed", 10, "Storage full", false]);
    assert.match(entry.next_attempt_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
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

  it("a stalled upload fails once nothing moved for 60 s; the file may have arrived, so the next pass asks the service first", async () => {
    await installPageClock(app.driver);
    let stalled;
    try {
      stalled = (await queueCapture("stalled")).id;
      cloud.script("POST", "/api/media/upload", { stall: true, late: true });
      await app.driver.execute("worker.triggerUploadSync().then(() => (window.__passEnded = true)); return true");
      await cloud.waitForRequest((r) => r.pathname === "/api/media/upload" && !r.preflight);
      await sleep(300);
      await advancePageClock(app.driver, 59_000);
      assert.equal(await app.driver.execute("return window.__passEnded ?? false"), false);
      await advancePageClock(app.driver, 1_000);
      await desktop.waitFor(() => app.driver.execute("return window.__passEnded ?? false"), "the pass to end");
      const entry = (await queue()).find((e) => e.id === stalled);
      assert.deepEqual([entry.last_error, entry.unconfirmed_sends], ["Upload stalled: nothing moved for 60 s", 1]);
    } finally {
      await app.driver.execute("window.__pageClock.restore(); return true");
    }
    // The service stored the file before it stopped answering. The user's Retry finds it there by
    // its checksum and links it, sending nothing again.
    const [{ sha256 }] = uploads().map((r) => r.parts[0]);
    await app.driver.execute("return worker.requeueUpload(arguments[0])", [stalled]);
    await desktop.waitFor(async () => (await queue()).length === 0, "the retried entry to be done");
    assert.deepEqual(
      cloud.requestsTo("GET", /^\/api\/media\?sha256=/).map((r) => r.query.sha256),
      [sha256],
    );
    assert.deepEqual(Object.fromEntries(cloud.uploadsPerChecksum()), { [sha256]: 1 });
    const mediaId = cloud.media.find((m) => m.sha256 === sha256).id;
    assert.equal((await command(app, "get_capture", { id: stalled })).uploaded_media_id, mediaId);
  });
});

describe("a slow uplink", () => {
  it("a large capture that keeps moving is not given up, however long it takes; the file arrives once", async () => {
    await installPageClock(app.driver);
    try {
      const filepath = join(home.home, "large.png");
      writeFileSync(filepath, randomBytes(24 * 1024 * 1024));
      await command(app, "queue_upload", { id: "entry-large", filepath, filename: "large.png" });
      // About 6 s of real time; the page's clock runs some 30 times faster, so the upload lasts
      // minutes by the page's timers: longer than a fixed limit, with bytes moving all along (the
      // pauses the connection's buffers make stay well below the 60 s without movement).
      cloud.script("POST", "/api/media/upload", { bytesPerSecond: 4 * 1024 * 1024 });
      await app.driver.execute("window.__passEnded = false; worker.triggerUploadSync().then(() => (window.__passEnded = true)); return true");
      let pageSeconds = 0;
      while (!(await app.driver.execute("return window.__passEnded"))) {
        await advancePageClock(app.driver, 3_000);
        pageSeconds += 3;
        await sleep(50);
        assert.ok(pageSeconds < 2000, "the upload ended");
      }
      assert.ok(pageSeconds > 120, `the upload took ${pageSeconds} s of the page's time`);
      assert.deepEqual(await queue(), []);
      assert.deepEqual([...cloud.uploadsPerChecksum().values()], [1]);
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
