// Signing in from a real page against the fake cloud service: the pairing code approved in the
// (recording) browser, its expiry and time limit, the failure messages of each place, the pasted
// token, and the token kept in the real Secret Service.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { cloudAppForFile, command, findElement, loadCloudModules, secretServiceToken } from "./harness/cloud_app.mjs";
import { advancePageClock, installPageClock } from "./harness/page_modules.mjs";

const file = cloudAppForFile();
let desktop;
let cloud;
let app;
let browser;

before(async () => ({ desktop, cloud, app, browser } = await file.ready()));
beforeEach(async () => {
  await command(app, "clear_token");
  await loadCloudModules(app, cloud, ["pairing"]);
  // The place's elements, under ids of their own so they never meet the page's.
  await app.driver.execute(`
    document.getElementById("e2e-place")?.remove();
    document.querySelectorAll("[data-quorvix-update-gate]").forEach((n) => n.remove());
    const box = document.createElement("div");
    box.id = "e2e-place";
    // Laid over the top left of the small toolbar window, so that the field and its button can be used.
    box.style.cssText = "position:fixed;left:0;top:0;z-index:2147483646;display:flex;gap:4px;background:#000;font-size:10px";
    box.innerHTML = '<input id="e2e-token" style="width:120px"><button id="e2e-save">Save</button>' +
      '<button id="e2e-login">idle</button><div id="e2e-message" hidden></div>';
    document.body.append(box);
    return true;`);
  cloud.reset();
});

const run = (script, args) => app.driver.execute(script, args);

/** The sign-in place `name` ("EDITOR", "TOOLBAR", "SETTINGS") moved onto the test's elements. */
const place = (name) =>
  `({ ...pairing.${name}_SIGN_IN, button: "e2e-login", browserMessage: "e2e-message", tokenMessage: "e2e-message", tokenInput: "e2e-token", tokenButton: "e2e-save" })`;

/** Starts the browser sign-in of a place; its outcome lands in window.__outcome. */
function startFlow(name) {
  return run(`window.__outcome = undefined; window.__signedIn = undefined;
    pairing.startBrowserSignIn(${place(name)}, { onSignedIn: (method) => { window.__signedIn = method; } })
      .then((outcome) => { window.__outcome = outcome; });
    return true;`);
}

const state = () =>
  run(`const button = document.getElementById("e2e-login"), line = document.getElementById("e2e-message");
    return { outcome: window.__outcome ?? null, signedIn: window.__signedIn ?? null, button: button.textContent,
      disabled: button.disabled, message: line.hidden ? null : line.textContent };`);

async function waitForOutcome() {
  let last;
  await desktop.waitFor(async () => (last = await state()).outcome !== null, "the sign-in flow to end", 20000);
  return last;
}

const polls = () => cloud.requestsTo("GET", /^\/api\/auth\/device\?code=/);

