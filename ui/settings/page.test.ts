// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserProfile } from "../shared/api";
import type { AppSettings } from "../shared/commands";
import type { SignInHooks } from "../shared/pairing";
import { SettingsPage, type SettingsDeps } from "./page";
import { settingsPage } from "./test_page";

const stored: AppSettings = {
  save_folder: null,
  auto_copy_clipboard: true,
  start_on_login: false,
  show_toolbar_on_start: true,
  hotkeys: { region: "Ctrl+Shift+S", fullscreen: "Ctrl+Shift+F", active_window: "Ctrl+Shift+W" },
  quorvix_url: "https://cloud.example.test",
};

const profile: UserProfile = { name: "Ana Lee", email: "ana@example.test", image: "https://cdn.example.test/ana.png" };

interface Harness {
  doc: Document;
  page: SettingsPage;
  deps: SettingsDeps;
  hooks: () => SignInHooks;
  saved: AppSettings[];
}

function harness(overrides: Partial<SettingsDeps> = {}): Harness {
  const doc = settingsPage();
  const saved: AppSettings[] = [];
  let hooks: SignInHooks | undefined;
  const deps: SettingsDeps = {
    getSettings: async () => structuredClone(stored),
    saveSettings: async (settings) => void saved.push(settings),
    isAuthenticated: async () => false,
    getUserProfile: async () => profile,
    readBaseUrl: async () => "https://read-again.example.test",
    chooseFolder: async () => null,
    openDashboard: async () => undefined,
    bindSignIn: (given) => void (hooks = given),
    signOut: async () => null,
    ...overrides,
  };
  const page = new SettingsPage(deps, doc);
  return { doc, page, deps, saved, hooks: () => hooks! };
}

const el = <T extends HTMLElement = HTMLElement>(doc: Document, id: string) => doc.getElementById(id) as T;
const shown = (doc: Document, id: string) => !el(doc, id).hidden;
const line = (doc: Document, id: string) => (shown(doc, id) ? el(doc, id).textContent : null);

function accountView(doc: Document) {
  return {
    label: el(doc, "auth-label").textContent,
    labelColor: el(doc, "auth-label").style.color,
    login: shown(doc, "btn-login"),
    logout: shown(doc, "btn-logout"),
    tokenSection: shown(doc, "token-input-section"),
    profile: shown(doc, "user-profile"),
  };
}

const CONNECTED = { label: "Connected to Quorvix", labelColor: "#22c55e", login: false, logout: true, tokenSection: false };
const NOT_CONNECTED = { label: "Not connected", labelColor: "", login: true, logout: false, tokenSection: true, profile: false };

beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => undefined));
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("opening the window", () => {
  it.each<[string, Partial<SettingsDeps>, string]>([
    ["a command's error string", { getSettings: () => Promise.reject("Failed to parse settings: EOF") }, "Could not load preferences."],
    ["an error object", { getSettings: () => Promise.reject(new Error("disk gone")) }, "Could not load preferences: disk gone"],
    ["the account state", { isAuthenticated: () => Promise.reject("Secret Service unavailable") }, "Could not load preferences."],
  ])("a failure to read %s is shown in the account's message line", async (_name, failing, text) => {
    const { doc, page } = harness(failing);
    await page.start();
    expect(line(doc, "auth-error")).toBe(text);
  });

  it("unreadable settings leave the defaults on screen and still show the account", async () => {
    const { doc, page } = harness({ getSettings: () => Promise.reject("Failed to parse settings: x"), isAuthenticated: async () => true });
    await page.start();
    expect(el<HTMLInputElement>(doc, "hotkey-region").value).toBe("Ctrl+Shift+S");
    expect(accountView(doc)).toEqual({ ...CONNECTED, profile: true });
  });

  it.each<[string, boolean, UserProfile | null, object]>([
    ["signed out", false, profile, NOT_CONNECTED],
    ["signed in", true, profile, { ...CONNECTED, profile: true }],
    ["signed in, profile not fetched", true, null, { ...CONNECTED, profile: false }],
  ])("%s", async (_name, connected, answer, view) => {
    const { doc, page } = harness({ isAuthenticated: async () => connected, getUserProfile: async () => answer });
    await page.start();
    expect(accountView(doc)).toEqual(view);
    expect(line(doc, "auth-error")).toBeNull();
  });

  it.each<[UserProfile, string, string, boolean]>([
    [profile, "Ana Lee", "ana@example.test", true],
    [{}, "User", "", false],
    [{ name: "", email: "x@example.test", image: "" }, "User", "x@example.test", false],
  ])("the profile block shows %o", async (user, name, email, avatar) => {
    const { doc, page } = harness({ isAuthenticated: async () => true, getUserProfile: async () => user });
    await page.start();
    expect([line(doc, "profile-name"), line(doc, "profile-email"), shown(doc, "profile-avatar")]).toEqual([name, email, avatar]);
    if (avatar) expect(el<HTMLImageElement>(doc, "profile-avatar").getAttribute("src")).toBe(user.image);
  });
});

