// Uploads from real editor windows to the fake cloud service: a single capture with and without
// annotations, a cloud step that fails and leaves the capture to the upload worker, the multi-image
// canvas, and the connect dialog with the token landing in the real Secret Service.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { secretServiceToken } from "./harness/cloud_app.mjs";
import { sleep } from "./harness/desktop.mjs";
import { bareUrl, clearToasts, clickElement, drag, editorActionsFile, toasts, typeText, waitForToast } from "./editor_support.mjs";

const TOKEN = "qvx_e2e_editor_upload";
const file = editorActionsFile({ tokens: [TOKEN] });
const { editor, canvas, core, click, shown } = file;
let desktop;
let cloud;
let app;
let browser;

before(async () => ({ desktop, cloud, app, browser } = await file.ready()));
beforeEach(() => core("store_token", { token: TOKEN }));

const stored = (id) => core("get_capture", { id });
const THREE = [
  [300, 200],
  [200, 150],
  [250, 250],
];
const uploadButton = () =>
  app.driver.execute('const b = document.getElementById("btn-upload"); return { text: b.textContent.trim(), disabled: b.disabled, icon: !!b.querySelector("svg") };');
const uploads = () => cloud.requestsTo("POST", "/api/media/upload");
const collectionsMade = () => cloud.requestsTo("POST", "/api/collections");
const items = () => cloud.requestsTo("POST", /^\/api\/collections\/[^/]+\/items$/);
const historySize = async () => (await core("get_recent_captures", { limit: 500 })).length;

/** Clicks upload and waits for the toast `text`; the toast of an earlier action may lie over the button. */
async function upload(text) {
  await clearToasts(app);
  await click("btn-upload");
  return waitForToast(app, text, 15000);
}

