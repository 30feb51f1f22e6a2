// The dashboard window of the real program against the fake cloud service: counters and cards,
// filters and search, the bulk actions on a mixed selection, imports through the native dialogs,
// the collections page signed in and out, and the thumbnails of a long history read lazily.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { cloudAppForFile, command, loadCloudModules } from "./harness/cloud_app.mjs";
import { KEY } from "./editor_support.mjs";
import { ELEMENT } from "./harness/webdriver.mjs";
import { DASHBOARD_WINDOW, clearHistory, fileReads, installProbes, objectUrls, progressTexts, reads, seedCaptures, shell, toasts } from "./dashboard_support.mjs";
import { png } from "./harness/png.mjs";

const TOKEN = "qvx_e2e_dashboard";
const file = cloudAppForFile({ tokens: [TOKEN] });
let desktop;
let cloud;
let app;
let home;
let browser;
let dashboard;

const js = (script, args = []) => app.driver.execute(script, args);
const text = (selector) => js("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const isShown = (selector) => js("const e = document.querySelector(arguments[0]); return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0", [selector]);
const count = (selector) => js("return document.querySelectorAll(arguments[0]).length", [selector]);
const cardNames = (grid) => js("return [...document.querySelectorAll(arguments[0] + ' .card-name')].map((e) => e.textContent)", [grid]);

async function click(selector) {
  await app.driver.click(await app.driver.find(selector));
}

/** Points at a media card, which shows its check box, and ticks the box, as real input. */
async function tick(cardSelector) {
  const card = await app.driver.find(cardSelector);
  const box = await app.driver.find(`${cardSelector} .card-check input`);
  await app.driver.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: { [ELEMENT]: card }, x: 0, y: 0 },
        { type: "pointerMove", origin: { [ELEMENT]: box }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await app.driver.releaseActions();
}

/** A click on the element with Control held, as real input. */
async function ctrlClick(selector) {
  const element = await app.driver.find(selector);
  await app.driver.actions([
    { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: KEY.control }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: KEY.control }] },
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }, { type: "pause" }],
    },
  ]);
  await app.driver.releaseActions();
}

async function waitUntil(check, what, timeoutMs = 10000) {
  await desktop.waitFor(check, what, timeoutMs);
}

async function waitForToast(message, kind = "success") {
  try {
    await waitUntil(async () => (await toasts(app)).some(([k, t]) => k === kind && t === message), `the toast ${message}`);
  } catch (error) {
    throw new Error(`${error.message}; shown: ${JSON.stringify(await toasts(app))}`, { cause: error });
  }
}

/** Loads the page afresh (its state starts over), with the probes in place. */
async function reloadDashboard() {
  await app.driver.switchTo(dashboard);
  await js("location.reload(); return true");
  await app.waitForPageReady();
  await installProbes(app);
  await waitUntil(async () => (await text("#stat-collections")) !== "—", "the overview to load");
}

async function openPage(name) {
  await click(`.nav-item[data-page="${name}"]`);
  await waitUntil(() => isShown(`#page-${name}`), `the ${name} page`);
}

/** Opens the media library and waits until its grid or its empty state shows. */
async function openMedia() {
  await openPage("media");
  await waitUntil(async () => (await count("#media-grid .card")) > 0 || (await isShown("#media-empty")), "the media library to load");
}

function cloudMedia(id, name) {
  return { id, width: 640, height: 400, createdAt: new Date().toISOString(), sourceUrl: `https://cdn.example.test/u/${name}`, thumbnailUrl: "", storageUrl: "" };
}

function cloudCollection(id, title) {
  return { id, title, slug: `slug-${id}`, createdAt: new Date().toISOString(), status: "active", items: [] };
}

before(async () => {
  ({ desktop, cloud, app, home, browser } = await file.ready());
  await shell(app, "window_create", DASHBOARD_WINDOW);
  dashboard = await app.switchToPage("dashboard.html");
  await app.waitForPageReady();
});

beforeEach(async () => {
  await app.driver.switchTo(dashboard);
  await command(app, "store_token", { token: TOKEN });
  await clearHistory(app);
  cloud.media.length = 0;
  cloud.collections.length = 0;
  cloud.reset();
});

