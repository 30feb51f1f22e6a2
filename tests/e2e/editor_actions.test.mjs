// The editor's action bar in real program windows: saving into the history (and the upload queue
// when signed in), the dialog for a capture that is on the web, export through the native save
// dialog, copy read back by another program, an empty editor, the dashboard button.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { sleep } from "./harness/desktop.mjs";
import { KEY, clearToasts, closeEditor, decodePng, drawWith, editorActionsFile, fitScale, keys, toasts, waitForToast } from "./editor_support.mjs";

const TOKEN = "qvx_e2e_editor_actions";
const file = editorActionsFile({ tokens: [TOKEN] });
const { editor, core, click, shown } = file;
let desktop;
let cloud;
let app;
let home;

before(async () => ({ desktop, cloud, app, home } = await file.ready()));
beforeEach(() => core("clear_token"));

const stored = async (id) => core("get_capture", { id });
const queueEntry = async (id) => (await core("get_pending_uploads")).filter((e) => e.id === id);
const pill = () =>
  app.driver.execute(`const p = document.getElementById("sync-pill");
    return p.hidden ? null : [p.dataset.state, p.querySelector(".sync-pill-label").textContent];`);

async function save(text) {
  await clearToasts(app);
  await click("btn-save-local");
  assert.equal(await waitForToast(app, text), "success");
}

/** A rectangle whose left side runs down the middle of the capture's left quarter, in capture pixels. */
async function drawRectangle() {
  await drawWith(app, "Rectangle", { x: 50, y: 50 }, { x: 150, y: 120 });
  const s = await fitScale(app);
  // The 2-pixel outline is centred on the side, so the pixel the side starts in lies wholly inside it.
  return { x: Math.floor(50 / s), y: Math.round(85 / s) };
}

const isRed = ([r, g, b]) => r > 200 && g < 80 && b < 80;

describe("saving a single capture", () => {
  it("twice stores the annotations in its record each time and never rewrites its PNG file; signed out nothing is queued", async () => {
    const { id } = await editor({ annotations: [] });
    const before = await stored(id);
    const bytes = readFileSync(before.filepath);
    const { mtimeMs } = statSync(before.filepath);
    assert.deepEqual(await pill(), ["local", "Local only"]);

    await drawRectangle();
    await save("Saved locally. Sign in to sync when you're online.");
    assert.deepEqual(
      JSON.parse((await stored(id)).annotations_json).map((a) => a.type),
      ["rect"],
    );

    // The second time from the keyboard, which runs the same save.
    await drawWith(app, "Arrow", { x: 200, y: 60 }, { x: 300, y: 160 });
    await clearToasts(app);
    await keys(app, KEY.control, "s");
    assert.equal(await waitForToast(app, "Saved locally. Sign in to sync when you're online."), "success");
    const after = await stored(id);
    assert.deepEqual(
      JSON.parse(after.annotations_json).map((a) => a.type),
      ["rect", "arrow"],
    );
    assert.equal(after.filepath, before.filepath);
    assert.ok(readFileSync(after.filepath).equals(bytes), "the PNG file keeps its bytes");
    assert.equal(statSync(after.filepath).mtimeMs, mtimeMs, "the PNG file was not written again");
    assert.deepEqual(await queueEntry(id), []);
    assert.deepEqual(cloud.requestsTo("POST", "/api/media/upload"), []);
  });

  it("signed in queues the capture, a second save replaces its entry, and the worker pass it starts uploads it", async () => {
    await core("store_token", { token: TOKEN });
    cloud.script("POST", "/api/media/upload", { status: 500, json: { error: "Storage full" } }, { times: Infinity });
    const { id } = await editor({ annotations: [] });
    const { filepath } = await stored(id);
    await save("Saved locally. Syncing to Quorvix…");
    await desktop.waitFor(async () => (await queueEntry(id))[0]?.last_error === "Storage full", "the started pass to fail");
    for (let i = 0; i < 3; i++) await core("mark_upload_failed", { id, error: "earlier" });
    assert.ok((await queueEntry(id))[0].attempts >= 4);

    await save("Saved locally. Syncing to Quorvix…");
    await desktop.waitFor(async () => {
      const [entry] = await queueEntry(id);
      return entry.last_error === "Storage full" && entry.attempts < 3;
    }, "the entry to start over and fail once more");
    const [entry] = await queueEntry(id);
    assert.deepEqual([entry.filepath, entry.filename], [filepath, `quorvix-${id}.png`]);

    cloud.reset();
    await save("Saved locally. Syncing to Quorvix…");
    await desktop.waitFor(async () => (await queueEntry(id)).length === 0, "the pass to upload the entry");
    const [upload] = cloud.requestsTo("POST", "/api/media/upload");
    assert.equal(upload.parts[0].filename, `quorvix-${id}.png`);
    assert.equal(upload.parts[0].sha256, cloud.media[0].sha256);
    assert.equal((await stored(id)).uploaded_media_id, cloud.media[0].id);
  });

  it("signed in, once the worker has uploaded and linked a save, the pill says so and the next save asks instead of sending the picture again", async () => {
    await core("store_token", { token: TOKEN });
    const { id } = await editor({ annotations: [] });
    const checksum = createHash("sha256")
      .update(readFileSync((await stored(id)).filepath))
      .digest("hex");
    await save("Saved locally. Syncing to Quorvix…");
    await desktop.waitFor(async () => (await stored(id)).uploaded_media_id !== null, "the worker to link the capture", 20000);
    // Nothing of this page reads the record again on its own: only the worker's event turns the pill.
    await desktop.waitFor(async () => (await pill())?.[0] === "synced", "the pill to follow the worker's link");
    assert.deepEqual(await pill(), ["synced", "Synced"]);

    await drawRectangle();
    await click("btn-save-local");
    await desktop.waitFor(() => shown("conflict-modal"), "the conflict dialog");
    await click("conflict-keep-web");
    assert.equal(await waitForToast(app, "Kept web version. Your local edits were discarded."), "success");
    assert.deepEqual(await queueEntry(id), [], "nothing is left for a pass to send");
    assert.deepEqual(Object.fromEntries(cloud.uploadsPerChecksum()), { [checksum]: 1 });
    assert.equal((await stored(id)).uploaded_media_id, cloud.media[0].id);
  });

  it("of a capture on the web asks even without changes, and each answer does what it says", async () => {
    const { id } = await editor({ annotations: [], uploadedMediaId: "media-web" });
    const countBefore = (await core("get_recent_captures", { limit: 100 })).length;
    assert.deepEqual(await pill(), ["synced", "Synced"]);

    await click("btn-save-local");
    await desktop.waitFor(() => shown("conflict-modal"), "the conflict dialog");
    await click("conflict-cancel");
    assert.equal(await shown("conflict-modal"), false);
    await sleep(300);
    assert.deepEqual(await toasts(app), []);

    await drawRectangle();
    await click("btn-save-local");
    await desktop.waitFor(() => shown("conflict-modal"), "the conflict dialog");
    await click("conflict-keep-web");
    assert.equal(await waitForToast(app, "Kept web version. Your local edits were discarded."), "success");
    assert.equal((await app.driver.execute("return Konva.stages[0].find('Rect').length")) > 0, true, "the edits stay on screen");
    const untouched = await stored(id);
    assert.deepEqual([untouched.annotations_json, untouched.uploaded_media_id], ["[]", "media-web"]);
    assert.equal((await core("get_recent_captures", { limit: 100 })).length, countBefore);

    await clearToasts(app);
    await click("btn-save-local");
    await desktop.waitFor(() => shown("conflict-modal"), "the conflict dialog");
    await click("conflict-save-as-new");
    assert.equal(await waitForToast(app, "Saved as a new capture. Sign in to sync."), "success");
    assert.equal(await shown("conflict-modal"), false);
    const pageRecord = await app.driver.execute("return window.quorvixEditor.record.id");
    assert.notEqual(pageRecord, id);
    const copy = await stored(pageRecord);
    assert.deepEqual([copy.width, copy.height, copy.uploaded_media_id], [400, 300, null]);
    assert.deepEqual(
      JSON.parse(copy.annotations_json).map((a) => a.type),
      ["rect"],
    );
    assert.deepEqual([(await stored(id)).annotations_json, (await stored(id)).uploaded_media_id], ["[]", "media-web"]);
    assert.deepEqual(await pill(), ["local", "Local only"]);

    // The copy is a capture of this device now: a save stores into it without asking.
    await save("Saved locally. Sign in to sync when you're online.");
    assert.equal(await shown("conflict-modal"), false);
  });
});

