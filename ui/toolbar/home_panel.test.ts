// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HomeWorld, capture, collection, describeList, json, settle } from "./home_test_support";
import type { HomePanel, HomePanelActions } from "./home_panel";

type Panel = typeof import("./home_panel");

let world: HomeWorld;
let module: Panel;
let container: HTMLElement;
let panel: HomePanel;
let steps: string[];
let actions: HomePanelActions;

beforeEach(async () => {
  world = new HomeWorld();
  world.captures = [capture(1), capture(2)];
  world.collections = [collection(1)];
  await world.install();
  module = await import("./home_panel");
  container = document.createElement("div");
  container.id = "home-panel";
  document.body.append(container);
  steps = [];
  const step = (name: string) => async () => void steps.push(name);
  actions = {
    backToToolbar: step("back"),
    startRegionCapture: step("region"),
    openDashboard: step("dashboard"),
    openSettings: step("settings"),
    openEditor: async (id) => {
      steps.push(`editor ${id}`);
      return true;
    },
    prepareEditor: () => void steps.push("prepare editor"),
  };
  panel = module.mountHomePanel(container, actions);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const click = (id: string) => byId(id).click();
const shownScreens = () => ["screen-loading", "screen-login", "screen-home"].filter((id) => !byId(id).hidden);
const userShown = () => ({ bar: !byId("user-bar").hidden, logout: !byId("btn-logout").hidden, name: byId("user-name").textContent });
const errorsLogged = () => vi.spyOn(console, "error").mockImplementation(() => undefined);

describe("showing the panel", () => {
  it("starts on the loading screen and ends on the home screen", async () => {
    expect(shownScreens()).toEqual(["screen-loading"]);
    const showing = panel.show();
    expect(shownScreens()).toEqual(["screen-loading"]);
    await showing;
    expect(shownScreens()).toEqual(["screen-home"]);
  });

  it("signed out: no user bar, no sign-out, local captures only, and no request to the service", async () => {
    world.signedIn = false;
    await panel.show();
    expect(shownScreens()).toEqual(["screen-home"]);
    expect(userShown()).toEqual({ bar: false, logout: false, name: "User" });
    expect(describeList(byId("recent-list"))).toEqual(["local quorvix-1.png", "local quorvix-2.png"]);
    expect(world.cloudPaths()).toEqual([]);
  });

  it.each([
    [{ name: "Ada", email: "ada@example.com", image: "https://cdn.test/a.png" }, "Ada", "https://cdn.test/a.png"],
    [{ name: "", email: "ada@example.com" }, "ada@example.com", null],
    [{ email: "ada@example.com" }, "ada@example.com", null],
    [{}, "User", null],
  ])("signed in as %j: the name reads %s", async (profile, name, image) => {
    world.profile = profile;
    await panel.show();
    expect(userShown()).toEqual({ bar: true, logout: true, name });
    const avatar = byId<HTMLImageElement>("user-avatar");
    expect(avatar.hidden).toBe(image === null);
    expect(avatar.getAttribute("src")).toBe(image);
    expect(describeList(byId("recent-list"))).toEqual(["collection Board 1", "divider Local Captures", "local quorvix-1.png", "local quorvix-2.png"]);
  });

  it("a token whose profile cannot be fetched: the home screen without a user and without collections", async () => {
    errorsLogged();
    world.profile = null;
    await panel.show();
    expect(shownScreens()).toEqual(["screen-home"]);
    expect(userShown().bar).toBe(false);
    expect(world.cloudPaths()).toEqual(["/api/me"]);
    expect(describeList(byId("recent-list"))).toEqual(["local quorvix-1.png", "local quorvix-2.png"]);
  });

  it("a failed check still ends on the home screen, logged", async () => {
    const errors = errorsLogged();
    world.backend.command("is_authenticated", () => {
      throw "Failed to read token: no keyring";
    });
    await panel.show();
    expect(shownScreens()).toEqual(["screen-home"]);
    expect(userShown().bar).toBe(false);
    expect(errors.mock.calls[0]).toEqual(["Auth check failed:", "Failed to read token: no keyring"]);
  });

  it("two showings in quick succession leave one list", async () => {
    await Promise.all([panel.show(), panel.show()]);
    expect(describeList(byId("recent-list"))).toEqual(["collection Board 1", "divider Local Captures", "local quorvix-1.png", "local quorvix-2.png"]);
  });

  it("a user who left since the last showing is no longer shown", async () => {
    await panel.show();
    expect(userShown().bar).toBe(true);
    world.signedIn = false;
    await panel.show();
    expect(userShown()).toEqual({ bar: false, logout: false, name: "User" });
    expect(describeList(byId("recent-list"))).toEqual(["local quorvix-1.png", "local quorvix-2.png"]);
  });
});

describe("signing out", () => {
  it("forgets the token and the user, shows the login screen idle; the next showing is the home screen", async () => {
    await panel.show();
    click("btn-logout");
    await settle(50);
    expect(world.backend.called("clear_token")).toHaveLength(1);
    expect(shownScreens()).toEqual(["screen-login"]);
    const signIn = byId<HTMLButtonElement>("btn-browser-login");
    expect([signIn.textContent, signIn.disabled]).toEqual(["Sign in with Browser", false]);

    await panel.show();
    expect(shownScreens()).toEqual(["screen-home"]);
    expect(userShown()).toEqual({ bar: false, logout: false, name: "User" });
  });

  it("stays on the home screen when the token cannot be removed", async () => {
    const errors = errorsLogged();
    world.backend.command("clear_token", () => ({ fails: "Failed to delete token: locked" }));
    await panel.show();
    click("btn-logout");
    await settle(50);
    expect(shownScreens()).toEqual(["screen-home"]);
    expect(userShown().bar).toBe(true);
    expect(errors.mock.calls[0]).toEqual(["Failed to sign out:", "Failed to delete token: locked"]);
  });
});

describe("signed out, the way to sign in and the way back", () => {
  it("the home screen offers Sign in only while nobody is signed in", async () => {
    world.signedIn = false;
    await panel.show();
    expect(byId("btn-home-signin").hidden).toBe(false);
    expect(byId("btn-home-signin").textContent).toBe("Sign in");
    expect(byId("btn-home-back").hidden).toBe(false);

    world.signedIn = true;
    await panel.show();
    expect(byId("btn-home-signin").hidden).toBe(true);
  });

  it("Sign in leads to the login screen, without a message left from before, and its Back returns to the bar", async () => {
    world.signedIn = false;
    await panel.show();
    byId("login-error").hidden = false;
    click("btn-home-signin");
    await settle(20);
    expect(shownScreens()).toEqual(["screen-login"]);
    expect(byId("login-error").hidden).toBe(true);
    expect(byId("btn-login-back").title).toBe("Back to toolbar");

    click("btn-login-back");
    await settle(20);
    expect(steps).toEqual(["back"]);
  });
});

describe("signing in from the login screen", () => {
  async function onLoginScreen(): Promise<void> {
    await panel.show();
    click("btn-logout");
    await settle(50);
    world.backend.commandCalls.length = 0;
    world.backend.cloudRequests.length = 0;
  }

  const loginError = () => (byId("login-error").hidden ? null : byId("login-error").textContent);

  it("a pasted token with a profile: the home screen with the user and the collections", async () => {
    await onLoginScreen();
    world.profile = { name: "Grace" };
    byId<HTMLInputElement>("login-token-input").value = "  qvx_pasted  ";
    click("btn-save-login-token");
    await vi.waitFor(() => expect(userShown()).toEqual({ bar: true, logout: true, name: "Grace" }));
    expect(world.backend.called("store_token").map((call) => call.args.token)).toEqual(["qvx_pasted"]);
    expect(shownScreens()).toEqual(["screen-home"]);
    await vi.waitFor(() => expect(describeList(byId("recent-list"))).toContain("divider Local Captures"));
    expect(world.cloudPaths()).toEqual(["/api/me", "/api/collections"]);
    expect(byId<HTMLInputElement>("login-token-input").value).toBe("");
    expect(loginError()).toBeNull();
  });

  it.each([
    ["qvx_pasted", null, "Token saved but failed to fetch profile. Check your token."],
    ["QVX_pasted", "unchanged", "Invalid token. It should start with qvx_"],
  ])("pasted %s without a profile: the login screen says so", async (token, stored, message) => {
    errorsLogged();
    await onLoginScreen();
    world.profile = null;
    byId<HTMLInputElement>("login-token-input").value = token;
    click("btn-save-login-token");
    await settle(100);
    expect(shownScreens()).toEqual(["screen-login"]);
    expect(loginError()).toBe(message);
    expect(world.backend.called("store_token")).toHaveLength(stored === null ? 1 : 0);
  });

  it("an approved browser sign-in without a profile returns to the login screen with the browser's message", async () => {
    errorsLogged();
    await onLoginScreen();
    world.profile = null;
    const cloud = world.backend.cloud;
    world.backend.cloud = (request) => {
      if (request.path === "/api/auth/device") return json(200, { code: "AB-12" });
      if (request.path.startsWith("/api/auth/device?")) return json(200, { status: "approved", token: "qvx_browser" });
      return cloud(request);
    };
    vi.useFakeTimers();
    click("btn-browser-login");
    await vi.advanceTimersByTimeAsync(2000);
    await vi.waitFor(() => expect(loginError()).toBe("Token received but profile fetch failed."));
    expect(shownScreens()).toEqual(["screen-login"]);
    const signIn = byId<HTMLButtonElement>("btn-browser-login");
    expect([signIn.textContent, signIn.disabled]).toEqual(["Sign in with Browser", false]);
  });

  it("a successful sign-in clears a message left by an earlier attempt", async () => {
    await onLoginScreen();
    byId<HTMLInputElement>("login-token-input").value = "nope";
    click("btn-save-login-token");
    await settle(50);
    expect(loginError()).toBe("Invalid token. It should start with qvx_");
    byId<HTMLInputElement>("login-token-input").value = "qvx_ok";
    click("btn-save-login-token");
    await vi.waitFor(() => expect(shownScreens()).toEqual(["screen-home"]));
    click("btn-logout");
    await settle(50);
    expect(shownScreens()).toEqual(["screen-login"]);
    expect(loginError()).toBeNull();
  });
});

describe("the panel's buttons", () => {
  it.each([
    ["btn-home-capture", ["back", "region"]],
    ["btn-home-back", ["back"]],
    ["btn-view-all", ["dashboard"]],
    ["btn-home-settings", ["settings"]],
  ])("%s asks the page for %j", async (id, expected) => {
    await panel.show();
    click(id);
    await settle(20);
    expect(steps).toEqual(expected);
  });

  it("a failed return to the toolbar starts no capture", async () => {
    const errors = errorsLogged();
    actions.backToToolbar = async () => {
      throw new Error("window gone");
    };
    await panel.show();
    click("btn-home-capture");
    await settle(20);
    expect(steps).toEqual([]);
    expect(errors.mock.calls[0]?.[0]).toBe("Failed to start capture:");
  });

  it("shows the capture hint and the section titles as written", async () => {
    await panel.show();
    expect(container.querySelector(".home-hint")?.textContent).toBe("or press Ctrl+Shift+S");
    expect(container.querySelector(".home-hint kbd")?.textContent).toBe("Ctrl+Shift+S");
    expect(byId("btn-home-capture").textContent).toBe("Start Capture");
    expect(container.querySelector(".home-section-title")?.textContent).toBe("Recent Captures");
    expect(byId("btn-view-all").textContent).toBe("View All");
  });
});

describe("opening a local capture", () => {
  it("hands the file's bytes to the core, then opens an editor on the record", async () => {
    await panel.show();
    world.backend.commandCalls.length = 0;
    container.querySelector<HTMLElement>(".local-card[data-capture-id='cap-2']")!.click();
    await vi.waitFor(() => expect(steps).toEqual(["editor cap-2"]));
    expect(world.backend.commandCalls.map((call) => [call.command, call.args])).toEqual([
      ["read_file_bytes", { filepath: "/home/u/captures/quorvix-2.png" }],
      ["set_pending_capture", { data: [137, 80, 78, 71] }],
    ]);
  });

  it("starts the editor ahead when the pointer comes onto a capture's card", async () => {
    await panel.show();
    container.querySelector<HTMLElement>(".local-card[data-capture-id='cap-2']")!.dispatchEvent(new Event("pointerenter"));
    expect(steps).toEqual(["prepare editor"]);
  });

  it.each([
    ["the file is gone", "read_file_bytes", "Failed to read file: No such file or directory"],
    ["the core refuses the bytes", "set_pending_capture", "state poisoned"],
  ])("%s: no editor, the failure logged", async (_, command, reason) => {
    const errors = errorsLogged();
    world.backend.command(command, () => ({ fails: reason }));
    await module.openLocalCapture(capture(1), actions);
    expect(steps).toEqual([]);
    expect(errors.mock.calls).toEqual([["Failed to open local capture:", reason]]);
  });
});
