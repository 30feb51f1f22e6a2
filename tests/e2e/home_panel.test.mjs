// The toolbar's home panel in the real window, called up from the tray against the fake cloud
// service: who is signed in, the recent collections and local captures, their ages, signing out,
// and opening a local capture in an editor. The program runs in a time zone west of UTC, so that an
// age read in the wrong zone shows hours off.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome } from "./harness/app.mjs";
import { Desktop } from "./harness/desktop.mjs";
import { command, findElement, settingsFor } from "./harness/cloud_app.mjs";
import { installFakeBrowser } from "./harness/fake_browser.mjs";
import { startFakeCloud } from "../fake-cloud/server.mjs";
import { PAINT_CAPTURE, PNG_URL, clickElement, switchToNewWindow, waitForScene } from "./editor_support.mjs";

const TOKEN = "qvx_home_panel";

let desktop;
let cloud;
let app;
let browser;

before(async () => {
  desktop = await new Desktop().start();
  cloud = await startFakeCloud({ tokens: [TOKEN] });
  const home = makeHome(desktop, { settings: settingsFor(cloud.url) });
  browser = installFakeBrowser(home);
  app = await App.launch(desktop, { home, env: { TZ: "America/New_York" } });
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
});

after(async () => {
  await app?.stop();
  await cloud?.close();
  await desktop?.stop();
});

beforeEach(async () => {
  await toToolbarPage();
  await backToBar();
  await command(app, "clear_token");
  for (const record of await command(app, "get_captures_with_sync", { limit: 1000 })) {
    await command(app, "delete_capture_record", { id: record.id });
  }
  cloud.collections = [];
  cloud.user = { name: "Test User", email: "test@example.test", image: null };
  cloud.reset();
});

async function toToolbarPage() {
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
}

const run = (script, args = []) => app.driver.execute(script, args);

/** Puts the window back into the capture bar form, as the panel's back button does. */
async function backToBar() {
  await run(`const panel = document.getElementById("home-panel");
    if (!panel.hidden) document.getElementById("btn-home-back").click();
    return true;`);
  await desktop.waitFor(async () => run(`return document.getElementById("home-panel").hidden`), "the capture bar");
}

/** Calls the panel up the way the user does, through the tray's "Open Quorvix", and waits until it settled. */
async function showFromTray() {
  await toToolbarPage();
  // Forget the last showing, so that only this one's screen and list count.
  await run(`const panel = document.getElementById("home-panel");
    panel.dataset.screen = "";
    document.getElementById("recent-list").replaceChildren();
    return true;`);
  const { status } = await app.invoke("automation_tray_activate", { id: "open_quorvix" });
  assert.equal(status, 200);
  await desktop.waitFor(
    async () =>
      run(`const panel = document.getElementById("home-panel"), list = document.getElementById("recent-list");
        return !panel.hidden && panel.dataset.screen !== "loading" && panel.dataset.screen !== "" &&
          (panel.dataset.screen !== "home" || (list.childElementCount > 0 && !list.querySelector(".recent-spinner") && !list.dataset.loading));`),
    "the home panel to settle",
  );
}

/** What the user sees of the panel: the screen, the user bar, and one line per entry of the list. */
function panelState() {
  return run(`
    const shown = (id) => { const e = document.getElementById(id); return !!e && e.getClientRects().length > 0; };
    const screens = ["screen-loading", "screen-login", "screen-home"].filter(shown);
    const list = Array.from(document.getElementById("recent-list").children, (e) => {
      const title = e.querySelector(".card-title")?.textContent;
      if (e.classList.contains("collection-card")) return "collection " + title;
      if (e.classList.contains("local-card")) return "local " + title + " | " + e.querySelector(".card-meta").textContent;
      return e.textContent;
    });
    return { screens, userBar: shown("user-bar"), logout: shown("btn-logout"), signIn: shown("btn-home-signin"), name: document.getElementById("user-name").textContent, list };`);
}

/** A history time stamp as the history writes it (UTC, "YYYY-MM-DD HH:MM:SS"), `ms` ago. */
const historyTime = (ms) => new Date(Date.now() - ms).toISOString().replace("T", " ").slice(0, 19);

async function addRecord(n, ageMs, extra = {}) {
  await command(app, "add_capture_record", {
    record: {
      id: `home-${n}`,
      filepath: `/nowhere/shot-${n}.png`,
      thumbnail_path: null,
      width: 100 + n,
      height: 50,
      created_at: historyTime(ageMs),
      uploaded_media_id: null,
      annotations_json: null,
      ...extra,
    },
  });
}

function addCollections(count) {
  cloud.collections = Array.from({ length: count }, (_, i) => ({
    id: `collection-${i + 1}`,
    title: `Board ${i + 1}`,
    slug: `board-${i + 1}`,
    createdAt: new Date(Date.now() - (i + 1) * 3_600_000).toISOString(),
    status: "active",
    items: [],
  }));
}