describe("overview", () => {
  it("counts at most 50 local captures, shows 8 cards of the newest, and the queue and collections", async () => {
    const names = Array.from({ length: 60 }, (_, i) => `capture-${i + 1}.png`);
    const records = await seedCaptures(app, home, names);
    await command(app, "queue_upload", { id: records[0].id, filepath: records[0].filepath, filename: "capture-1.png" });
    cloud.collections.push(cloudCollection("c1", "One"), cloudCollection("c2", "Two"));
    await reloadDashboard();
    await waitUntil(async () => (await count("#overview-grid .card")) === 8, "8 cards");
    assert.equal(await text("#stat-local"), "50");
    assert.equal(await text("#stat-pending"), "1");
    assert.equal(await text("#stat-collections"), "2");
    assert.deepEqual(await cardNames("#overview-grid"), names.slice(0, 8));
    assert.equal(await text("#overview-grid .card-size"), "16x10");
  });

  it("signed out shows -- for collections and no user; a capture deleted from its card goes", async () => {
    await seedCaptures(app, home, ["keep.png", "drop.png"]);
    await command(app, "clear_token");
    await reloadDashboard();
    assert.equal(await text("#stat-collections"), "--");
    assert.equal(await isShown("#sidebar-user"), false);
    await waitUntil(async () => (await count("#overview-grid .card")) === 2, "2 cards");
    await click("#overview-grid .card:nth-child(2) [data-action=delete]");
    await waitForToast("Capture deleted");
    assert.deepEqual(await cardNames("#overview-grid"), ["keep.png"]);
    assert.deepEqual(
      (await command(app, "get_recent_captures", { limit: 10 })).map((r) => r.filepath.split("/").pop()),
      ["keep.png"],
    );
  });

  it("shows one set of cards when loads overlap", async () => {
    await seedCaptures(
      app,
      home,
      Array.from({ length: 10 }, (_, i) => `c-${i}.png`),
    );
    await reloadDashboard();
    await js(`const nav = (page) => document.querySelector('.nav-item[data-page="' + page + '"]').click();
      nav("media"); nav("overview"); nav("media"); nav("overview"); return true`);
    await waitUntil(async () => (await count("#overview-grid .card")) >= 8, "the overview's cards");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await count("#overview-grid .card"), 8);
    assert.equal(await count("#media-grid .card"), 0, "the media library's late answer is not shown");
  });

  it("shows the signed-in user in the sidebar", async () => {
    cloud.user = { name: "Ada Lovelace", email: "ada@example.test", image: null };
    await reloadDashboard();
    await waitUntil(() => isShown("#sidebar-user"), "the user block");
    assert.deepEqual([await text("#sidebar-name"), await text("#sidebar-email"), await isShown("#sidebar-avatar")], ["Ada Lovelace", "ada@example.test", false]);
  });
});

describe("media library", () => {
  it("filters by source, searches file names ignoring case, and shows the empty state", async () => {
    await seedCaptures(app, home, ["screenshot-1.png", "capture-2.png", "photo.png"]);
    cloud.media.push(cloudMedia("m1", "diagram.png"));
    await reloadDashboard();
    await openMedia();
    assert.deepEqual(await cardNames("#media-grid"), ["screenshot-1.png", "capture-2.png", "photo.png", "diagram.png"]);
    assert.deepEqual(await js("return [...document.querySelectorAll('#media-grid .sync-badge:not([hidden])')].map((e) => e.textContent)"), [
      "Local only",
      "Local only",
      "Local only",
    ]);

    await click('.pill[data-filter="cloud"]');
    assert.deepEqual(await cardNames("#media-grid"), ["diagram.png"]);
    await click('.pill[data-filter="local"]');
    assert.equal(await count("#media-grid .card"), 3);
    await click('.pill[data-filter="all"]');

    await app.driver.type(await app.driver.find("#media-search"), "SHOT");
    assert.deepEqual(await cardNames("#media-grid"), ["screenshot-1.png"]);
    assert.equal(await isShown("#media-empty"), false);
    await app.driver.type(await app.driver.find("#media-search"), "zzz");
    assert.equal(await count("#media-grid .card"), 0);
    assert.equal(await isShown("#media-empty"), true);
  });

  it("with the cloud filter while signed out shows No media found", async () => {
    await seedCaptures(app, home, ["a.png"]);
    cloud.media.push(cloudMedia("m1", "cloud.png"));
    await command(app, "clear_token");
    await reloadDashboard();
    await openMedia();
    await click('.pill[data-filter="cloud"]');
    assert.equal(await isShown("#media-empty"), true);
    assert.equal(await text("#media-empty .empty-title"), "No media found");
    assert.equal(cloud.requestsTo("GET", /^\/api\/media/).length, 0);
  });

  it("shows each sync state with its badge", async () => {
    const [pending, failed, synced] = await seedCaptures(app, home, ["p.png", "f.png", "s.png", "l.png"]);
    await command(app, "queue_upload", { id: pending.id, filepath: pending.filepath, filename: "p.png" });
    await command(app, "queue_upload", { id: failed.id, filepath: failed.filepath, filename: "f.png" });
    await command(app, "mark_upload_failed", { id: failed.id, error: "boom" });
    await command(app, "update_capture", { id: synced.id, pngBytes: null, annotationsJson: null, uploadedMediaId: "m9" });
    await reloadDashboard();
    await openMedia();
    const badges = await js("return [...document.querySelectorAll('#media-grid .sync-badge')].map((b) => [b.textContent, b.title, getComputedStyle(b).color])");
    assert.deepEqual(badges, [
      ["Syncing", "Waiting to sync to Quorvix", "rgb(191, 219, 254)"],
      ["Sync failed", "Last sync attempt failed — will retry", "rgb(252, 165, 165)"],
      ["Synced", "Uploaded to Quorvix", "rgb(134, 239, 172)"],
      ["Local only", "Only on this device", "rgb(252, 211, 77)"],
    ]);
    // Only the failed capture says why, and offers to try again.
    const reasons = await js(
      "return [...document.querySelectorAll('#media-grid .card')].map((c) => [c.querySelector('.sync-reason').hidden ? null : c.querySelector('.sync-reason').textContent, !c.querySelector('[data-action=retry]').hidden])",
    );
    assert.deepEqual(reasons, [
      [null, false],
      ["boom", true],
      [null, false],
      [null, false],
    ]);
  });

  it("Retry sends a failed capture again at once and shows it synced, also one the worker had held back", async () => {
    const [failed] = await seedCaptures(app, home, ["f.png"]);
    await command(app, "queue_upload", { id: failed.id, filepath: failed.filepath, filename: "f.png" });
    await command(app, "mark_upload_failed", { id: failed.id, error: "Service Unavailable", retryAfterSeconds: 3600 });
    // Two sends without an answer, and a service that cannot be asked about them: held back.
    await command(app, "record_upload_progress", { id: failed.id, unconfirmedSends: 2 });
    cloud.offersChecksumLookup = false;
    try {
      await reloadDashboard();
      await openMedia();
      assert.equal(await text("#media-grid .card .sync-reason"), "Service Unavailable");
      if (process.env.QV_SHOTS) writeFileSync(join(process.env.QV_SHOTS, "dashboard-failed.png"), await app.driver.screenshot());
      // (A click from the page: the floating toolbar may lie over the card on the test screen.)
      await js("document.querySelector('#media-grid .card [data-action=\"retry\"]').click(); return true");
      await waitUntil(async () => (await text("#media-grid .card .sync-text")) === "Synced", "the card to show the capture synced", 15000);
      assert.deepEqual(await command(app, "get_pending_uploads"), []);
      const [upload] = cloud.requestsTo("POST", "/api/media/upload");
      assert.equal(upload.parts[0].filename, "f.png");
      assert.equal((await command(app, "get_capture", { id: failed.id })).uploaded_media_id, cloud.media[0].id);
      assert.equal(await isShown('#media-grid .card [data-action="retry"]'), false);
    } finally {
      cloud.offersChecksumLookup = true;
    }
  });
});

