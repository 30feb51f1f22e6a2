// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, test, vi } from "vitest";
import { BASE, FakeBackend, type CloudAnswer, fails, filePart, json, settle, text } from "./cloud_test_support";
import { DEFAULT_BASE_URL } from "./service";

type Api = typeof import("./api");

let backend: FakeBackend;

beforeEach(() => {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
  document.body.replaceChildren();
  backend = new FakeBackend();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A fresh copy of the module, as a newly loaded page has it; its version check has run. */
async function loadApi(): Promise<Api> {
  backend.install();
  vi.resetModules();
  const api = await import("./api");
  await settle(50);
  backend.cloudRequests.length = 0;
  backend.commandCalls.length = 0;
  return api;
}

function gate(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-quorvix-update-gate]");
}

function gates(): number {
  return document.querySelectorAll("[data-quorvix-update-gate]").length;
}

describe("requests", () => {
  it("sends the client headers, the token and the caller's headers, a later one replacing an earlier", async () => {
    const api = await loadApi();
    backend.cloud = () => json(200, { ok: true });
    await api.apiFetch("/api/thing", {
      method: "PUT",
      headers: { "X-Quorvix-Client-Version": "9.9.9", "X-Extra": "1" },
      body: "{}",
    });
    const [request] = backend.cloudRequests;
    expect(request.url).toBe(`${BASE}/api/thing`);
    expect(request.method).toBe("PUT");
    expect(request.headers).toEqual({
      "x-quorvix-client": "vidirir",
      "x-quorvix-client-version": "9.9.9",
      authorization: "Bearer qvx_test",
      "x-extra": "1",
    });
  });

  test.each([
    ["a non-empty quorvix_url", { quorvix_url: "https://elsewhere.test" }, "https://elsewhere.test"],
    ["an empty quorvix_url", { quorvix_url: "" }, DEFAULT_BASE_URL],
    ["no quorvix_url", {}, DEFAULT_BASE_URL],
    ["a quorvix_url that is not a string", { quorvix_url: 7 }, DEFAULT_BASE_URL],
  ])("goes to the base URL of the settings: %s", async (_, settings, expected) => {
    backend = new FakeBackend(settings);
    const api = await loadApi();
    backend.cloud = () => json(200, { user: {} });
    await api.getUserProfile();
    expect(backend.cloudRequests[0].url).toBe(`${expected}/api/me`);
  });

  it("falls back to the built-in base URL when the settings cannot be read", async () => {
    backend.command("get_settings", () => fails("Failed to read settings: boom"));
    const api = await loadApi();
    backend.cloud = () => json(200, []);
    await api.getRecentCollections();
    expect(backend.cloudRequests[0].url).toBe(`${DEFAULT_BASE_URL}/api/collections`);
  });

  it("reads the base URL once per page; a changed setting counts after a reload", async () => {
    const settings = { quorvix_url: "https://first.test" };
    backend = new FakeBackend(settings);
    const api = await loadApi();
    backend.cloud = () => json(200, []);
    await api.getRecentCollections();
    settings.quorvix_url = "https://second.test";
    await api.getRecentCollections();
    expect(backend.cloudRequests.map((r) => new URL(r.url).origin)).toEqual(["https://first.test", "https://first.test"]);
    expect(backend.called("get_settings")).toHaveLength(1);
  });

  const operations: [string, (api: Api) => Promise<unknown>][] = [
    ["getRecentCollections", (api) => api.getRecentCollections()],
    ["getRecentMedia", (api) => api.getRecentMedia()],
    ["uploadMedia", (api) => api.uploadMedia(new Blob([Uint8Array.of(1)], { type: "image/png" }), "a.png")],
    ["createCollection", (api) => api.createCollection("t")],
    ["addCollectionItem", (api) => api.addCollectionItem("c1", "m1", 0)],
    ["saveCanvasAnnotations", (api) => api.saveCanvasAnnotations("c1", [])],
  ];

  test.each([
    ["null", null],
    ["empty", ""],
  ])("no request leaves without a token (%s)", async (_, token) => {
    backend = new FakeBackend({ quorvix_url: BASE }, token);
    const api = await loadApi();
    for (const [, call] of operations) {
      await expect(call(api)).rejects.toThrow(new Error("Not authenticated. Please connect to Quorvix first."));
    }
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(api.getUserProfile()).resolves.toBeNull();
    expect(log).toHaveBeenCalledWith("[getUserProfile] failed:", expect.any(Error));
    expect(backend.cloudRequests).toEqual([]);
  });
});

describe("the account operations", () => {
  it("sends each operation's method, path and body", async () => {
    const api = await loadApi();
    backend.cloud = () => json(200, { id: "x1", items: [] });
    await api.createCollection("Vidirir Capture");
    await api.addCollectionItem("c1", "m1", 2, { layers: [{ id: "a" }] });
    await api.addCollectionItem("c1", "m2", 0);
    await expect(api.saveCanvasAnnotations("c/1", [{ id: "t" }])).resolves.toBeUndefined();
    await api.getRecentMedia();
    await api.getRecentMedia(5);
    expect(backend.cloudRequests.map((r) => [r.method, r.path, r.headers["content-type"], r.body])).toEqual([
      ["POST", "/api/collections", "application/json", { title: "Vidirir Capture", layout: "freeform" }],
      ["POST", "/api/collections/c1/items", "application/json", { mediaId: "m1", sortOrder: 2, annotationData: { layers: [{ id: "a" }] } }],
      ["POST", "/api/collections/c1/items", "application/json", { mediaId: "m2", sortOrder: 0, annotationData: null }],
      // Collection ids go into the path as they are.
      ["PATCH", "/api/collections/c/1", "application/json", { canvasAnnotations: [{ id: "t" }] }],
      ["GET", "/api/media?limit=20&sort=newest", undefined, undefined],
      ["GET", "/api/media?limit=5&sort=newest", undefined, undefined],
    ]);
  });

  it("answers the service's records: the user, the media items, the created ids", async () => {
    const api = await loadApi();
    const user = { name: "Ada", email: "ada@example.test" };
    backend.cloud = (r) => (r.path === "/api/me" ? json(200, { user }) : r.path.startsWith("/api/media") ? json(200, { items: [{ id: "m1" }] }) : json(201, { id: "c9" }));
    await expect(api.getUserProfile()).resolves.toEqual(user);
    await expect(api.getRecentMedia()).resolves.toEqual([{ id: "m1" }]);
    await expect(api.createCollection("x")).resolves.toEqual({ id: "c9" });
  });

  test.each([
    [9, 12, 9],
    [undefined, 12, 10],
    [10, 3, 3],
  ])("getRecentCollections(%s) of %i collections gives the first %i in the service's order", async (limit, held, expected) => {
    const api = await loadApi();
    const collections = Array.from({ length: held }, (_, i) => ({ id: `c${held - i}`, title: `T${i}` }));
    backend.cloud = () => json(200, collections);
    const got = await api.getRecentCollections(limit);
    expect(got).toEqual(collections.slice(0, expected));
    expect(backend.cloudRequests[0].path).toBe("/api/collections");
  });

  it("uploads one multipart part named file with the file name and media type, and sets no content type itself", async () => {
    const api = await loadApi();
    backend.cloud = () => json(200, { id: "m7" });
    const got = await api.uploadMedia(new Blob([Uint8Array.of(137, 80, 78, 71)], { type: "image/png" }), "shot.png");
    expect(got).toEqual({ id: "m7" });
    const [request] = backend.cloudRequests;
    expect([request.method, request.url]).toEqual(["POST", `${BASE}/api/media/upload`]);
    expect(request.headers).toEqual({
      "x-quorvix-client": "vidirir",
      "x-quorvix-client-version": "0.2.2",
      authorization: "Bearer qvx_test",
    });
    expect(await filePart(request.body)).toEqual({ filename: "shot.png", type: "image/png", bytes: [137, 80, 78, 71] });
  });
});

describe("failures", () => {
  const cases: [string, CloudAnswer, string][] = [
    ["404 without a body", text(404), "HTTP 404"],
    ["500 with an error", json(500, { error: "Database unavailable" }), "Database unavailable"],
    ["500 with a body that is not JSON", text(500, "<html>oops</html>"), "HTTP 500"],
    ["401 with an empty error", json(401, { error: "" }), "HTTP 401"],
    ["a success that is not JSON", text(200, "OK"), "JSON"],
    ["a success without a body", text(200), "JSON"],
    ["a network failure", "network", "Load failed"],
  ];

  test.each(cases)("an account request answered with %s fails with its message", async (_, answer, message) => {
    const api = await loadApi();
    backend.cloud = () => answer;
    const failure = await api.createCollection("x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toContain(message);
    expect(gate()).toBeNull();
  });

  const uploads: [string, CloudAnswer, string][] = [
    ["403 whose error contains limit", json(403, { error: "Free tier limit reached" }), "FREE_TIER_LIMIT_REACHED"],
    ["403 whose error has Limit only with a capital L", json(403, { error: "Limit reached" }), "Limit reached"],
    ["403 without a body", text(403), "Upload failed: HTTP 403"],
    ["413 with an error", json(413, { error: "File too large" }), "File too large"],
    ["500 without a body", text(500), "Upload failed: HTTP 500"],
    ["a network failure", "network", "Load failed"],
  ];

  test.each(uploads)("an upload answered with %s fails with the matching message", async (_, answer, message) => {
    const api = await loadApi();
    backend.cloud = () => answer;
    const failure = await api.uploadMedia(new Blob(["x"], { type: "image/png" }), "a.png").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  test.each([
    ["an account request", (api: Api) => api.createCollection("x"), 30, "Request timed out after 30 s"],
    ["an upload, once nothing moved for 60 s", (api: Api) => api.uploadMedia(new Blob(["x"]), "a.png"), 60, "Upload stalled: nothing moved for 60 s"],
  ])("%s that stalls fails after its time-out", async (_, call, seconds, message) => {
    const api = await loadApi();
    vi.useFakeTimers();
    backend.cloud = () => "stall";
    const failure = call(api).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(seconds * 1000 - 1);
    let settled = false;
    void failure.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(((await failure) as Error).message).toBe(message);
  });

  it("a getUserProfile failure is logged and yields null", async () => {
    const api = await loadApi();
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    backend.cloud = () => json(500, { error: "down" });
    await expect(api.getUserProfile()).resolves.toBeNull();
    expect(log).toHaveBeenCalledWith("[getUserProfile] failed:", new Error("down"));
  });
});

describe("the update gate on 426", () => {
  it("two account requests answered 426 show one gate and both fail with the service's message", async () => {
    const api = await loadApi();
    backend.cloud = () => json(426, { message: "Please update to 0.3.0", downloadUrl: "https://get.test/q" });
    const results = await Promise.allSettled([api.getRecentCollections(), api.createCollection("x")]);
    expect(results.map((r) => (r as PromiseRejectedResult).reason)).toEqual([new Error("Please update to 0.3.0"), new Error("Please update to 0.3.0")]);
    expect(gates()).toBe(1);
    expect(gate()!.textContent).toContain("Please update to 0.3.0");
    gate()!.querySelector("button")!.click();
    await settle();
    expect(backend.called("opener_open_url")).toEqual([{ command: "opener_open_url", args: { url: "https://get.test/q" } }]);
  });

  test.each([
    ["without a body", text(426)],
    ["with a body that is not JSON", text(426, "Upgrade")],
    ["with an empty message", json(426, { message: "" })],
  ])("a 426 %s fails with Update required and shows the default text", async (_, answer) => {
    const api = await loadApi();
    backend.cloud = () => answer;
    await expect(api.uploadMedia(new Blob(["x"]), "a.png")).rejects.toThrow(new Error("Update required"));
    expect(gate()!.textContent).toContain("This version of Quorvix (0.2.2) is no longer supported. Please update to continue.");
  });

  it("getUserProfile shows the gate and still yields null", async () => {
    const api = await loadApi();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    backend.cloud = () => text(426);
    await expect(api.getUserProfile()).resolves.toBeNull();
    expect(gates()).toBe(1);
  });
});

describe("the version check", () => {
  /** Loads a page whose service answers the version request with `answer`; answers whether it was gated. */
  async function pageWithVersionAnswer(answer: CloudAnswer): Promise<boolean> {
    backend.cloud = () => answer;
    await loadApi();
    return gate() !== null;
  }

  const versions = (min: unknown, download?: string) => json(200, { latest: "0.9.0", clients: { vidirir: { min, download } } });

  test.each([
    ["0.2.2", false],
    ["v0.2.2", false],
    ["0.2.1", false],
    ["0.2.3", true],
    ["0.3", true],
    ["1.0.0-rc", true],
    ["0.2.2-hotfix", false],
    ["0.2.2.5", false],
    ["", false],
    [3, false],
  ])("a minimum client version of %j gates: %s", async (min, gated) => {
    expect(await pageWithVersionAnswer(versions(min))).toBe(gated);
  });

  test.each([
    ["no clients member", json(200, { latest: "9.0.0" })],
    ["clients without vidirir", json(200, { clients: { other: { min: "9.0.0" } } })],
    ["500", json(500, { error: "down" })],
    ["a network failure", "network" as const],
    ["a body that is not JSON", text(200, "<html>")],
    ["JSON null", json(200, null)],
  ])("%s: no gate", async (_, answer) => {
    expect(await pageWithVersionAnswer(answer)).toBe(false);
  });

  it("runs once per page load, with the client headers only and the settings read afresh", async () => {
    backend.cloud = () => json(200, {});
    backend.install();
    vi.resetModules();
    await import("./api");
    await settle(50);
    expect(backend.cloudRequests.map((r) => [r.method, r.url, r.headers])).toEqual([
      ["GET", `${BASE}/api/version`, { "x-quorvix-client": "vidirir", "x-quorvix-client-version": "0.2.2" }],
    ]);
    expect(backend.called("get_token")).toEqual([]);
  });

  it("a gate for a higher minimum opens the service's download URL, or the release page without one", async () => {
    const opened: unknown[] = [];
    for (const answer of [versions("1.0.0", "https://get.test/linux"), versions("1.0.0")]) {
      document.body.replaceChildren();
      await pageWithVersionAnswer(answer);
      expect(gate()!.textContent).toContain("This version of Quorvix (0.2.2) is no longer supported.");
      gate()!.querySelector("button")!.click();
      await settle();
      opened.push(...backend.called("opener_open_url").map((c) => c.args["url"]));
    }
    const { UPDATE_DOWNLOAD_URL } = await import("./api");
    expect(opened).toEqual(["https://get.test/linux", UPDATE_DOWNLOAD_URL]);
  });

  it("a 426 answer to the version request shows the gate with its message", async () => {
    expect(await pageWithVersionAnswer(json(426, { message: "Too old" }))).toBe(true);
    expect(gate()!.textContent).toContain("Too old");
  });
});

describe("compareVersions", () => {
  test.each([
    ["0.2.2", "0.2.2", 0],
    ["v0.2.2", "0.2.2", 0],
    ["V1.2", "1.2.0", 0],
    ["1.2.3-beta", "1.2.3", 0],
    ["1.2.3+build.7", "1.2.3", 0],
    ["0.2.2", "0.2.2.5", 0],
    ["0.2.2", "0.2.3", -1],
    ["0.2.2", "0.3", -1],
    ["0.2.2", "1.0.0-rc", -1],
    ["0.10.0", "0.9.9", 1],
    ["2x.0", "2.0", 0],
    ["beta", "0.0.0", 0],
    ["", "0", 0],
  ])("%s against %s", async (a, b, sign) => {
    const { compareVersions } = await import("./update_gate");
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(-sign || 0);
  });

  it("answers the first difference", async () => {
    const { compareVersions } = await import("./update_gate");
    expect(compareVersions("1.5.0", "1.2.9")).toBe(3);
  });
});

describe("showUpdateGate", () => {
  async function freshGate() {
    vi.resetModules();
    backend.install();
    return import("./update_gate");
  }

  it("covers the page above everything with the icon, title, message and button", async () => {
    const { showUpdateGate } = await freshGate();
    showUpdateGate({ message: "Custom text", extra: 1 } as never);
    const node = gate()!;
    expect(node.parentElement).toBe(document.body);
    expect(node.getAttribute("data-quorvix-update-gate")).toBe("");
    const style = node.style;
    expect([style.position, style.top, style.right, style.bottom, style.left, style.zIndex]).toEqual(["fixed", "0px", "0px", "0px", "0px", "2147483647"]);
    expect([style.display, style.flexDirection, style.alignItems, style.justifyContent, style.gap, style.padding]).toEqual(["flex", "column", "center", "center", "14px", "24px"]);
    expect(style.textAlign).toBe("center");
    expect(style.color).toMatch(/^(#fff|rgb\(255, 255, 255\))$/);
    const [icon, title, message, button] = Array.from(node.children) as HTMLElement[];
    expect([icon.textContent, title.textContent, message.textContent, button.textContent]).toEqual([
      "\u2B06\uFE0F",
      "Update required",
      "Custom text",
      "Download the latest version",
    ]);
    expect([title.style.fontSize, title.style.fontWeight]).toEqual(["18px", "600"]);
    expect([message.style.maxWidth, message.style.opacity, message.style.lineHeight]).toEqual(["360px", "0.75", "1.5"]);
    expect(button.tagName).toBe("BUTTON");
    expect([button.style.borderRadius, button.style.fontSize, button.style.cursor]).toEqual(["8px", "14px", "pointer"]);
  });

  it("the button can be pressed again and again, and a failure to open is ignored", async () => {
    const { showUpdateGate } = await freshGate();
    backend.command("opener_open_url", () => fails("no browser"));
    showUpdateGate({ downloadUrl: "https://get.test/x" });
    const button = gate()!.querySelector("button")!;
    button.click();
    button.click();
    await settle();
    expect(backend.called("opener_open_url")).toHaveLength(2);
  });

  it("waits for the body when the page has none yet", async () => {
    const { showUpdateGate } = await freshGate();
    const body = document.body;
    body.remove();
    showUpdateGate({});
    showUpdateGate({ message: "second" });
    expect(gate()).toBeNull();
    document.documentElement.appendChild(body);
    document.dispatchEvent(new Event("DOMContentLoaded"));
    expect(gates()).toBe(1);
    expect(gate()!.textContent).not.toContain("second");
  });

  it("a second copy of the module in the same page finds the gate already shown", async () => {
    (await freshGate()).showUpdateGate({ message: "first" });
    (await freshGate()).showUpdateGate({ message: "second" });
    expect(gates()).toBe(1);
  });
});

describe("the shell wrappers", () => {
  test.each([
    ["a title", "Hello", { title: "Hello" }, "OK", "ok"],
    ["ok and cancel", { buttons: { ok: "Delete", cancel: "Keep" }, kind: "warning" as const }, { kind: "warning", buttons: ["Delete", "Keep"] }, "Keep", "cancel"],
    ["yes, no and cancel", { title: "T", buttons: { yes: "Y", no: "N", cancel: "C" } }, { title: "T", buttons: ["Y", "N", "C"] }, "N", "no"],
    ["ok alone", { buttons: { ok: "Got it" } }, { buttons: ["Got it"] }, "Got it", "ok"],
    ["an okLabel", { okLabel: "Open Settings", kind: "error" as const }, { kind: "error", buttons: ["Open Settings"] }, "Open Settings", "ok"],
    ["a box closed without a button", {}, {}, null, null],
  ])("the message box with %s", async (_, options, sent, pressed, role) => {
    const { showMessage } = await loadApi();
    backend.command("dialog_message", () => pressed);
    await expect(showMessage("Body text", options)).resolves.toBe(role);
    expect(backend.called("dialog_message")).toEqual([{ command: "dialog_message", args: { message: "Body text", ...sent } }]);
  });

  it("dialogs and the browser go to the shell", async () => {
    const api = await loadApi();
    backend.command("dialog_open", () => ["/a.png"]).command("dialog_save", () => "/b.png");
    await expect(api.openFileDialog({ multiple: true, title: "Pick" })).resolves.toEqual(["/a.png"]);
    await expect(api.saveFileDialog({ defaultPath: "x.png" })).resolves.toBe("/b.png");
    await api.openExternalUrl("https://cloud.test/collection/1");
    expect(backend.commandCalls.map((c) => [c.command, c.args])).toEqual([
      ["dialog_open", { multiple: true, title: "Pick" }],
      ["dialog_save", { defaultPath: "x.png" }],
      ["opener_open_url", { url: "https://cloud.test/collection/1" }],
    ]);
  });
});
