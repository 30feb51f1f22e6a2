// The pages' cloud client in a real page of the program, against the fake cloud service: headers and
// CORS from our origin, the failure tables, the version gate, and nothing sent without a token.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { cloudAppForFile, command, loadCloudModules } from "./harness/cloud_app.mjs";
import { advancePageClock, installPageClock } from "./harness/page_modules.mjs";
import { PAGE_ORIGIN } from "../fake-cloud/server.mjs";

const TOKEN = "qvx_e2e_api";
const file = cloudAppForFile({ tokens: [TOKEN] });
let desktop;
let cloud;
let app;
let browser;

before(async () => {
  ({ desktop, cloud, app, browser } = await file.ready());
  await command(app, "store_token", { token: TOKEN });
});
beforeEach(async () => {
  await app.driver.execute('document.querySelectorAll("[data-quorvix-update-gate]").forEach((n) => n.remove()); return true');
  // A fresh copy of the client for each test, as a newly loaded page has it; its own version check
  // is let through before the record is cleared.
  await loadCloudModules(app, cloud, ["api"]);
  cloud.reset();
});

const run = (script, args) => app.driver.execute(script, args);
const outcome = (call) => run(`return ${call}.then((value) => ({ value }), (e) => ({ name: e.name, message: e.message }))`);
const gateCount = () => run('return document.querySelectorAll("[data-quorvix-update-gate]").length');

