// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, test, vi } from "vitest";
import { BASE, FakeBackend, type CloudAnswer, type CloudRequest, fails, json, settle, text } from "./cloud_test_support";
import type { SignInPlace } from "./pairing";

type Pairing = typeof import("./pairing");

let backend: FakeBackend;
let pairing: Pairing;

beforeEach(async () => {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
  document.body.replaceChildren();
  backend = new FakeBackend();
  backend.install();
  vi.resetModules();
  pairing = await import("./pairing");
  await settle(50);
  backend.cloudRequests.length = 0;
  backend.commandCalls.length = 0;
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;

/** The elements of one place, as its page has them before anything happened. */
function renderPlace(place: SignInPlace): void {
  const ids = new Set([place.browserMessage, place.tokenMessage]);
  document.body.innerHTML =
    `<button id="${place.button}">${place.idleText}</button>` +
    [...ids].map((id) => `<div id="${id}" hidden></div>`).join("") +
    `<input id="${place.tokenInput}"><button id="${place.tokenButton}">Save</button>`;
}

function buttonState(place: SignInPlace): [string, boolean] {
  const button = byId<HTMLButtonElement>(place.button);
  return [button.textContent ?? "", button.disabled];
}

function shownMessage(id: string): string | null {
  const line = byId(id);
  return line.hidden ? null : line.textContent;
}

const polls = () => backend.cloudRequests.filter((r) => r.method === "GET" && r.path.startsWith("/api/auth/device"));

/** Answers the pairing request with `code`, and the polls one by one from `pollAnswers` (the last repeats). */
function service(code: unknown, pollAnswers: (CloudAnswer | (() => CloudAnswer))[]): void {
  let polled = 0;
  backend.cloud = (request: CloudRequest) => {
    if (request.method === "POST") return json(200, code === undefined ? {} : { code });
    const answer = pollAnswers[Math.min(polled, pollAnswers.length - 1)];
    polled++;
    return typeof answer === "function" ? answer() : answer;
  };
}

const pending = json(200, { status: "pending" });
const approved = json(200, { status: "approved", token: "qvx_new" });
const expired = json(200, { status: "expired" });

describe("the pairing requests", () => {
  it("asks for a code with the device id and the client headers, without a token", async () => {
    vi.useRealTimers();
    backend.cloud = () => json(200, { code: "K7-Q" });
    await expect(pairing.requestPairingCode(BASE, "device-9")).resolves.toBe("K7-Q");
    await pairing.pollPairingCode(BASE, "K7 Q&x");
    expect(backend.cloudRequests.map((r) => [r.method, r.path, r.headers, r.body])).toEqual([
      ["POST", "/api/auth/device", { "x-quorvix-client": "vidirir", "x-quorvix-client-version": "0.2.2", "content-type": "application/json" }, { deviceId: "device-9" }],
      ["GET", "/api/auth/device?code=K7%20Q%26x", { "x-quorvix-client": "vidirir", "x-quorvix-client-version": "0.2.2" }, undefined],
    ]);
  });

  test.each([
    ["503 with a message", json(503, { message: "Down for maintenance", error: "unavailable" }), "Down for maintenance"],
    ["400 with an error only", json(400, { error: "Unknown device" }), "Unknown device"],
    ["500 whose message is not a string", json(500, { message: 5, error: "Broken" }), "Broken"],
    ["503 without a body", text(503), "Could not connect to Quorvix (HTTP 503)."],
    ["502 with a body that is not JSON", text(502, "<html>Bad gateway</html>"), "Could not connect to Quorvix (HTTP 502)."],
    ["200 without a code", json(200, { status: "ok" }), "Quorvix did not return a pairing code."],
    ["200 with an empty code", json(200, { code: "" }), "Quorvix did not return a pairing code."],
    ["200 with a code that is not a string", json(200, { code: 1234 }), "Quorvix did not return a pairing code."],
    ["200 that is not JSON", text(200, "fine"), "Quorvix did not return a pairing code."],
    ["a network failure", "network", "Load failed"],
  ] as [string, CloudAnswer, string][])("a pairing request answered with %s fails with the matching message", async (_, answer, message) => {
    vi.useRealTimers();
    backend.cloud = () => answer;
    const failure = await pairing.requestPairingCode(BASE, "d").catch((error: unknown) => error);
    expect((failure as Error).message).toBe(message);
  });

  it("a 426 shows the update gate, then fails like any failure status", async () => {
    vi.useRealTimers();
    backend.cloud = () => json(426, { message: "Update to sign in" });
    await expect(pairing.pollPairingCode(BASE, "c")).rejects.toThrow("Update to sign in");
    expect(document.querySelectorAll("[data-quorvix-update-gate]")).toHaveLength(1);
  });
});

const places = (): [string, SignInPlace][] => [
  ["editor", pairing.EDITOR_SIGN_IN],
  ["toolbar", pairing.TOOLBAR_SIGN_IN],
  ["settings", pairing.SETTINGS_SIGN_IN],
];

describe("the browser sign-in", () => {
  it("has each place's button, texts and message lines", () => {
    const summary = places().map(([name, p]) => [name, p.button, p.idleText, p.waitingText("X1"), p.browserMessage, p.expiryMessage]);
    expect(summary).toEqual([
      ["editor", "modal-browser-login", "Sign in with Browser", "Waiting (X1)...", "modal-error", "Code expired. Try again."],
      ["toolbar", "btn-browser-login", "Sign in with Browser", "Waiting for approval (X1)...", "login-error", "Pairing code expired. Try again."],
      ["settings", "btn-login", "Connect to Quorvix", "Waiting (X1)...", "auth-error", "Pairing code expired. Try again."],
    ]);
  });

  test.each(["editor", "toolbar", "settings"])("%s: approval after failed polls stores the token, then runs the success step", async (name) => {
    const place = places().find(([n]) => n === name)![1];
    renderPlace(place);
    service("AB CD", ["network", json(500, { error: "hiccup" }), pending, approved]);
    const states: [string, boolean][] = [];
    const onSignedIn = vi.fn(() => {
      states.push(buttonState(place));
    });
    const outcome = pairing.startBrowserSignIn(place, { onSignedIn });
    await vi.advanceTimersByTimeAsync(0);

    expect(buttonState(place)).toEqual([place.waitingText("AB CD"), true]);
    // The browser page gets the code as it is; the poll sends it encoded.
    expect(backend.called("opener_open_url")).toEqual([{ command: "opener_open_url", args: { url: `${BASE}/vidirir-auth?code=AB CD` } }]);
    expect(polls()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1999);
    expect(polls()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls().map((r) => r.path)).toEqual(["/api/auth/device?code=AB%20CD"]);
    await vi.advanceTimersByTimeAsync(6000);

    await expect(outcome).resolves.toBe("approved");
    expect(backend.called("store_token")).toEqual([{ command: "store_token", args: { token: "qvx_new" } }]);
    expect(onSignedIn).toHaveBeenCalledExactlyOnceWith("browser");
    expect(states).toEqual([[place.waitingText("AB CD"), true]]);
    expect(buttonState(place)).toEqual([place.idleText, false]);
    expect(shownMessage(place.browserMessage)).toBeNull();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(polls()).toHaveLength(4);
  });

  test.each(["editor", "toolbar", "settings"])("%s: an expired code shows the expiry message and restores the button", async (name) => {
    const place = places().find(([n]) => n === name)![1];
    renderPlace(place);
    service("C1", [pending, expired]);
    const onSignedIn = vi.fn();
    const outcome = pairing.startBrowserSignIn(place, { onSignedIn });
    await vi.advanceTimersByTimeAsync(4000);
    await expect(outcome).resolves.toBe("expired");
    expect(shownMessage(place.browserMessage)).toBe(place.expiryMessage);
    expect(buttonState(place)).toEqual([place.idleText, false]);
    expect([backend.called("store_token"), onSignedIn.mock.calls]).toEqual([[], []]);
  });

  it("waits 300 s for approval, then restores the button without a message and stops polling", async () => {
    const place = pairing.TOOLBAR_SIGN_IN;
    renderPlace(place);
    service("C2", [pending]);
    let outcome: string | undefined;
    void pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() }).then((o) => (outcome = o));
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(300_000 - 1);
    expect([outcome, buttonState(place)]).toEqual([undefined, [place.waitingText("C2"), true]]);
    await vi.advanceTimersByTimeAsync(1);
    expect([outcome, buttonState(place), shownMessage(place.browserMessage)]).toEqual(["timed-out", [place.idleText, false], null]);
    const sent = polls().length;
    expect(sent).toBeGreaterThanOrEqual(149);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(polls()).toHaveLength(sent);
  });

  it("the first answer that ends the flow wins; a later approval is not stored", async () => {
    const place = pairing.EDITOR_SIGN_IN;
    renderPlace(place);
    // The first poll (at 2 s) is approved 3 s later; the second (at 4 s) answers at once.
    const slowApproval = () => new Promise<Response>((resolve) => setTimeout(() => resolve(approved), 3000));
    service("C3", [slowApproval, expired]);
    const outcome = pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() });
    await vi.advanceTimersByTimeAsync(4000);
    await expect(outcome).resolves.toBe("expired");
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.called("store_token")).toEqual([]);
    expect(shownMessage(place.browserMessage)).toBe("Code expired. Try again.");
  });

  const failures: [string, CloudAnswer, string, string, string][] = [
    [
      "503 with a message",
      json(503, { message: "Maintenance until 5pm" }),
      "Could not connect to server.",
      "Could not connect to server. Check your internet.",
      "Maintenance until 5pm",
    ],
    ["200 without a code", json(200, {}), "Could not connect to server.", "Could not connect to server. Check your internet.", "Quorvix did not return a pairing code."],
    ["a network failure", "network", "Could not connect to server.", "Could not connect to server. Check your internet.", "Load failed"],
  ];

  test.each(failures)("a pairing request answered with %s shows each place's connection message", async (_, answer, editor, toolbar, settings) => {
    const shown: (string | null)[] = [];
    for (const [, place] of places()) {
      renderPlace(place);
      backend.cloud = () => answer;
      await expect(pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() })).resolves.toBe("failed");
      expect(buttonState(place)).toEqual([place.idleText, false]);
      shown.push(shownMessage(place.browserMessage));
    }
    expect(shown).toEqual([editor, toolbar, settings]);
  });

  it("a browser that cannot be opened ends the flow with the connection message", async () => {
    backend.command("opener_open_url", () => fails("no application can open the address"));
    backend.cloud = () => json(200, { code: "C4" });
    const shown: (string | null)[] = [];
    for (const [, place] of places()) {
      renderPlace(place);
      await expect(pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() })).resolves.toBe("failed");
      shown.push(shownMessage(place.browserMessage));
    }
    expect(shown).toEqual(["Could not connect to server.", "Could not connect to server. Check your internet.", "Could not connect to Quorvix."]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(polls()).toEqual([]);
  });

  it("an unreadable device id is reported by the settings window only; elsewhere no flow starts", async () => {
    backend.command("get_device_id", () => fails("Failed to read device id: denied"));
    const seen: [string, string, string | null, string][] = [];
    for (const [name, place] of places()) {
      renderPlace(place);
      byId<HTMLButtonElement>(place.button).textContent = "as the page left it";
      const outcome = await pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() });
      seen.push([name, outcome, shownMessage(place.browserMessage), buttonState(place)[0]]);
    }
    expect(seen).toEqual([
      ["editor", "not-started", null, "as the page left it"],
      ["toolbar", "not-started", null, "as the page left it"],
      ["settings", "failed", "Could not connect to Quorvix.", "Connect to Quorvix"],
    ]);
    expect(backend.cloudRequests).toEqual([]);
  });

  it("an approved token that cannot be stored is reported and signs nobody in", async () => {
    const place = pairing.TOOLBAR_SIGN_IN;
    renderPlace(place);
    backend.command("store_token", () => fails("Failed to store token: locked"));
    service("C5", [approved]);
    const onSignedIn = vi.fn();
    const outcome = pairing.startBrowserSignIn(place, { onSignedIn });
    await vi.advanceTimersByTimeAsync(2000);
    await expect(outcome).resolves.toBe("failed");
    expect([shownMessage(place.browserMessage), buttonState(place), onSignedIn.mock.calls]).toEqual(["Failed to save token", [place.idleText, false], []]);
  });

  it("the settings window clears its earlier message and may name its own base URL", async () => {
    const place = pairing.SETTINGS_SIGN_IN;
    renderPlace(place);
    byId(place.browserMessage).hidden = false;
    byId(place.browserMessage).textContent = "Pairing code expired. Try again.";
    service("C6", [pending]);
    void pairing.startBrowserSignIn(place, { onSignedIn: vi.fn(), baseUrl: async () => "https://own.test" });
    await vi.advanceTimersByTimeAsync(2000);
    expect(shownMessage(place.browserMessage)).toBeNull();
    expect(backend.cloudRequests.map((r) => new URL(r.url).origin)).toEqual(["https://own.test", "https://own.test"]);
    expect(backend.called("get_settings")).toEqual([]);
  });

  it("a new flow on the same button stops the polling of the earlier one", async () => {
    const place = pairing.TOOLBAR_SIGN_IN;
    renderPlace(place);
    service("C7", [pending]);
    const first = pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() });
    await vi.advanceTimersByTimeAsync(2000);
    void pairing.startBrowserSignIn(place, { onSignedIn: vi.fn() });
    await expect(first).resolves.toBe("superseded");
    const before = polls().length;
    await vi.advanceTimersByTimeAsync(2000);
    expect(polls().length - before).toBe(1);
  });
});