describe("uploading a single capture", () => {
  it("the page checks its version on load; without annotations an upload sends the bare capture and null, links the record and opens the collection's page", async () => {
    const { id } = await editor({ annotations: [] });
    await cloud.waitForRequest((r) => r.pathname === "/api/version" && !r.preflight);
    cloud.script("POST", "/api/media/upload", { delayMs: 1000 });
    await click("btn-upload");
    await desktop.waitFor(async () => (await uploadButton()).text === "Uploading...", "the busy button");
    assert.deepEqual(await uploadButton(), { text: "Uploading...", disabled: true, icon: false });
    assert.equal(await waitForToast(app, "Uploaded! Opening editor..."), "success");
    // Idle again once the browser was asked to open the page, which comes after the toast.
    await desktop.waitFor(async () => !(await uploadButton()).disabled, "the idle button");
    assert.deepEqual(await uploadButton(), { text: "Upload to Quorvix", disabled: false, icon: true });

    const [media] = uploads();
    assert.equal(media.parts[0].filename, `quorvix-${id}.png`);
    assert.equal(media.headers["x-quorvix-client"] !== undefined, true, "sent by the page's client, not the worker");
    const [collection] = collectionsMade();
    assert.equal(collection.json.title, "Vidirir Capture");
    const collectionId = cloud.collections[0].id;
    assert.deepEqual(
      items().map((r) => [r.path, r.json]),
      [[`/api/collections/${collectionId}/items`, { mediaId: cloud.media[0].id, sortOrder: 0, annotationData: null }]],
    );
    assert.equal((await stored(id)).uploaded_media_id, cloud.media[0].id);
    assert.equal(await app.driver.execute('return document.getElementById("sync-pill").dataset.state'), "synced");
    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/collection/${collectionId}`), "the collection's page in the browser");
  });

  it("with two annotations sends both records in document order, in image pixels", async () => {
    const annotations = [
      { id: "ann_1_0", type: "rect", props: { x: 100, y: 100, width: 100, height: 50, stroke: "#00ff00", strokeWidth: 2 }, createdAt: "2026-01-05T10:00:00.000Z" },
      { id: "ann_1_1", type: "arrow", props: { x: 250, y: 200, points: [0, 0, 80, -40], stroke: "#0000ff", strokeWidth: 3 }, createdAt: "2026-01-05T10:00:01.000Z" },
    ];
    await editor({ width: 1600, height: 1200, annotations });
    assert.equal(await upload("Uploaded! Opening editor..."), "success");
    assert.deepEqual(items()[0].json.annotationData, { layers: annotations });
    // The media is the capture without its annotations, which travel only on the item.
    const bare = await bareUrl(app);
    const bareBytes = Buffer.from(bare.slice(bare.indexOf(",") + 1), "base64");
    assert.equal(uploads()[0].parts[0].sha256, createHash("sha256").update(bareBytes).digest("hex"));
  });

  // The worker finishes what the editor could not: the media is sent again only when it never
  // reached the service, and the collection with its item, which keeps the capture's annotations,
  // is made once.
  const failingSteps = [
    ["the service answers a failure at the collection step", "/api/collections", { status: 500, json: { error: "Collections are down" } }, /^Collections are down$/],
    ["the service is unreachable at the upload", "/api/media/upload", { drop: true }, /^(?!Collections).+$/],
  ];
  for (const [what, path, answer, message] of failingSteps) {
    it(`when ${what}, the capture stays saved and queued, and the worker finishes the upload with one media`, async () => {
      const annotations = [
        { id: "ann_1_0", type: "rect", props: { x: 40, y: 30, width: 120, height: 60, stroke: "#ff0000", strokeWidth: 4 }, createdAt: "2026-01-05T10:00:00.000Z" },
      ];
      const { id } = await editor({ annotations });
      // Earlier tests sent the same picture; the worker's look-up by checksum would find theirs.
      cloud.media.length = 0;
      const [mediaBefore, collectionsBefore] = [cloud.media.length, cloud.collections.length];
      cloud.script("POST", path, answer);
      await clearToasts(app);
      await click("btn-upload");
      let toast;
      await desktop.waitFor(async () => (toast = (await toasts(app))[0]) !== undefined, "the upload's toast", 15000);
      const [, shownMessage] = /^Upload failed: (.*)\. Saved locally — will sync later\.$/.exec(toast[0]) ?? [];
      assert.ok(shownMessage !== undefined, `the toast promises a later sync: ${toast[0]}`);
      assert.match(shownMessage, message);
      assert.equal(toast[1], "error");
      await desktop.waitFor(async () => (await core("get_pending_uploads")).length === 0, "the worker to finish the queued upload", 20000);
      assert.equal(uploads().at(-1).parts[0].filename, `quorvix-${id}.png`);
      const made = cloud.media.slice(0, cloud.media.length - mediaBefore);
      assert.equal(made.length, 1, "the service holds the capture once");
      assert.equal((await stored(id)).uploaded_media_id, made[0].id);
      const collections = cloud.collections.slice(0, cloud.collections.length - collectionsBefore);
      assert.deepEqual(
        collections.map((c) => [c.title, c.items.map((item) => [item.mediaId, item.sortOrder, item.annotationData])]),
        [["Vidirir Capture", [[made[0].id, 0, { layers: annotations }]]]],
      );
      assert.equal((await uploadButton()).disabled, false);
    });
  }
});

describe("uploading the multi-image canvas", () => {
  it("sends three images, a dated collection, their items with canvas positions and the canvas shapes", async () => {
    const historyBefore = await historySize();
    await canvas(THREE);
    await clickElement(app, '#toolbar-container [data-tool="arrow"]');
    await drag(app, { x: 60, y: 60 }, { x: 200, y: 120 });
    assert.equal(await upload("Uploaded! Opening canvas editor..."), "success");

    const names = uploads().map((r) => r.parts[0].filename);
    assert.deepEqual(
      names.map((n) => /^capture-\d+-(\d)\.png$/.exec(n)?.[1]),
      ["0", "1", "2"],
    );
    const today = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" }).format(new Date());
    assert.deepEqual(
      collectionsMade().map((r) => r.json.title),
      [`Screenshots - ${today}`],
    );
    const layout = JSON.parse(await app.driver.execute("return JSON.stringify(window.quorvixEditor.canvas.getCanvasLayout())"));
    const mediaIds = cloud.media
      .slice(0, 3)
      .reverse()
      .map((m) => m.id);
    assert.deepEqual(
      items().map((r) => r.json),
      layout.imagePositions.map((canvasPos, i) => ({ mediaId: mediaIds[i], sortOrder: i, annotationData: { layers: [], canvasPos } })),
    );
    const collectionId = cloud.collections[0].id;
    const [patch] = cloud.requestsTo("PATCH", `/api/collections/${collectionId}`);
    // The canvas names its shapes afresh on every reading; what they are and where they lie stays.
    const shapes = (list) => list.map((a) => [a.type, a.props]);
    assert.deepEqual(Object.keys(patch.json), ["canvasAnnotations"]);
    assert.deepEqual(shapes(patch.json.canvasAnnotations), shapes(layout.canvasAnnotations));
    assert.deepEqual(
      layout.canvasAnnotations.map((a) => a.type),
      ["arrow"],
    );
    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/collection/${collectionId}`), "the collection's page in the browser");
    assert.equal(await historySize(), historyBefore, "nothing is saved on this device");
  });

  it("a failure keeps nothing: no collection, no record, nothing queued", async () => {
    const historyBefore = await historySize();
    await canvas(THREE);
    cloud.script("POST", "/api/media/upload", { delayMs: 1 });
    cloud.script("POST", "/api/media/upload", { status: 500, json: { error: "Storage full" } });
    assert.equal(await upload("Upload failed: Storage full"), "error");
    assert.equal(uploads().length, 2);
    assert.deepEqual(collectionsMade(), []);
    assert.equal(await historySize(), historyBefore);
    assert.deepEqual(await core("get_pending_uploads"), []);
    assert.deepEqual(await uploadButton(), { text: "Upload to Quorvix", disabled: false, icon: true });
  });
});