describe("requests from a real page", () => {
  it("carry the client headers and the token through CORS, with JSON bodies and a multipart upload", async () => {
    const result = await run(`
      const collection = await api.createCollection("E2E");
      await api.addCollectionItem(collection.id, "m1", 0);
      const png = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
      const media = await api.uploadMedia(new Blob([png], { type: "image/png" }), "shot.png");
      return { collection: collection.id, media: media.id };`);
    const [create] = cloud.requestsTo("POST", "/api/collections");
    assert.equal(create.origin, PAGE_ORIGIN);
    assert.equal(create.headers["x-quorvix-client"], "vidirir");
    assert.equal(create.headers["x-quorvix-client-version"], "0.2.2");
    assert.equal(create.headers.authorization, `Bearer ${TOKEN}`);
    assert.deepEqual(create.json, { title: "E2E", layout: "freeform" });
    assert.deepEqual(cloud.requestsTo("POST", `/api/collections/${result.collection}/items`)[0].json, {
      mediaId: "m1",
      sortOrder: 0,
      annotationData: null,
    });

    const [upload] = cloud.requestsTo("POST", "/api/media/upload");
    assert.match(upload.headers["content-type"], /^multipart\/form-data; boundary=/);
    assert.deepEqual(
      upload.parts.map(({ name, filename, contentType }) => ({ name, filename, contentType })),
      [{ name: "file", filename: "shot.png", contentType: "image/png" }],
    );
    assert.deepEqual([...upload.parts[0].data], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.equal(result.media, cloud.media[0].id);

    const preflights = cloud.requests.filter((r) => r.preflight);
    assert.ok(preflights.length > 0, "the custom headers are preflighted");
    for (const preflight of preflights) {
      assert.match(preflight.headers["access-control-request-headers"], /authorization/);
      assert.match(preflight.headers["access-control-request-headers"], /x-quorvix-client-version/);
    }
  });

  it("an account request's failures become these messages", async () => {
    const table = [
      [{ status: 404 }, "HTTP 404"],
      [{ status: 500, json: { error: "Database unavailable" } }, "Database unavailable"],
      [{ status: 500, body: "<html>Internal error</html>", type: "text/html" }, "HTTP 500"],
      [{ status: 401, json: { message: "no error member" } }, "HTTP 401"],
      [{ delayMs: 1500, status: 503, json: { error: "Slow and down" } }, "Slow and down"],
    ];
    const seen = [];
    for (const [answer, message] of table) {
      cloud.script("POST", "/api/collections", answer);
      seen.push([(await outcome('api.createCollection("x")')).message, message]);
    }
    for (const [got, expected] of seen) assert.equal(got, expected);
    assert.equal(await gateCount(), 0);
  });

  it("a success that is not JSON fails with the parser's error, a dropped connection with the engine's", async () => {
    cloud.script("GET", "/api/collections", { status: 200, body: "OK" });
    const notJson = await outcome("api.getRecentCollections()");
    assert.equal(notJson.name, "SyntaxError");
    cloud.script("PATCH", "/api/collections/c1", { status: 200 });
    assert.equal((await outcome('api.saveCanvasAnnotations("c1", [])')).name, "SyntaxError");
    cloud.script("GET", "/api/me", { drop: true });
    cloud.script("GET", "/api/collections", { drop: true });
    const dropped = await outcome("api.getRecentCollections()");
    assert.equal(dropped.name, "TypeError");
    assert.ok(dropped.message.length > 0);
  });

  it("an upload's failures become these messages", async () => {
    const table = [
      [{ status: 403, json: { error: "Free tier limit reached" } }, "FREE_TIER_LIMIT_REACHED"],
      [{ status: 403, json: { error: "Limit reached" } }, "Limit reached"],
      [{ status: 403 }, "Upload failed: HTTP 403"],
      [{ status: 500, json: { error: "Storage full" } }, "Storage full"],
      [{ status: 500, body: "oops" }, "Upload failed: HTTP 500"],
    ];
    const seen = [];
    for (const [answer, message] of table) {
      cloud.script("POST", "/api/media/upload", answer);
      seen.push([(await outcome('api.uploadMedia(new Blob(["x"], { type: "image/png" }), "a.png")')).message, message]);
    }
    for (const [got, expected] of seen) assert.equal(got, expected);
  });

  it("getRecentCollections(9) of 12 gives the first 9 in the service's order", async () => {
    cloud.collections = Array.from({ length: 12 }, (_, i) => ({ id: `c${12 - i}`, title: `T${i}`, slug: `s${i}`, createdAt: "2026-01-01T00:00:00Z", status: "active" }));
    const got = await run("return api.getRecentCollections(9)");
    assert.deepEqual(
      got.map((c) => c.id),
      cloud.collections.slice(0, 9).map((c) => c.id),
    );
    assert.deepEqual(
      cloud.requestsTo("GET", /^\/api\/collections/).map((r) => r.path),
      ["/api/collections"],
    );
  });

  it("a stalled request fails after 30 s", async () => {
    await installPageClock(app.driver);
    try {
      cloud.script("GET", "/api/me", { stall: true });
      await run("api.apiFetch('/api/me').then(() => 'answered', (e) => e.message).then((m) => (window.__stalled = m)); return true");
      await cloud.waitForRequest((r) => r.pathname === "/api/me" && !r.preflight);
      await advancePageClock(app.driver, 29_000);
      assert.equal(await run("return window.__stalled ?? 'pending'"), "pending");
      await advancePageClock(app.driver, 1_000);
      assert.equal(await run("return window.__stalled ?? 'pending'"), "Request timed out after 30 s");
    } finally {
      await run("window.__pageClock.restore(); return true");
    }
  });
});

describe("the update gate", () => {
  it("two account requests answered 426 show one gate, whose button opens the service's download URL", async () => {
    cloud.script("GET", "/api/collections", { status: 426, json: { message: "Please update to 0.3.0", downloadUrl: "https://example.test/get" } }, { times: 2 });
    const failures = await run(`return Promise.allSettled([api.getRecentCollections(), api.getRecentCollections()])
      .then((results) => results.map((r) => r.reason.message))`);
    assert.deepEqual(failures, ["Please update to 0.3.0", "Please update to 0.3.0"]);
    assert.equal(await gateCount(), 1);
    const shown = await run(`const gate = document.querySelector("[data-quorvix-update-gate]");
      const box = gate.getBoundingClientRect();
      return { text: gate.innerText, covers: box.left <= 0 && box.top <= 0 && box.right >= innerWidth && box.bottom >= innerHeight, z: getComputedStyle(gate).zIndex }`);
    assert.match(shown.text, /Update required/);
    assert.match(shown.text, /Please update to 0\.3\.0/);
    assert.deepEqual([shown.covers, shown.z], [true, "2147483647"]);
    // The toolbar window is too small to show the button inside the viewport, so it is pressed by script.
    await run('document.querySelector("[data-quorvix-update-gate] button").click(); return true');
    await desktop.waitFor(() => browser.opened().includes("https://example.test/get"), "the download page to open");
  });

  it("a 426 without a body fails with Update required and shows the default text", async () => {
    cloud.script("POST", "/api/media/upload", { status: 426 });
    const failure = await outcome('api.uploadMedia(new Blob(["x"]), "a.png")');
    assert.equal(failure.message, "Update required");
    assert.match(
      await run('return document.querySelector("[data-quorvix-update-gate]").innerText'),
      /This version of Quorvix \(0\.2\.2\) is no longer supported\. Please update to continue\./,
    );
  });

  const versions = [
    ["0.2.2", false],
    ["v0.2.2", false],
    ["0.2.3", true],
    ["0.3", true],
    ["1.0.0-rc", true],
    ["0.2.2-hotfix", false],
    ["0.2.2.5", false],
    [undefined, false],
  ];

  it("the version check gates exactly the minimum versions above 0.2.2", async () => {
    const seen = [];
    for (const [min, gated] of versions) {
      cloud.version = min === undefined ? { latest: "0.2.2" } : { latest: "0.9.0", clients: { vidirir: { min, download: "https://example.test/dl" } } };
      await run('document.querySelectorAll("[data-quorvix-update-gate]").forEach((n) => n.remove()); return true');
      await loadCloudModules(app, cloud, ["api"]);
      seen.push([min ?? "no clients", (await gateCount()) > 0, gated]);
    }
    assert.deepEqual(
      seen.map(([min, got]) => [min, got]),
      seen.map(([min, , expected]) => [min, expected]),
    );
    const [check] = cloud.requestsTo("GET", "/api/version");
    assert.equal(check.headers.authorization, undefined);
    assert.equal(check.headers["x-quorvix-client"], "vidirir");
  });

  it("an unreachable or failing version check shows nothing", async () => {
    for (const answer of [{ status: 500, json: { error: "down" } }, { drop: true }, { status: 200, body: "<html>" }]) {
      cloud.script("GET", "/api/version", answer);
      await run("return api.checkClientVersion()");
    }
    assert.equal(await gateCount(), 0);
  });
});

describe("signed out", () => {
  it("no request leaves without a token, and the profile is null", async () => {
    await command(app, "clear_token");
    try {
      const results = await run(`
        const calls = [
          () => api.getRecentCollections(), () => api.getRecentMedia(),
          () => api.uploadMedia(new Blob(["x"], { type: "image/png" }), "a.png"),
          () => api.createCollection("t"), () => api.addCollectionItem("c", "m", 0),
          () => api.saveCanvasAnnotations("c", []),
        ];
        const out = [];
        for (const call of calls) out.push(await call().then(() => "sent", (e) => e.message));
        out.push(await api.getUserProfile());
        return out;`);
      assert.deepEqual(results, [...Array(6).fill("Not authenticated. Please connect to Quorvix first."), null]);
      assert.deepEqual(cloud.requests, []);
    } finally {
      await command(app, "store_token", { token: TOKEN });
    }
  });
});