describe("home panel", () => {
  it("signed out: the home screen without a user bar and sign-out, listing local captures only", async () => {
    await addRecord(1, 30_000);
    await showFromTray();
    assert.deepEqual(await panelState(), {
      screens: ["screen-home"],
      userBar: false,
      logout: false,
      signIn: true,
      name: "User",
      list: ["local shot-1.png | 101x50 · Just now"],
    });
    assert.deepEqual(cloud.requestsTo("GET", "/api/collections"), []);
  });

  it("signed in with 2 collections and 8 captures: 2 collection cards, the divider and 6 local cards", async () => {
    await command(app, "store_token", { token: TOKEN });
    addCollections(2);
    for (let n = 1; n <= 8; n++) await addRecord(n, n * 60_000);
    await showFromTray();
    const state = await panelState();
    assert.deepEqual(state, {
      screens: ["screen-home"],
      userBar: true,
      logout: true,
      signIn: false,
      name: "Test User",
      list: ["collection Board 1", "collection Board 2", "Local Captures", ...[1, 2, 3, 4, 5, 6].map((n) => `local shot-${n}.png | ${100 + n}x50 · ${n}m ago`)],
    });

    // The card opens the collection's page in the browser.
    await clickElement(app, ".collection-card[data-collection-id='collection-2'] button[title='Edit in canvas']");
    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/collection/collection-2`), "the collection's page");
  });

  it("Copy share link puts the link on the clipboard for other programs and shows the check for a moment", async () => {
    await command(app, "store_token", { token: TOKEN });
    addCollections(1);
    await showFromTray();
    const button = ".collection-card[data-collection-id='collection-1'] button[title='Copy share link']";
    const copied = () => run(`return document.querySelector(arguments[0]).classList.contains("copied")`, [button]);
    await clickElement(app, button);
    await desktop.waitFor(copied, "the check mark");
    const clipboard = execFileSync("xclip", ["-selection", "clipboard", "-o"], { env: desktop.env, timeout: 10000 }).toString();
    assert.equal(clipboard, `${cloud.url}/s/board-1`);
    assert.deepEqual(
      browser.opened().filter((url) => url.includes("/collection/collection-1")),
      [],
      "the card did not open too",
    );
    await desktop.waitFor(async () => !(await copied()), "the link icon back", 3000);
  });

  it("ages from the history read 1m ago at 90 s and 1d ago at 25 h", async () => {
    await addRecord(1, 90_000);
    await addRecord(2, 25 * 3_600_000);
    await showFromTray();
    assert.deepEqual((await panelState()).list, ["local shot-1.png | 101x50 · 1m ago", "local shot-2.png | 102x50 · 1d ago"]);
  });

  it("nothing to list: the empty text", async () => {
    await showFromTray();
    assert.deepEqual((await panelState()).list, ["No captures yet. Take a screenshot to get started!"]);
  });

  it("signing out shows the login screen; calling the panel up again shows the home screen without a user", async () => {
    await command(app, "store_token", { token: TOKEN });
    await showFromTray();
    assert.equal((await panelState()).userBar, true);

    await clickElement(app, "#btn-logout");
    await desktop.waitFor(async () => (await panelState()).screens[0] === "screen-login", "the login screen");
    assert.equal(await command(app, "is_authenticated"), false);
    assert.deepEqual(await run(`const b = document.getElementById("btn-browser-login"); return [b.textContent, b.disabled];`), ["Sign in with Browser", false]);

    await showFromTray();
    const state = await panelState();
    assert.deepEqual([state.screens, state.userBar, state.logout], [["screen-home"], false, false]);
  });

  it("signed out: Back returns to the bar from the home screen and from the login screen that Sign in opens", async () => {
    const barShown = async () => run(`return document.getElementById("home-panel").hidden && !document.getElementById("toolbar").hidden`);
    const clickShown = async (selector) => {
      // The user can only press what is on the screen: a button with no box would be a dead end.
      assert.equal(await run(`return document.querySelector(arguments[0]).getClientRects().length > 0`, [selector]), true, selector);
      await clickElement(app, selector);
    };

    await showFromTray();
    assert.equal((await panelState()).signIn, true);
    await clickShown("#btn-home-back");
    await desktop.waitFor(barShown, "the capture bar from the home screen");

    await showFromTray();
    await clickShown("#btn-home-signin");
    await desktop.waitFor(async () => (await panelState()).screens[0] === "screen-login", "the login screen");
    await clickShown("#btn-login-back");
    await desktop.waitFor(barShown, "the capture bar from the login screen");

    await showFromTray();
    await clickShown("#btn-home-signin");
    await desktop.waitFor(async () => (await panelState()).screens[0] === "screen-login", "the login screen");
    await app.driver.type(await findElement(app, "#login-token-input"), TOKEN);
    await clickShown("#btn-save-login-token");
    await desktop.waitFor(async () => (await panelState()).userBar, "the signed-in home screen");
    const state = await panelState();
    assert.deepEqual([state.screens, state.signIn, state.logout, state.name], [["screen-home"], false, true, "Test User"]);
  });

  it("a token pasted on the login screen leads to the home screen with the user and the collections", async () => {
    await command(app, "store_token", { token: TOKEN });
    await showFromTray();
    await clickElement(app, "#btn-logout");
    await desktop.waitFor(async () => (await panelState()).screens[0] === "screen-login", "the login screen");
    addCollections(1);
    cloud.user = { name: "", email: "pasted@example.test", image: null };

    await app.driver.type(await findElement(app, "#login-token-input"), `  ${TOKEN} `);
    await clickElement(app, "#btn-save-login-token");
    await desktop.waitFor(async () => (await panelState()).list[0] === "collection Board 1", "the collections");
    const state = await panelState();
    assert.deepEqual([state.screens, state.userBar, state.name], [["screen-home"], true, "pasted@example.test"]);
    assert.equal(await command(app, "is_authenticated"), true);
    assert.equal(cloud.requestsTo("GET", "/api/me").at(-1).headers.authorization, `Bearer ${TOKEN}`);
  });

  it("a local card shows its capture's small thumbnail from the desktop's shared cache; a card whose file is gone keeps its icon", async () => {
    await addRecord(1, 120_000);
    // A capture of one colour, so that its thumbnail's every pixel is that colour.
    const { id, filepath } = await run(
      `const canvas = document.createElement("canvas");
       canvas.width = 300; canvas.height = 200;
       const ctx = canvas.getContext("2d");
       ctx.fillStyle = "rgb(200, 40, 90)";
       ctx.fillRect(0, 0, 300, 200);
       const bytes = new Uint8Array(await (await new Promise((resolve) => canvas.toBlob(resolve, "image/png"))).arrayBuffer());
       const response = await fetch(location.origin + "/ipc/create_capture_from_bytes", {
         method: "POST", headers: { "Content-Type": "application/json" },
         body: JSON.stringify({ pngBytes: Array.from(bytes), width: 300, height: 200, annotationsJson: null }) });
       return JSON.parse(await response.text());`,
    );
    await showFromTray();
    const card = (captureId) => `.local-card[data-capture-id='${captureId}'] .card-thumb`;
    await desktop.waitFor(
      () => run(`const img = document.querySelector(arguments[0] + " img.card-picture"); return !!img && img.complete && img.naturalWidth > 0;`, [card(id)]),
      "the capture's picture",
    );
    const shown = await run(
      `const frame = document.querySelector(arguments[0]), img = frame.querySelector("img.card-picture");
       const canvas = document.createElement("canvas");
       canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
       const ctx = canvas.getContext("2d");
       ctx.drawImage(img, 0, 0);
       return { size: [img.naturalWidth, img.naturalHeight], centre: Array.from(ctx.getImageData(64, 42, 1, 1).data),
                iconHidden: getComputedStyle(frame.querySelector("svg")).display === "none" };`,
      [card(id)],
    );
    assert.deepEqual(shown, { size: [128, 85], centre: [200, 40, 90, 255], iconHidden: true });
    const thumbnail = join(app.home.home, ".cache", "thumbnails", "normal", `${createHash("md5").update(`file://${filepath}`).digest("hex")}.png`);
    assert.ok(existsSync(thumbnail), "the thumbnail is in the shared cache");
    assert.equal((statSync(thumbnail).mode & 0o777).toString(8), "600");

    // The record whose file is gone shows the picture icon and no picture. Its thumbnail was asked
    // for before ours on the same lane, so once ours is answered, the page has had its answer.
    assert.equal((await app.invoke("get_thumbnail", { filepath: "/nowhere/shot-1.png", size: "normal" })).status, 400);
    assert.deepEqual(
      await run(
        `const frame = document.querySelector(arguments[0]);
        return [frame.classList.contains("has-picture"), !!frame.querySelector("img"), getComputedStyle(frame.querySelector("svg")).display !== "none"];`,
        [card("home-1")],
      ),
      [false, false, true],
    );
  });

  it("a local card opens its capture in a new editor window", async () => {
    const { id, width, height } = await run(
      `${PAINT_CAPTURE}
       const bytes = await paintCapture(240, 160, 3);
       const response = await fetch(location.origin + "/ipc/create_capture_from_bytes", {
         method: "POST", headers: { "Content-Type": "application/json" },
         body: JSON.stringify({ pngBytes: Array.from(bytes), width: 240, height: 160, annotationsJson: null }) });
       return JSON.parse(await response.text());`,
    );
    await showFromTray();
    await clickElement(app, `.local-card[data-capture-id='${id}'] button[title='Open in annotator']`);

    // The editor may be a window kept ready before the click, which takes the capture's address.
    await switchToNewWindow(app, `index.html?captureId=${id}`);
    assert.equal(await app.driver.currentUrl(), `quorvix-app://localhost/index.html?captureId=${id}`);
    await waitForScene(app);
    // The editor holds the picture the card stood for, at its own size.
    const shown = await run(`${PNG_URL} const picture = new Image();
      picture.src = await pngUrl(await window.quorvixEditor.scene.exportBackground());
      await picture.decode();
      return [picture.naturalWidth, picture.naturalHeight];`);
    assert.deepEqual(shown, [width, height]);
    // The window closes under its own request, which then fails, and an editor's web process may
    // end before the driver hears back; either is fine.
    await run(`return fetch(location.origin + "/shell/window_close", { method: "POST", body: "{}" }).then(() => true, () => true)`).catch(() => true);
  });
});