describe("signing in and out", () => {
  it.each<[string, string, string]>([
    ["the loaded record's address", stored.quorvix_url, stored.quorvix_url],
    ["the stored address read again when the loaded one is empty", "", "https://read-again.example.test"],
  ])("the browser sign-in uses %s", async (_name, loadedUrl, used) => {
    const { page, hooks } = harness({ getSettings: async () => ({ ...stored, quorvix_url: loadedUrl }) });
    await page.start();
    expect(await hooks().baseUrl!()).toBe(used);
  });

  it("a browser sign-in shows the connected state and the profile, and drops an old token message", async () => {
    const { doc, page, hooks } = harness();
    await page.start();
    el(doc, "token-status").hidden = false;
    el(doc, "token-status").textContent = "Invalid token. It should start with qvx_";
    await hooks().onSignedIn("browser");
    expect(accountView(doc)).toEqual({ ...CONNECTED, profile: true });
    expect(line(doc, "token-status")).toBeNull();
  });

  it.each<[string, UserProfile | null, string, string, boolean]>([
    ["verified", profile, "Connected!", "#22c55e", true],
    ["not verified", null, "Token saved but could not verify. Check that the token is valid.", "#f59e0b", false],
  ])("a pasted token, %s, says so under the connected state", async (_name, answer, text, color, withProfile) => {
    const { doc, page, hooks } = harness({ getUserProfile: async () => answer });
    await page.start();
    await hooks().onSignedIn("token");
    expect(accountView(doc)).toEqual({ ...CONNECTED, profile: withProfile });
    expect([line(doc, "token-status"), el(doc, "token-status").style.color]).toEqual([text, color]);
  });

  it("Disconnect returns to the not-connected state without the old messages", async () => {
    const { doc, page, hooks } = harness({ isAuthenticated: async () => true });
    await page.start();
    await hooks().onSignedIn("token");
    el<HTMLButtonElement>(doc, "btn-logout").click();
    await vi.waitFor(() => expect(accountView(doc)).toEqual(NOT_CONNECTED));
    expect(line(doc, "token-status")).toBeNull();
  });

  it.each<[string, Partial<SettingsDeps>, (h: Harness) => Promise<unknown>, string | null]>([
    ["a browser sign-in", {}, (h) => h.hooks().onSignedIn("browser") as Promise<void>, null],
    ["a pasted token", {}, (h) => h.hooks().onSignedIn("token") as Promise<void>, null],
    ["Disconnect", {}, (h) => h.page.signOut(), null],
    [
      "a sign-in after the preferences failed to load",
      { getSettings: () => Promise.reject("Failed to parse settings: x") },
      (h) => h.hooks().onSignedIn("token") as Promise<void>,
      "Could not load preferences.",
    ],
  ])("%s drops an earlier sign-in failure from auth-error", async (_name, deps, act, left) => {
    const h = harness(deps);
    await h.page.start();
    Object.assign(el(h.doc, "auth-error"), { hidden: false, textContent: "Pairing code expired. Try again." });
    await act(h);
    expect(line(h.doc, "auth-error")).toBe(left);
  });

  it("sign-in leaves unsaved edits alone", async () => {
    const { doc, page, hooks, saved } = harness();
    await page.start();
    el<HTMLInputElement>(doc, "start-login").checked = true;
    await hooks().onSignedIn("browser");
    await hooks().onSignedIn("token");
    expect(el<HTMLInputElement>(doc, "start-login").checked).toBe(true);
    expect(saved).toEqual([]);
  });
});

describe("saving", () => {
  it("writes the whole record, shows Saved! for 2 s and keeps the saved record", async () => {
    vi.useFakeTimers();
    const { doc, page, saved } = harness();
    await page.start();
    el<HTMLInputElement>(doc, "auto-copy").checked = false;
    const button = el<HTMLButtonElement>(doc, "btn-save-settings");
    expect(await page.save()).toBe(true);
    expect(saved).toEqual([{ ...stored, auto_copy_clipboard: false }]);
    expect(page.record).toEqual(saved[0]);
    expect(button.textContent).toBe("Saved!");
    vi.advanceTimersByTime(1999);
    expect(button.textContent).toBe("Saved!");
    vi.advanceTimersByTime(1);
    expect(button.textContent).toBe("Save");
  });

  it("a second save restarts the 2 s of Saved!", async () => {
    vi.useFakeTimers();
    const { doc, page } = harness();
    await page.start();
    await page.save();
    vi.advanceTimersByTime(1500);
    await page.save();
    vi.advanceTimersByTime(1500);
    expect(el(doc, "btn-save-settings").textContent).toBe("Saved!");
  });

  it("a failed save shows nothing and keeps the loaded record", async () => {
    const { doc, page } = harness({ saveSettings: () => Promise.reject("Failed to write settings: read-only") });
    await page.start();
    el<HTMLInputElement>(doc, "show-toolbar").checked = false;
    expect(await page.save()).toBe(false);
    expect(el(doc, "btn-save-settings").textContent).toBe("Save");
    expect(line(doc, "auth-error")).toBeNull();
    expect(page.record).toEqual(stored);
  });

  it("after a failed load the stored address is asked for again instead of being overwritten", async () => {
    let reads = 0;
    const { page, saved } = harness({
      getSettings: async () => {
        if (reads++ === 0) throw "Failed to read settings: busy";
        return structuredClone(stored);
      },
    });
    await page.start();
    await page.save();
    expect(saved[0].quorvix_url).toBe(stored.quorvix_url);
  });

  it("Browse fills the folder field only when a folder is chosen; nothing is saved", async () => {
    const answers: (string | null)[] = ["/home/ana/Pictures", null];
    const { doc, page, saved } = harness({ chooseFolder: async () => answers.shift() ?? null });
    await page.start();
    const field = el<HTMLInputElement>(doc, "save-folder");
    await page.chooseFolder();
    expect(field.value).toBe("/home/ana/Pictures");
    await page.chooseFolder();
    expect(field.value).toBe("/home/ana/Pictures");
    expect(saved).toEqual([]);
  });

  it("a failure to open the dashboard is only logged", async () => {
    const { page } = harness({ openDashboard: () => Promise.reject("no such page") });
    await page.openDashboard();
    expect(console.error).toHaveBeenCalledWith("Failed to open dashboard:", "no such page");
  });
});