describe("the pasted token", () => {
  test.each([
    ["  qvx_abc123 \n", "qvx_abc123"],
    ["qvx_", "qvx_"],
  ])("%j is stored as %j; the field is emptied and the success step runs", async (typed, stored) => {
    const place = pairing.TOOLBAR_SIGN_IN;
    renderPlace(place);
    byId<HTMLInputElement>(place.tokenInput).value = typed;
    byId(place.tokenMessage).hidden = false;
    const onSignedIn = vi.fn();
    await expect(pairing.savePastedToken(place, { onSignedIn })).resolves.toBe(true);
    expect(backend.called("store_token")).toEqual([{ command: "store_token", args: { token: stored } }]);
    expect([byId<HTMLInputElement>(place.tokenInput).value, shownMessage(place.tokenMessage)]).toEqual(["", null]);
    expect(onSignedIn).toHaveBeenCalledExactlyOnceWith("token");
  });

  test.each(["QVX_abc", "", "   ", "qvx", "token qvx_abc"])("%j is refused without storing anything", async (typed) => {
    for (const [, place] of places()) {
      renderPlace(place);
      byId<HTMLInputElement>(place.tokenInput).value = typed;
      await expect(pairing.savePastedToken(place, { onSignedIn: vi.fn() })).resolves.toBe(false);
      expect(shownMessage(place.tokenMessage)).toBe("Invalid token. It should start with qvx_");
    }
    expect(backend.called("store_token")).toEqual([]);
  });

  it("a token the credential store refuses shows Failed to save token, in red in the settings window", async () => {
    backend.command("store_token", () => fails("Failed to store token: no keyring"));
    const seen: [string, string | null, string][] = [];
    for (const [name, place] of places()) {
      renderPlace(place);
      byId<HTMLInputElement>(place.tokenInput).value = "qvx_ok";
      const onSignedIn = vi.fn();
      await pairing.savePastedToken(place, { onSignedIn });
      expect(onSignedIn).not.toHaveBeenCalled();
      seen.push([name, shownMessage(place.tokenMessage), byId(place.tokenMessage).style.color]);
    }
    expect(seen).toEqual([
      ["editor", "Failed to save token", ""],
      ["toolbar", "Failed to save token", ""],
      ["settings", "Failed to save token", "#ef4444"],
    ]);
  });
});

describe("binding and signing out", () => {
  it("the place's buttons start the flows", async () => {
    const place = pairing.SETTINGS_SIGN_IN;
    renderPlace(place);
    service("C8", [approved]);
    const onSignedIn = vi.fn();
    const unbind = pairing.bindSignIn(place, { onSignedIn });
    byId<HTMLInputElement>(place.tokenInput).value = "qvx_pasted";
    byId(place.tokenButton).click();
    byId(place.button).click();
    await vi.advanceTimersByTimeAsync(2000);
    expect(onSignedIn.mock.calls).toEqual([["token"], ["browser"]]);
    unbind();
    byId(place.button).click();
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.cloudRequests.filter((r) => r.method === "POST")).toHaveLength(1);
  });

  it("signing out forgets the token and asks the service nothing", async () => {
    await pairing.signOut();
    expect(backend.commandCalls.map((c) => c.command)).toEqual(["clear_token"]);
    expect(backend.cloudRequests).toEqual([]);
  });
});