describe("the connect dialog", () => {
  const signInButton = () => app.driver.execute('const b = document.getElementById("modal-browser-login"); return [b.textContent, b.disabled];');

  /** Signed out, an upload opens the dialog; the browser sign-in then waits for approval of its code. */
  async function waitingSignIn() {
    await core("clear_token");
    const window = await editor({ annotations: [] });
    await click("btn-upload");
    await desktop.waitFor(() => shown("auth-modal"), "the connect dialog");
    assert.equal(await shown("modal-error"), false);
    assert.deepEqual(uploads(), [], "nothing is sent before signing in");
    await click("modal-browser-login");
    let code;
    await desktop.waitFor(async () => {
      code = /^Waiting \((.+)\)\.\.\.$/.exec((await signInButton())[0])?.[1];
      return code !== undefined;
    }, "the waiting sign-in button");
    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/vidirir-auth?code=${code}`), "the pairing page in the browser");
    return { ...window, code };
  }

  async function approvedAndUploadedOnce(id, code) {
    const token = cloud.approve(code);
    assert.equal(await waitForToast(app, "Connected! Uploading...", 15000), "success");
    assert.equal(await shown("auth-modal"), false);
    await waitForToast(app, "Uploaded! Opening editor...", 15000);
    await sleep(1000);
    assert.equal(uploads().length, 1);
    assert.equal(collectionsMade().length, 1);
    assert.equal((await stored(id)).uploaded_media_id, cloud.media[0].id);
    assert.equal(secretServiceToken(desktop), token);
    assert.deepEqual(await signInButton(), ["Sign in with Browser", false]);
  }

  it("closes on approval while open, says so and uploads once", async () => {
    const { id, code } = await waitingSignIn();
    await approvedAndUploadedOnce(id, code);
  });

  it("cancelled while the browser flow waits, a later approval still uploads", async () => {
    const { id, code } = await waitingSignIn();
    await click("modal-close");
    assert.equal(await shown("auth-modal"), false);
    await approvedAndUploadedOnce(id, code);
  });

  it("takes a pasted token without its spaces and uploads, after refusing one without the prefix", async () => {
    await core("clear_token");
    await editor({ annotations: [] });
    await click("btn-upload");
    await desktop.waitFor(() => shown("auth-modal"), "the connect dialog");
    await click("modal-token-input");
    await typeText(app, "QVX_wrong");
    await click("modal-save-token");
    await desktop.waitFor(() => shown("modal-error"), "the message line");
    assert.equal(await app.driver.execute('return document.getElementById("modal-error").textContent'), "Invalid token. It should start with qvx_");
    await app.driver.execute('document.getElementById("modal-token-input").value = ""; return true');
    await click("modal-token-input");
    await typeText(app, `  ${TOKEN} `);
    await click("modal-save-token");
    assert.equal(await waitForToast(app, "Token saved! Uploading..."), "success");
    assert.equal(await shown("auth-modal"), false);
    await waitForToast(app, "Uploaded! Opening editor...", 15000);
    assert.equal(secretServiceToken(desktop), TOKEN);
    assert.equal(uploads().length, 1);
  });
});