describe("browser sign-in", () => {
  it("approval after a failed poll stores the token in the Secret Service", async () => {
    cloud.nextCodes.push("QV 12");
    cloud.script("GET", /^\/api\/auth\/device\?code=/, { drop: true });
    await startFlow("TOOLBAR");

    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/vidirir-auth?code=QV 12`), "the browser page");
    const [request] = cloud.requestsTo("POST", "/api/auth/device");
    assert.deepEqual(request.json, { deviceId: await command(app, "get_device_id") });
    assert.equal(request.headers["x-quorvix-client"], "vidirir");
    assert.equal(request.headers.authorization, undefined);
    assert.deepEqual(await state(), {
      outcome: null,
      signedIn: null,
      button: "Waiting for approval (QV 12)...",
      disabled: true,
      message: null,
    });

    await cloud.waitForRequest((r) => r.path === "/api/auth/device?code=QV%2012" && !r.preflight);
    cloud.approve("QV 12", "qvx_from_the_browser");
    assert.deepEqual(await waitForOutcome(), {
      outcome: "approved",
      signedIn: "browser",
      button: "Sign in with Browser",
      disabled: false,
      message: null,
    });
    assert.ok(polls().length >= 2);
    assert.equal(secretServiceToken(desktop), "qvx_from_the_browser");
    assert.equal(await command(app, "get_token"), "qvx_from_the_browser");
    assert.equal(await command(app, "is_authenticated"), true);
  });

  it("an expired code shows the expiry message and restores the button", async () => {
    cloud.nextCodes.push("EXP1");
    await startFlow("EDITOR");
    await cloud.waitForRequest((r) => r.path === "/api/auth/device?code=EXP1" && !r.preflight);
    cloud.expire("EXP1");
    assert.deepEqual(await waitForOutcome(), {
      outcome: "expired",
      signedIn: null,
      button: "Sign in with Browser",
      disabled: false,
      message: "Code expired. Try again.",
    });
    assert.equal(secretServiceToken(desktop), null);
  });

  it("gives up after 300 s of waiting, without a message, and polls no more", async () => {
    await installPageClock(app.driver);
    try {
      cloud.nextCodes.push("SLOW");
      await startFlow("SETTINGS");
      await desktop.waitFor(async () => (await state()).button === "Waiting (SLOW)...", "the waiting text");
      await advancePageClock(app.driver, 298_000);
      assert.equal((await state()).button, "Waiting (SLOW)...");
      await advancePageClock(app.driver, 2_000);
      assert.deepEqual(await state(), { outcome: "timed-out", signedIn: null, button: "Connect to Quorvix", disabled: false, message: null });
      const sent = polls().length;
      assert.ok(sent >= 140, `polled every 2 s (${sent} polls)`);
      await advancePageClock(app.driver, 10_000);
      assert.equal(polls().length, sent);
    } finally {
      await run("window.__pageClock.restore(); return true");
    }
  });

  it("a failed pairing request shows each place's message", async () => {
    const table = [
      [{ status: 503, json: { message: "Down for maintenance" } }, "Down for maintenance"],
      [{ status: 200, json: {} }, "Quorvix did not return a pairing code."],
      [{ status: 426, json: { message: "Update to sign in" } }, "Update to sign in"],
      [{ drop: true }, null],
    ];
    const expected = {
      EDITOR: () => "Could not connect to server.",
      TOOLBAR: () => "Could not connect to server. Check your internet.",
      SETTINGS: (own) => own,
    };
    const opened = browser.opened().length;
    for (const [answer, own] of table) {
      for (const name of Object.keys(expected)) {
        cloud.script("POST", "/api/auth/device", answer);
        await startFlow(name);
        const ended = await waitForOutcome();
        assert.equal(ended.outcome, "failed");
        assert.equal(ended.disabled, false);
        if (own === null && name === "SETTINGS") assert.ok(ended.message.length > 0, "the engine's network error");
        else assert.equal(ended.message, expected[name](own), `${name} after ${JSON.stringify(answer)}`);
      }
    }
    assert.equal(await run('return document.querySelectorAll("[data-quorvix-update-gate]").length'), 1);
    assert.equal(browser.opened().length, opened, "no browser page for a failed request");
  });
});

describe("pasted token and sign-out", () => {
  it("stores a pasted token without its spaces, refuses one without the prefix, and signs out", async () => {
    await run(`pairing.bindSignIn(${place("SETTINGS")}, { onSignedIn: (m) => { window.__signedIn = m; } }); return true`);
    const field = await findElement(app, "#e2e-token");
    const save = await findElement(app, "#e2e-save");

    await app.driver.type(field, "QVX_upper");
    await app.driver.click(save);
    await desktop.waitFor(async () => (await state()).message !== null, "the refusal");
    assert.equal((await state()).message, "Invalid token. It should start with qvx_");
    assert.equal(secretServiceToken(desktop), null);

    await run('document.getElementById("e2e-token").value = ""; return true');
    await app.driver.type(field, "  qvx_pasted_token  ");
    await app.driver.click(save);
    await desktop.waitFor(async () => (await state()).signedIn === "token", "the success step");
    assert.deepEqual([await run('return document.getElementById("e2e-token").value'), (await state()).message], ["", null]);
    assert.equal(secretServiceToken(desktop), "qvx_pasted_token");

    await run("return pairing.signOut()");
    assert.equal(secretServiceToken(desktop), null);
    assert.equal(await command(app, "get_token"), null);
    assert.deepEqual(cloud.requests, []);
  });
});