describe("bulk actions", () => {
  /** Two local captures and one cloud item, all selected: by box, by Ctrl-click, by box. */
  async function selectTwoLocalOneCloud() {
    await seedCaptures(app, home, ["one.png", "two.png"]);
    cloud.media.push(cloudMedia("m-cloud", "cloud.png"));
    await reloadDashboard();
    await openMedia();
    await tick('#media-grid .card[data-id="cloud-m-cloud"]');
    await ctrlClick('#media-grid .card[data-id="local-seed-' + (await firstSeedNumber()) + '"] .card-name');
    await tick("#media-grid .card:nth-child(2)");
    await waitUntil(async () => (await text("#bulk-count")) === "3 selected", "3 selected");
    assert.equal(await count("#media-grid .card.selected"), 3);
  }

  async function firstSeedNumber() {
    const id = await js("return document.querySelector('#media-grid .card').dataset.id");
    return id.replace("local-seed-", "");
  }

  it("uploads only the local captures of the selection, in the order selected, once however often clicked", async () => {
    await selectTwoLocalOneCloud();
    await js("const button = document.getElementById('bulk-upload'); button.click(); button.click(); return true");
    await waitForToast("Uploaded 2 files");
    assert.deepEqual(
      (await toasts(app)).map(([, t]) => t),
      ["Uploading 2 files...", "Uploaded 2 files"],
    );
    const uploads = cloud.requestsTo("POST", "/api/media/upload");
    assert.deepEqual(
      uploads.map((r) => [r.parts[0].filename, r.parts[0].contentType]),
      [
        ["one.png", "image/png"],
        ["two.png", "image/png"],
      ],
    );
    assert.deepEqual([...new Set(await progressTexts(app))], ["Uploading 1 of 2…", "Uploading 2 of 2…"]);
    assert.equal(await isShown("#progress-line"), false);
    assert.equal(await isShown("#bulk-bar"), false);
    assert.equal(await count("#media-grid .card.selected"), 0);
  });

  it("uploads a capture with a redaction with the redaction burned in: no pixel under it leaves as it was", async () => {
    const [record] = await seedCaptures(app, home, ["secret.png"], { bytes: png(64, 40, 3) });
    const redaction = { id: "ann_1_0", type: "redact", props: { x: 10, y: 5, width: 30, height: 25, mode: "pixelate" }, createdAt: "2026-01-05T10:00:00.000Z" };
    await command(app, "update_capture", { id: record.id, pngBytes: null, annotationsJson: JSON.stringify([redaction]), uploadedMediaId: null });
    await reloadDashboard();
    await openMedia();
    await tick(`#media-grid .card[data-id="local-${record.id}"]`);
    await click("#bulk-upload");
    await waitForToast("Uploaded 1 file");
    const [upload] = cloud.requestsTo("POST", "/api/media/upload");
    const compared = await js(
      `const [sent, original] = arguments;
       async function pixels(base64) {
         const img = new Image(); img.src = "data:image/png;base64," + base64; await img.decode();
         const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
         const ctx = c.getContext("2d"); ctx.drawImage(img, 0, 0);
         return { size: [c.width, c.height], under: ctx.getImageData(10, 5, 30, 25).data, outside: ctx.getImageData(45, 0, 19, 40).data };
       }
       const [a, b] = [await pixels(sent), await pixels(original)];
       const same = (x, y) => { let n = 0; for (let i = 0; i < x.length; i += 4) if (x[i] === y[i] && x[i + 1] === y[i + 1] && x[i + 2] === y[i + 2]) n++; return n; };
       return { size: a.size, sameUnder: same(a.under, b.under), sameOutside: same(a.outside, b.outside), outside: a.outside.length / 4 };`,
      [upload.parts[0].data.toString("base64"), png(64, 40, 3).toString("base64")],
    );
    assert.deepEqual(compared.size, [64, 40]);
    assert.equal(compared.sameUnder, 0);
    assert.equal(compared.sameOutside, compared.outside);
  });

  it("links each uploaded capture and removes its queue entry as the worker does, so no pass sends it again", async () => {
    const [one, two] = await seedCaptures(app, home, ["one.png", "two.png"]);
    await command(app, "queue_upload", { id: one.id, filepath: one.filepath, filename: "one.png" });
    // Not due for an hour, so that the toolbar's own worker leaves it to this test.
    await command(app, "mark_upload_failed", { id: one.id, error: "earlier", retryAfterSeconds: 3600 });
    await reloadDashboard();
    await openMedia();
    await tick("#media-grid .card");
    await click("#bulk-select-all");
    await click("#bulk-upload");
    await waitForToast("Uploaded 2 files");
    const mediaOf = (name) => cloud.media.find((m) => m.filename === name).id;
    assert.deepEqual(
      [(await command(app, "get_capture", { id: one.id })).uploaded_media_id, (await command(app, "get_capture", { id: two.id })).uploaded_media_id],
      [mediaOf("one.png"), mediaOf("two.png")],
    );
    assert.deepEqual(await command(app, "get_pending_uploads"), []);
    await waitUntil(
      async () => (await js("return [...document.querySelectorAll('#media-grid .sync-text')].map((e) => e.textContent).join()")) === "Synced,Synced",
      "both cards synced",
    );

    await loadCloudModules(app, cloud, ["worker"]);
    await js("return worker.triggerUploadSync()");
    assert.equal(cloud.requestsTo("POST", "/api/media/upload").length, 2);
  });

  it("adds the selection to a chosen collection; signed out it asks to connect first", async () => {
    await seedCaptures(app, home, ["trip.png"]);
    cloud.collections.push(cloudCollection("c-trip", "Trip"), cloudCollection("c-work", "Work"));
    await reloadDashboard();
    await openMedia();
    await tick("#media-grid .card");
    await click("#bulk-add-to-collection");
    await waitUntil(async () => (await count("#collection-dropdown .dropdown-item")) === 2, "the collections in the drop-down");
    await click("#bulk-count");
    assert.equal(await isShown("#collection-dropdown"), false, "a click outside closes it");
    await click("#bulk-add-to-collection");
    await waitUntil(async () => (await count("#collection-dropdown .dropdown-item")) === 2, "the drop-down again");
    await click("#collection-dropdown .dropdown-item:first-child");
    await waitForToast('Added 1 item to "Trip"');
    assert.deepEqual(
      (await toasts(app)).map(([, t]) => t),
      ['Adding 1 item to "Trip"...', 'Added 1 item to "Trip"'],
    );
    const [uploaded] = cloud.media;
    assert.deepEqual(
      cloud.collections[0].items.map((i) => [i.mediaId, i.sortOrder, i.annotationData]),
      [[uploaded.id, 0, null]],
    );

    await command(app, "clear_token");
    await tick("#media-grid .card");
    await click("#bulk-add-to-collection");
    await waitForToast("Connect to Quorvix first", "error");
    assert.equal(await isShown("#collection-dropdown"), false);
  });

  it("annotates one cloud item in a new canvas collection without uploading, and opens it", async () => {
    cloud.media.push(cloudMedia("m-only", "only.png"));
    await reloadDashboard();
    await openMedia();
    const opened = browser.opened().length;
    await tick('#media-grid .card[data-id="cloud-m-only"]');
    await click("#bulk-annotate");
    await waitForToast("Opening canvas editor...");
    const today = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" }).format(new Date());
    assert.equal(cloud.requestsTo("POST", "/api/media/upload").length, 0);
    const [canvas] = cloud.collections;
    assert.equal(canvas.title, `Canvas - ${today}`);
    assert.deepEqual(cloud.requestsTo("POST", "/api/collections")[0].json, { title: `Canvas - ${today}`, layout: "freeform" });
    assert.deepEqual(
      canvas.items.map((i) => [i.mediaId, i.sortOrder]),
      [["m-only", 0]],
    );
    await waitUntil(() => browser.opened().length > opened, "the browser");
    assert.equal(browser.opened().at(-1), `${cloud.url}/collection/${canvas.id}`);
    assert.equal(await text("#bulk-annotate"), "Annotate in Canvas");
    assert.equal(await js("return document.getElementById('bulk-annotate').disabled"), false);
  });

  it("a failing canvas creation says why and gives the button back", async () => {
    cloud.media.push(cloudMedia("m-x", "x.png"));
    cloud.script("POST", "/api/collections", { status: 500, json: { error: "Canvas store down" } });
    await reloadDashboard();
    await openMedia();
    await tick("#media-grid .card");
    await click("#bulk-annotate");
    await waitForToast("Annotation failed: Canvas store down", "error");
    assert.equal(await text("#bulk-annotate"), "Annotate in Canvas");
  });

  it("deletes the selected local captures and leaves cloud media alone, saying so", async () => {
    await selectTwoLocalOneCloud();
    assert.equal(await count('#media-grid .card[data-source="cloud"] [data-action=delete]'), 0, "no Delete on cloud cards");
    await click("#bulk-delete");
    await waitForToast("Deleted 2 items");
    await waitForToast("Kept 1 cloud item: cloud media can't be deleted from here");
    assert.deepEqual(await cardNames("#media-grid"), ["cloud.png"]);
    assert.deepEqual(await command(app, "get_recent_captures", { limit: 10 }), []);
    assert.equal(await isShown("#bulk-bar"), false);
  });

  it("refuses what cannot be done, with the reason", async () => {
    await seedCaptures(app, home, ["local.png"]);
    cloud.media.push(cloudMedia("m-c", "cloud.png"));
    await reloadDashboard();
    await openMedia();
    const cases = [
      { select: "cloud-m-c", signedIn: true, button: "#bulk-upload", toast: ["success", "No local captures selected for upload"] },
      { select: "local-", signedIn: false, button: "#bulk-upload", toast: ["error", "Connect to Quorvix first to upload"] },
      { select: "local-", signedIn: false, button: "#bulk-annotate", toast: ["error", "Connect to Quorvix first to use canvas annotation"] },
    ];
    for (const { select, signedIn, button, toast } of cases) {
      if (await isShown("#bulk-bar")) await click("#bulk-clear");
      await tick(`#media-grid .card[data-id^="${select}"]`);
      await command(app, signedIn ? "store_token" : "clear_token", signedIn ? { token: TOKEN } : {});
      await js("window.__toasts.length = 0; return true");
      await click(button);
      await waitForToast(toast[1], toast[0]);
      assert.deepEqual(await toasts(app), [toast], button);
    }
    assert.equal(cloud.requestsTo("POST", /^\/api\//).length, 0);
  });

  it("deletes one capture from its card and shows the empty state after the last", async () => {
    await seedCaptures(app, home, ["only.png"]);
    await reloadDashboard();
    await openMedia();
    await click("#media-grid .card [data-action=delete]");
    await waitForToast("Capture deleted");
    assert.equal(await count("#media-grid .card"), 0);
    assert.equal(await isShown("#media-empty"), true);
  });

  it("Select All and Clear mark and unmark every card", async () => {
    await seedCaptures(app, home, ["a.png", "b.png", "c.png"]);
    await reloadDashboard();
    await openMedia();
    await tick("#media-grid .card");
    await click("#bulk-select-all");
    assert.equal(await text("#bulk-count"), "3 selected");
    assert.equal(await count("#media-grid .card.selected input:checked"), 3);
    await click("#bulk-clear");
    assert.equal(await count("#media-grid .card.selected"), 0);
    assert.equal(await isShown("#bulk-bar"), false);
  });

  it("the bulk bar is one row at the default width; narrower, two tidy rows with Clear at the first one's end", async () => {
    await seedCaptures(app, home, ["a.png", "b.png"]);
    await reloadDashboard();
    await openMedia();
    await tick("#media-grid .card");
    // Rows of the bar's controls by their middles, and where Clear stands against its row and the drop-down's button.
    const bar = () =>
      js(`const ids = ["bulk-count", "bulk-select-all", "bulk-annotate", "bulk-upload", "bulk-add-to-collection", "bulk-delete", "bulk-clear"];
        const rect = (id) => document.getElementById(id).getBoundingClientRect();
        const rows = [];
        for (const id of ids) {
          const middle = Math.round((rect(id).top + rect(id).bottom) / 2);
          let row = rows.find((r) => Math.abs(r.middle - middle) <= 4);
          if (!row) rows.push((row = { middle, ids: [] }));
          row.ids.push(id);
        }
        const barBox = document.getElementById("bulk-bar").getBoundingClientRect();
        return { width: innerWidth, rows: rows.map((r) => r.ids), clearAtEnd: barBox.right - rect("bulk-clear").right < 12,
          clearBelowDropDown: rect("bulk-clear").top >= rect("bulk-add-to-collection").bottom };`);
    const resize = async (width) => {
      await shell(app, "window_set_size", { label: "dashboard", width, height: DASHBOARD_WINDOW.height });
      await waitUntil(async () => (await js("return innerWidth")) === width, `the dashboard ${width} wide`);
    };
    const actions = ["bulk-annotate", "bulk-upload", "bulk-add-to-collection", "bulk-delete"];
    try {
      for (const countText of ["1 selected", "100 selected"]) {
        await js(`document.getElementById("bulk-count").textContent = arguments[0]; return true`, [countText]);
        assert.deepEqual(
          await bar(),
          {
            width: DASHBOARD_WINDOW.width,
            rows: [["bulk-count", "bulk-select-all", ...actions, "bulk-clear"]],
            clearAtEnd: true,
            clearBelowDropDown: false,
          },
          countText,
        );
      }
      await resize(720);
      assert.deepEqual(await bar(), { width: 720, rows: [["bulk-count", "bulk-select-all", "bulk-clear"], actions], clearAtEnd: true, clearBelowDropDown: false });
    } finally {
      await resize(DASHBOARD_WINDOW.width);
    }
  });
});

describe("opening a capture", () => {
  it("opens a local card in an editor window titled with two hyphens, on that capture", async () => {
    const [record] = await seedCaptures(app, home, ["open me.png"]);
    await reloadDashboard();
    await waitUntil(async () => (await count("#overview-grid .card")) === 1, "the card");
    await click("#overview-grid .card .card-name");
    await waitUntil(() => desktop.visibleWindows("Quorvix -- Annotate").length === 1, "the editor window");
    await app.switchToPage(`index.html?captureId=${encodeURIComponent(record.id)}`);
    await app.waitForPageReady();
    await app.driver.switchTo(dashboard);
    const editors = (await shell(app, "window_list")).filter((label) => /^editor-\d{13}$/.test(label));
    assert.equal(editors.length, 1, "labelled with the time it was opened");
    await shell(app, "window_close", { label: editors[0] });
  });
});

describe("opening a capture whose file is gone", () => {
  it("says so and opens no window", async () => {
    const [record] = await seedCaptures(app, home, ["gone.png"]);
    rmSync(record.filepath);
    await reloadDashboard();
    await openMedia();
    await click("#media-grid .card [data-action=edit]");
    await waitForToast("Failed to open capture", "error");
    assert.deepEqual(
      (await shell(app, "window_list")).filter((label) => label.startsWith("editor-")),
      [],
    );
  });
});

describe("imports through the native dialogs", () => {
  /**
   * Waits for the file chooser titled `title` and answers it with `path` typed into its location
   * field. The chooser opens on its recent files, where a typed path is only completed, so it is sent
   * to the home folder first. It completes a typed folder name with a subfolder when there is only
   * one, so the folders given here have none.
   */
  async function answerChooser(title, path) {
    await waitUntil(() => desktop.visibleWindows(title).length === 1, `the dialog ${title}`);
    const [dialog] = desktop.visibleWindows(title);
    desktop.run("xdotool", ["windowactivate", "--sync", dialog]);
    desktop.run("xdotool", ["key", "--clearmodifiers", "alt+Home"]);
    desktop.run("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
    desktop.run("xdotool", ["type", "--delay", "5", path]);
    desktop.run("xdotool", ["key", "Return"]);
    await waitUntil(() => desktop.visibleWindows(title).length === 0, `the dialog ${title} to close`);
  }

  /** Makes a folder of `files` (name → content) and imports it from the media library's button. */
  async function importFolderOf(name, files) {
    const folder = join(home.home, name);
    mkdirSync(folder, { recursive: true });
    for (const [file, content] of Object.entries(files)) writeFileSync(join(folder, file), content);
    await reloadDashboard();
    await openMedia();
    await click("#btn-media-import");
    await answerChooser("Select folder to import", folder);
    return folder;
  }

  it("a folder without images writes no record", async () => {
    await importFolderOf("no-images", { "notes.txt": "text" });
    await waitForToast("No images found in the selected folder");
    assert.deepEqual(
      (await toasts(app)).map(([, t]) => t),
      ["Scanning folder for images...", "No images found in the selected folder"],
    );
    assert.deepEqual(await command(app, "get_recent_captures", { limit: 10 }), []);
  });

  it("a folder of images is recorded with import ids and shown", async () => {
    const folder = await importFolderOf("some-images", { "a.png": png(7, 5), "b.PNG": png(3, 2), "c.txt": "not an image" });
    await waitForToast("Imported 2 images");
    const deviceId = await command(app, "get_device_id");
    const records = await command(app, "get_recent_captures", { limit: 10 });
    const sizes = Object.fromEntries(records.map((r) => [r.filepath.slice(folder.length), `${r.width}x${r.height}`]));
    assert.deepEqual(sizes, { "/a.png": "7x5", "/b.PNG": "3x2" });
    for (const record of records) {
      assert.match(record.id, new RegExp(`^import-${deviceId}-\\d{13}-[01]$`));
      assert.match(record.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
    assert.deepEqual(records.map((r) => r.id.at(-1)).sort(), ["0", "1"]);
    // The scan shows itself with its Cancel button first, then the import counts its records.
    assert.deepEqual([...new Set(await progressTexts(app))], ["Scanning folder for images…Cancel", "Importing 1 of 2…", "Importing 2 of 2…"]);
    assert.equal(await isShown("#progress-line"), false);
    await waitUntil(async () => (await count("#media-grid .card")) === 2, "the imported cards");
  });

  it("a chosen file is recorded where it lies with an upload id", async () => {
    const path = join(home.home, "chosen.png");
    writeFileSync(path, png(4, 4));
    await reloadDashboard();
    await click("#btn-upload-files");
    await answerChooser("Select images to import", path);
    await waitForToast("Imported 1 file");
    const deviceId = await command(app, "get_device_id");
    const [record] = await command(app, "get_recent_captures", { limit: 10 });
    assert.match(record.id, new RegExp(`^upload-${deviceId}-\\d{13}-0$`));
    assert.deepEqual([record.filepath, record.width, record.height, record.thumbnail_path], [path, 0, 0, null]);
    await waitUntil(async () => (await text("#stat-local")) === "1", "the overview to count it");
  });
});

describe("collections and account", () => {
  it("lists the collections with their actions, and signing out there shows the connect state", async () => {
    cloud.collections.push(cloudCollection("c-a", "alpha trip"), { ...cloudCollection("c-b", ""), status: "" });
    await reloadDashboard();
    await openPage("collections");
    await waitUntil(async () => (await count("#collections-grid .card")) === 2, "2 collection cards");
    assert.deepEqual(
      await js(
        "return [...document.querySelectorAll('#collections-grid .card')].map((c) => [c.querySelector('.thumb').textContent, c.querySelector('.status-badge').textContent])",
      ),
      [
        ["A", "active"],
        ["?", "active"],
      ],
    );
    const opened = browser.opened().length;
    await click("#collections-grid .card [data-action=open]");
    await waitUntil(() => browser.opened().length > opened, "the browser");
    assert.equal(browser.opened().at(-1), `${cloud.url}/collection/c-a`);
    await click("#collections-grid .card [data-action=copy]");
    await waitForToast("Link copied!");

    await click("#btn-dash-signout");
    await waitForToast("Signed out successfully");
    await waitUntil(async () => (await text("#collections-empty .empty-title")) === "Connect to Quorvix to see cloud collections", "the connect state");
    assert.equal(await text("#collections-empty .empty-line"), "Go to Settings to sign in");
    assert.equal(await count("#collections-grid .card"), 0);
    assert.equal(await command(app, "is_authenticated"), false);
    assert.equal(await isShown("#sidebar-user"), false);
  });

  it("signed in without collections, or with the list failing, says so", async () => {
    await reloadDashboard();
    await openPage("collections");
    await waitUntil(async () => (await text("#collections-empty .empty-title")) === "No cloud collections yet", "the empty state");
    const asked = cloud.requestsTo("GET", "/api/collections").length;
    await openPage("overview");
    await waitUntil(() => cloud.requestsTo("GET", "/api/collections").length > asked, "the overview's count of collections");
    cloud.script("GET", "/api/collections", { status: 500 });
    await openPage("collections");
    await waitUntil(async () => (await text("#collections-grid .grid-message")) === "Failed to load collections", "the failure line");
    assert.equal(await isShown("#collections-empty"), false);
  });

  it("New Capture shows the toolbar and asks it for a region capture", async () => {
    await reloadDashboard();
    await js(`window.__triggers = []; const previous = window.__quorvixEvent;
      window.__quorvixEvent = (name, payload) => { if (name === "capture-trigger") window.__triggers.push(JSON.parse(payload)); previous?.(name, payload); };
      return true`);
    await click("#btn-new-capture");
    await waitUntil(async () => (await js("return window.__triggers")).length === 1, "the capture-trigger event");
    assert.deepEqual(await js("return window.__triggers"), ["region"]);
    await waitUntil(async () => shell(app, "window_exists", { label: "overlay" }), "the overlay");
    await shell(app, "window_close", { label: "overlay" });
  });
});

describe("a long history", () => {
  // The names of the media cards in the scrolling area once every one of them shows its picture.
  const picturesInView = () =>
    js(`const box = document.getElementById("content").getBoundingClientRect();
      const cards = [...document.querySelectorAll("#media-grid .card")].filter((card) => {
        const r = card.getBoundingClientRect();
        return r.bottom > box.top && r.top < box.bottom;
      });
      return cards.length > 0 && cards.every((card) => card.querySelector("img").classList.contains("shown"))
        ? cards.map((card) => card.querySelector(".card-name").textContent) : null;`);

  it("shows the pictures of the first screen and, after a jump to the end, of the last, reading only those near the view, and gives every picture back when the page is left", async () => {
    const names = Array.from({ length: 500 }, (_, i) => `shot-${i}.png`);
    await seedCaptures(app, home, names);
    await reloadDashboard();
    await openPage("media");
    await waitUntil(async () => (await count("#media-grid .card")) === 500, "500 cards");
    await waitUntil(picturesInView, "the pictures of the first screen");
    assert.equal((await picturesInView())[0], "shot-0.png");
    await new Promise((resolve) => setTimeout(resolve, 500));
    const firstScreen = await reads(app);
    assert.ok(firstScreen.length > 0 && firstScreen.length <= 30, `read ${firstScreen.length} files for the first screen`);
    assert.ok(
      firstScreen.every((path) => names.slice(0, 30).some((name) => path.endsWith(`/${name}`))),
      "only the first cards",
    );
    // The pictures are thumbnails from the desktop's shared cache, not the capture files.
    assert.deepEqual(await fileReads(app), [], "no capture file is read for a card");
    const largeFolder = join(home.home, ".cache", "thumbnails", "large");
    for (const path of firstScreen) {
      const thumbnail = join(largeFolder, `${createHash("md5").update(`file://${path}`).digest("hex")}.png`);
      assert.ok(existsSync(thumbnail), `the thumbnail of ${path} is in the shared cache`);
      assert.equal((statSync(thumbnail).mode & 0o777).toString(8), "600");
    }

    await js("document.getElementById('content').scrollTop = 1e9; return true");
    await waitUntil(async () => (await picturesInView())?.at(-1) === "shot-499.png", "the pictures of the last screen");
    assert.ok((await reads(app)).length < 80, `read ${(await reads(app)).length} files after one jump to the end`);

    await openPage("overview");
    // The thumbnails are data URLs, which hold nothing once their cards are gone; an object URL (a
    // picture too large for a data URL) must be revoked.
    assert.equal(await count("#media-grid img[src]"), 0, "no media card keeps its picture");
    await waitUntil(async () => {
      const now = await objectUrls(app);
      return now.revoked >= now.created - (await count("#overview-grid img.shown"));
    }, "the media library's object URLs to be given back");
  });
});

describe("the window", () => {
  /** The dashboard's window on the X display, and a point of the page in screen pixels. */
  const windowId = () => desktop.visibleWindows(DASHBOARD_WINDOW.title)[0];
  async function screenPoint(selector) {
    const { x, y } = desktop.geometry(windowId());
    const box = await js("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + 10, y: r.top + r.height / 2 };", [selector]);
    return { x: Math.round(x + box.x), y: Math.round(y + box.y) };
  }
  /** Counts the page's answers to its requests for a window move, as they arrive. */
  const watchMoves = () =>
    js(`window.__moves = [];
      if (!window.__movesWatched) {
        window.__movesWatched = true;
        const fetchBefore = window.fetch;
        window.fetch = async function (input, init) {
          const response = await fetchBefore.call(this, input, init);
          if (String(input?.url ?? input).endsWith("/shell/window_start_move_drag")) window.__moves.push(await response.clone().json());
          return response;
        };
      }
      return true;`);

  /** Presses at `from`, waits for the page's request to be answered, drags by `by` and lets go. */
  async function dragBy(from, by) {
    // The pointer comes to rest over the page before the press, as a hand's would.
    desktop.run("xdotool", ["mousemove", `${from.x}`, `${from.y}`, "sleep", "0.2", "mousedown", "1"]);
    try {
      // A press on a control sends no request; elsewhere the move must have begun before the pointer goes.
      await waitUntil(async () => (await js("return window.__moves.length")) > 0, "the page's request to move the window", 10000).catch(() => {});
      const args = [];
      for (let i = 1; i <= 10; i++) args.push("mousemove", `${from.x + Math.round((by.x * i) / 10)}`, `${from.y + Math.round((by.y * i) / 10)}`, "sleep", "0.03");
      desktop.run("xdotool", args);
    } finally {
      desktop.run("xdotool", ["mouseup", "1"]);
    }
  }

  // The second drag also shows that the web view was told the button came up after the first: it
  // would otherwise take the second press for a repeat and never hand it to the page.
  it("a drag on the sidebar's header or a page's header moves the window; a drag on a header's button does not", async () => {
    await openPage("overview");
    await watchMoves();
    for (const [selector, by] of [
      [".sidebar-header h1", { x: 120, y: 60 }],
      ["#page-overview .page-header h2", { x: -90, y: -40 }],
    ]) {
      const before = desktop.geometry(windowId());
      await dragBy(await screenPoint(selector), by);
      await waitUntil(
        () => {
          const after = desktop.geometry(windowId());
          return Math.abs(after.x - before.x - by.x) <= 2 && Math.abs(after.y - before.y - by.y) <= 2;
        },
        `the window moved by ${JSON.stringify(by)} from ${selector}`,
      );
      assert.deepEqual(await js("return window.__moves.splice(0)"), [true], selector);
    }

    const before = desktop.geometry(windowId());
    await dragBy(await screenPoint("#btn-upload-files"), { x: 100, y: 50 });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const after = desktop.geometry(windowId());
    assert.deepEqual([after.x, after.y], [before.x, before.y]);
    assert.deepEqual(await js("return window.__moves"), []);
  });
});
