// The fake cloud service itself, from Node: what the other cloud tests rely on it to do.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { PAGE_ORIGIN, startFakeCloud } from "../fake-cloud/server.mjs";

let cloud;
before(async () => {
  cloud = await startFakeCloud({ tokens: ["qvx_valid"] });
});
after(async () => {
  await cloud.close();
});
beforeEach(() => cloud.reset());

const auth = { Authorization: "Bearer qvx_valid" };

describe("the fake cloud service", () => {
  it("listens on loopback only", () => {
    assert.match(cloud.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it("answers preflights for our pages' origin only, and records them", async () => {
    const ask = (origin) =>
      fetch(`${cloud.url}/api/me`, {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "authorization,x-quorvix-client" },
      });
    const ours = await ask(PAGE_ORIGIN);
    assert.equal(ours.status, 204);
    assert.equal(ours.headers.get("access-control-allow-origin"), PAGE_ORIGIN);
    assert.equal(ours.headers.get("access-control-allow-headers"), "authorization,x-quorvix-client");
    assert.match(ours.headers.get("access-control-allow-methods"), /PATCH/);
    const other = await ask("https://elsewhere.test");
    assert.equal(other.headers.get("access-control-allow-origin"), null);
    assert.deepEqual(
      cloud.requests.map((r) => [r.method, r.preflight, r.origin]),
      [
        ["OPTIONS", true, PAGE_ORIGIN],
        ["OPTIONS", true, "https://elsewhere.test"],
      ],
    );
  });

  it("serves the account only with a token it knows", async () => {
    assert.equal((await fetch(`${cloud.url}/api/me`)).status, 401);
    assert.equal((await fetch(`${cloud.url}/api/me`, { headers: { Authorization: "Bearer qvx_other" } })).status, 401);
    const me = await fetch(`${cloud.url}/api/me`, { headers: auth });
    assert.deepEqual(await me.json(), { user: cloud.user });
  });

  it("records multipart parts and JSON bodies, and keeps what was created", async () => {
    const form = new FormData();
    form.append("file", new Blob([Uint8Array.of(137, 80, 78, 71)], { type: "image/png" }), "shot.png");
    const media = await (await fetch(`${cloud.url}/api/media/upload`, { method: "POST", headers: auth, body: form })).json();
    const collection = await (
      await fetch(`${cloud.url}/api/collections`, {
        method: "POST",
        headers: { ...auth, "Content-Type": "application/json" },
        body: JSON.stringify({ title: "T", layout: "freeform" }),
      })
    ).json();
    await fetch(`${cloud.url}/api/collections/${collection.id}/items`, {
      method: "POST",
      headers: { ...auth, "Content-Type": "application/json" },
      body: JSON.stringify({ mediaId: media.id, sortOrder: 0, annotationData: null }),
    });
    const [upload] = cloud.requestsTo("POST", "/api/media/upload");
    assert.deepEqual(
      upload.parts.map(({ name, filename, contentType, size }) => ({ name, filename, contentType, size })),
      [{ name: "file", filename: "shot.png", contentType: "image/png", size: 4 }],
    );
    assert.deepEqual([...upload.parts[0].data], [137, 80, 78, 71]);
    assert.deepEqual(cloud.requestsTo("POST", `/api/collections/${collection.id}/items`)[0].json, { mediaId: media.id, sortOrder: 0, annotationData: null });
    assert.equal(cloud.collections[0].items[0].mediaId, media.id);
  });

  it("answers scripted answers in order, then its own again", async () => {
    cloud.script("GET", "/api/version", { status: 426, json: { message: "Too old" } });
    cloud.script("GET", "/api/version", { status: 500 });
    cloud.script("GET", "/api/version", { status: 200, body: "not json" });
    const answers = [];
    for (let i = 0; i < 4; i++) {
      const response = await fetch(`${cloud.url}/api/version`);
      answers.push([response.status, await response.text()]);
    }
    assert.deepEqual(answers, [
      [426, '{"message":"Too old"}'],
      [500, ""],
      [200, "not json"],
      [200, JSON.stringify(cloud.version)],
    ]);
  });

  it("drops, stalls and delays answers on request", async () => {
    cloud.script("GET", "/api/me", { drop: true });
    await assert.rejects(fetch(`${cloud.url}/api/me`, { headers: auth }));
    cloud.script("GET", "/api/me", { stall: true });
    await assert.rejects(fetch(`${cloud.url}/api/me`, { headers: auth, signal: AbortSignal.timeout(300) }), { name: "TimeoutError" });
    cloud.script("GET", "/api/me", { delayMs: 300, status: 200, json: { user: null } });
    const started = Date.now();
    assert.deepEqual(await (await fetch(`${cloud.url}/api/me`, { headers: auth })).json(), { user: null });
    assert.ok(Date.now() - started >= 280);
  });

  it("hands out pairing codes that wait, get approved with a token it then accepts, or expire", async () => {
    cloud.nextCodes.push("AB CD", "EF");
    const request = () =>
      fetch(`${cloud.url}/api/auth/device`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ deviceId: "d1" }) }).then((r) => r.json());
    const poll = (code) => fetch(`${cloud.url}/api/auth/device?code=${encodeURIComponent(code)}`).then((r) => r.json());
    assert.deepEqual(await request(), { code: "AB CD" });
    assert.deepEqual(await request(), { code: "EF" });
    assert.deepEqual(await poll("AB CD"), { status: "pending" });
    const token = cloud.approve("AB CD");
    assert.deepEqual(await poll("AB CD"), { status: "approved", token });
    cloud.expire("EF");
    assert.deepEqual(await poll("EF"), { status: "expired" });
    assert.equal((await fetch(`${cloud.url}/api/me`, { headers: { Authorization: `Bearer ${token}` } })).status, 200);
    assert.equal(cloud.pairing("AB CD").deviceId, "d1");
  });
});