describe("export and copy", () => {
  it("export writes the capture at its own size with its annotations where the save dialog says", async () => {
    await editor({});
    const outline = await drawRectangle();
    const target = join(home.home, "exports", "shot.png");
    mkdirSync(join(home.home, "exports"), { recursive: true });
    await click("btn-save");
    // The window found is the one typed into: a second search may miss a dialog still being mapped.
    let dialog;
    await desktop.waitFor(() => ([dialog] = desktop.visibleWindows("Save")).length === 1, "the save dialog");
    desktop.run("xdotool", ["windowactivate", "--sync", dialog, "key", "ctrl+a"]);
    desktop.run("xdotool", ["type", "--delay", "20", target]);
    desktop.run("xdotool", ["key", "Return"]);
    assert.equal(await waitForToast(app, "Saved!"), "success");
    const png = await decodePng(app, readFileSync(target), [
      [outline.x, outline.y],
      [outline.x + 20, outline.y],
    ]);
    assert.deepEqual([png.width, png.height], [400, 300]);
    assert.deepEqual(png.at.map(isRed), [true, false]);
  });

  it("copy puts the composite on the clipboard for other programs", async () => {
    await editor({ width: 640, height: 360 });
    const outline = await drawRectangle();
    await click("btn-copy");
    assert.equal(await waitForToast(app, "Copied to clipboard!"), "success");
    const bytes = execFileSync("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"], { env: desktop.env, timeout: 10000 });
    const png = await decodePng(app, bytes, [
      [outline.x, outline.y],
      [outline.x + 20, outline.y],
    ]);
    assert.deepEqual([png.width, png.height], [640, 360]);
    assert.deepEqual(png.at.map(isRed), [true, false]);
  });

  it("in an editor that never got its capture: save and upload say why not, export and copy do nothing", async () => {
    await editor({ pending: false });
    await sleep(1200);
    await click("btn-save-local");
    assert.equal(await waitForToast(app, "Nothing to save yet."), "error");
    // The toast lies over the upload button.
    await clearToasts(app);
    await click("btn-upload");
    assert.equal(await waitForToast(app, "No capture to upload. Take a screenshot first."), "error");
    await clearToasts(app);
    await click("btn-save");
    await click("btn-copy");
    await sleep(500);
    assert.deepEqual(await toasts(app), []);
    assert.deepEqual(desktop.visibleWindows("Save"), []);
    assert.equal(await shown("auth-modal"), false);
  });
});

describe("the dashboard button", () => {
  it("opens the dashboard once and brings it back", async () => {
    await editor({});
    await click("btn-dashboard");
    await desktop.waitFor(() => desktop.visibleWindows("Quorvix — Dashboard").length === 1, "the dashboard");
    await click("btn-dashboard");
    await sleep(500);
    assert.equal(desktop.visibleWindows("Quorvix — Dashboard").length, 1);
    await closeEditor(app, "dashboard");
  });
});
