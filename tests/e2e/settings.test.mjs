// The settings window in the real program: the preferences read from and written to the real
// settings.json, the Account section against the fake cloud service and the real Secret Service,
// and unsaved edits surviving a sign-in.
import { before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { cloudAppForFile, command, findElement, secretServiceToken, settingsFor } from "./harness/cloud_app.mjs";
import { loadPageModules } from "./harness/page_modules.mjs";

const KNOWN_TOKEN = "qvx_ok";
const file = cloudAppForFile({ tokens: [KNOWN_TOKEN] });
const service = JSON.parse(readFileSync(resolve(import.meta.dirname, "..", "..", "config", "service.json"), "utf8"));
let desktop;
let cloud;
let app;
let home;
let browser;

const settingsPath = () => join(home.dataDir, "settings.json");
const storedText = () => readFileSync(settingsPath(), "utf8");
// The core's own file format: two-space indentation, keys in the record's order, no final newline.
const fileText = (settings) => JSON.stringify(settings, null, 2);
const run = (script, args) => app.driver.execute(script, args);

before(async () => {
  ({ desktop, cloud, app, home, browser } = await file.ready());
  await loadPageModules(app.driver, { windows: "shared/companion_windows.ts", shell: "shared/shell.ts" });
});

beforeEach(async () => {
  await app.switchToPage("toolbar.html");
  await command(app, "clear_token");
  cloud.reset();
});

/**
 * Writes `settings` as the stored record and shows the settings window as it is when it opens: the
 * first time opened from the toolbar page, afterwards reloaded, which starts the page afresh at a
 * fraction of the cost of a new window.
 */
async function openSettings(settings = settingsFor(cloud.url)) {
  writeFileSync(settingsPath(), typeof settings === "string" ? settings : fileText(settings));
  await app.switchToPage("toolbar.html");
  if (await run('return shell.windowExists("settings")')) {
    await app.switchToPage("settings.html");
    await run("location.reload(); return true");
  } else {
    await run("return windows.openSettingsWindow()");
  }
  await app.switchToPage("settings.html");
  await app.waitForPageReady();
  await desktop.waitFor(async () => (await run("return window.quorvixSettings !== undefined")) === true, "the settings page to start");
  await run("return window.quorvixSettings.loaded.then(() => true)");
}

/** What the window shows. */
const view = () =>
  run(`const $ = (id) => document.getElementById(id);
    const line = (id) => ($(id).hidden ? null : $(id).textContent);
    return {
      saveFolder: $("save-folder").value,
      autoCopy: $("auto-copy").checked,
      hotkeys: [$("hotkey-region").value, $("hotkey-fullscreen").value, $("hotkey-window").value],
      startOnLogin: $("start-login").checked,
      showToolbar: $("show-toolbar").checked,
      label: $("auth-label").textContent,
      labelColor: getComputedStyle($("auth-label")).color,
      login: $("btn-login").hidden ? null : $("btn-login").textContent,
      logout: !$("btn-logout").hidden,
      tokenSection: !$("token-input-section").hidden,
      profile: $("user-profile").hidden ? null : [$("profile-name").textContent, $("profile-email").textContent],
      authError: line("auth-error"),
      tokenStatus: line("token-status"),
      tokenStatusColor: getComputedStyle($("token-status")).color,
    };`);

async function click(id) {
  await app.driver.click(await findElement(app, `#${id}`));
}

async function saveAndWait() {
  await click("btn-save-settings");
  await desktop.waitFor(async () => (await run('return document.getElementById("btn-save-settings").textContent')) === "Saved!", "Saved!");
}

const CHOOSER_TITLE = "Choose a save folder";
const GREEN = "rgb(34, 197, 94)";
const AMBER = "rgb(245, 158, 11)";

describe("preferences and settings.json", () => {
  it("a stored record is shown and written back as it was, the hotkeys untouched by typing", async () => {
    const table = [
      { ...settingsFor(cloud.url), save_folder: null, hotkeys: { region: "Alt+1", fullscreen: "Super+F", active_window: "Ctrl+Alt+W" } },
      { ...settingsFor(cloud.url), save_folder: "/home/ana/Shots", auto_copy_clipboard: false, start_on_login: true, show_toolbar_on_start: false },
    ];
    for (const stored of table) {
      await openSettings(stored);
      const shown = await view();
      assert.deepEqual(
        [shown.saveFolder, shown.autoCopy, shown.hotkeys, shown.startOnLogin, shown.showToolbar],
        [stored.save_folder ?? "", stored.auto_copy_clipboard, Object.values(stored.hotkeys), stored.start_on_login, stored.show_toolbar_on_start],
      );
      for (const id of ["hotkey-region", "hotkey-fullscreen", "hotkey-window", "save-folder"]) {
        await app.driver.type(await findElement(app, `#${id}`), "X").catch(() => undefined);
      }
      assert.deepEqual((await view()).hotkeys, Object.values(stored.hotkeys));
      assert.equal((await view()).saveFolder, stored.save_folder ?? "");

      writeFileSync(settingsPath(), "{}");
      await saveAndWait();
      assert.equal(storedText(), fileText(stored));
    }
  });

  it("an empty service address is saved as the built-in one, the edits with it", async () => {
    await openSettings({ ...settingsFor(""), save_folder: null });
    await click("start-login");
    await click("auto-copy");
    await saveAndWait();
    assert.equal(storedText(), fileText({ ...settingsFor(service.default_base_url), auto_copy_clipboard: false, start_on_login: true }));
    await desktop.waitFor(async () => (await run('return document.getElementById("btn-save-settings").textContent')) === "Save", "Save again", 4000);
  });

  it("Browse puts the chosen folder into the field, a cancelled choice leaves it, and Save writes it", async () => {
    const folder = join(home.home, "Shots for settings");
    mkdirSync(folder, { recursive: true });
    await openSettings({ ...settingsFor(cloud.url), save_folder: null });
    // Each answer: the keys pressed in the chooser (its location field is opened from the home folder,
    // since a path typed over the recent files is only completed), and the field's text afterwards.
    const table = [
      [["alt+Home", "ctrl+l", folder, "Return"], folder],
      [["Escape"], folder],
    ];
    for (const [keys, shown] of table) {
      await click("btn-choose-folder");
      await desktop.waitFor(() => desktop.visibleWindows(CHOOSER_TITLE).length === 1, "the folder chooser");
      const [chooser] = desktop.visibleWindows(CHOOSER_TITLE);
      desktop.run("xdotool", ["windowactivate", "--sync", chooser]);
      // xdotool's "type" takes every argument after it as text, so each key or path is a run of its own.
      for (const key of keys) desktop.run("xdotool", key.startsWith("/") ? ["type", "--delay", "5", key] : ["key", key]);
      await desktop.waitFor(() => desktop.visibleWindows(CHOOSER_TITLE).length === 0, "the chooser to close");
      await desktop.waitFor(async () => (await view()).saveFolder === shown, `the field to read ${shown}`);
    }
    assert.equal(JSON.parse(storedText()).save_folder, null, "nothing is saved before Save");
    await saveAndWait();
    assert.equal(JSON.parse(storedText()).save_folder, folder);
  });

  it("a settings file that cannot be read says so and leaves the page's defaults", async () => {
    await openSettings('{ "save_folder": null }');
    const shown = await view();
    assert.equal(shown.authError, "Could not load preferences.");
    assert.deepEqual(
      [shown.saveFolder, shown.autoCopy, shown.hotkeys, shown.startOnLogin, shown.showToolbar],
      ["", true, ["Ctrl+Shift+S", "Ctrl+Shift+F", "Ctrl+Shift+W"], false, true],
    );
  });
});

describe("the Account section", () => {
  const connected = { label: "Connected to Quorvix", labelColor: GREEN, login: null, logout: true, tokenSection: false };
  const notConnected = { label: "Not connected", login: "Connect to Quorvix", logout: false, tokenSection: true, profile: null };
  const account = ({ label, labelColor, login, logout, tokenSection, profile }) => ({ label, labelColor, login, logout, tokenSection, profile });

  it("shows the state of the token in the Secret Service when it opens", async () => {
    const table = [
      [null, { ...notConnected, labelColor: "rgb(250, 250, 250)" }],
      [KNOWN_TOKEN, { ...connected, profile: ["Test User", "test@example.test"] }],
      ["qvx_no", { ...connected, profile: null }],
    ];
    for (const [token, expected] of table) {
      if (token) await command(app, "store_token", { token });
      else await command(app, "clear_token");
      await openSettings();
      assert.deepEqual(account(await view()), expected, `token ${token}`);
      assert.equal((await view()).authError, null);
    }
  });

  it("a pasted token connects, says whether it was verified, and Disconnect removes it", async () => {
    const table = [
      [KNOWN_TOKEN, "Connected!", GREEN, ["Test User", "test@example.test"]],
      ["qvx_no", "Token saved but could not verify. Check that the token is valid.", AMBER, null],
    ];
    await openSettings();
    for (const [token, status, color, profile] of table) {
      await app.driver.type(await findElement(app, "#token-input"), `  ${token} `);
      await click("btn-save-token");
      await desktop.waitFor(async () => (await view()).tokenStatus !== null, "the token's status");
      const shown = await view();
      assert.deepEqual([shown.tokenStatus, shown.tokenStatusColor], [status, color]);
      assert.deepEqual(account(shown), { ...connected, profile });
      assert.equal(await command(app, "get_token"), token);

      await click("btn-logout");
      await desktop.waitFor(async () => (await view()).label === "Not connected", "the not-connected state");
      assert.deepEqual(account(await view()), { ...notConnected, labelColor: "rgb(250, 250, 250)" });
      assert.equal(await run('return document.getElementById("token-input").value'), "");
      assert.equal(await command(app, "get_token"), null);
    }
  });

  it("a pasted token without the prefix is refused in red", async () => {
    await openSettings();
    await app.driver.type(await findElement(app, "#token-input"), "QVX_up");
    await click("btn-save-token");
    await desktop.waitFor(async () => (await view()).tokenStatus !== null, "the refusal");
    const shown = await view();
    assert.deepEqual([shown.tokenStatus, shown.tokenStatusColor], ["Invalid token. It should start with qvx_", "rgb(239, 68, 68)"]);
    assert.equal(shown.label, "Not connected");
    assert.equal(await command(app, "get_token"), null);
  });

  it("a failed pairing request shows its text in auth-error and restores the button", async () => {
    const table = [
      [{ status: 503, json: { message: "Quorvix is down for maintenance" } }, "Quorvix is down for maintenance"],
      [{ status: 200, json: {} }, "Quorvix did not return a pairing code."],
    ];
    await openSettings();
    const opened = browser.opened().length;
    for (const [answer, text] of table) {
      cloud.script("POST", "/api/auth/device", answer);
      await click("btn-login");
      await desktop.waitFor(async () => (await view()).authError !== null, "the failure");
      const state = await run('const b = document.getElementById("btn-login"); return [b.textContent, b.disabled]');
      assert.deepEqual([(await view()).authError, state], [text, ["Connect to Quorvix", false]]);
    }
    assert.equal(browser.opened().length, opened);
    assert.deepEqual(
      cloud.requestsTo("POST", "/api/auth/device").map((r) => r.json),
      [{ deviceId: await command(app, "get_device_id") }, { deviceId: await command(app, "get_device_id") }],
    );
  });
});

describe("unsaved edits and signing in", () => {
  it("edits stay in the controls and out of settings.json through both sign-ins until Save", async () => {
    const stored = { ...settingsFor(cloud.url), save_folder: "/home/ana/Shots" };
    await openSettings(stored);
    await click("auto-copy");
    await click("start-login");
    await click("show-toolbar");
    const edited = { autoCopy: false, startOnLogin: true, showToolbar: false };
    const edits = async () => {
      const { autoCopy, startOnLogin, showToolbar } = await view();
      return { autoCopy, startOnLogin, showToolbar };
    };

    await app.driver.type(await findElement(app, "#token-input"), KNOWN_TOKEN);
    await click("btn-save-token");
    await desktop.waitFor(async () => (await view()).tokenStatus === "Connected!", "the pasted token");
    assert.deepEqual(await edits(), edited);
    assert.equal(storedText(), fileText(stored));

    await click("btn-logout");
    await desktop.waitFor(async () => (await view()).label === "Not connected", "the sign-out");
    cloud.nextCodes.push("SET 7");
    await click("btn-login");
    await desktop.waitFor(() => browser.opened().includes(`${cloud.url}/vidirir-auth?code=SET 7`), "the browser page");
    await desktop.waitFor(async () => (await view()).login === "Waiting (SET 7)...", "the waiting text");
    cloud.approve("SET 7", "qvx_from_the_browser");
    await desktop.waitFor(async () => (await view()).label === "Connected to Quorvix", "the approval", 15000);
    assert.equal(secretServiceToken(desktop), "qvx_from_the_browser");
    // The connected state shows first; the profile follows once the service has answered.
    await desktop.waitFor(async () => (await view()).profile !== null, "the profile");
    assert.deepEqual((await view()).profile, ["Test User", "test@example.test"]);
    const button = () => run('const b = document.getElementById("btn-login"); return [b.textContent, b.disabled]');
    await desktop.waitFor(async () => (await button())[1] === false, "the sign-in button to be restored");
    assert.deepEqual(await button(), ["Connect to Quorvix", false]);
    assert.deepEqual(await edits(), edited);
    assert.equal(storedText(), fileText(stored));

    await saveAndWait();
    assert.equal(storedText(), fileText({ ...stored, auto_copy_clipboard: false, start_on_login: true, show_toolbar_on_start: false }));
  });
});

it("the Dashboard button opens the dashboard window, and only one", async () => {
  await openSettings();
  const dashboards = async () => {
    await app.switchToPage("toolbar.html");
    return (await run("return shell.windowLabels()")).filter((label) => label === "dashboard").length;
  };
  for (let i = 0; i < 2; i++) {
    await app.switchToPage("settings.html");
    await click("btn-open-dashboard");
    await desktop.waitFor(async () => (await dashboards()) > 0, "the dashboard window");
  }
  assert.equal(await dashboards(), 1);
  await run('return shell.closeWindow("dashboard")');
});

it("fits its 500 × 600 window without a scroll bar, signed out and signed in, each label on one line", async () => {
  const layout = () =>
    run(`const labels = Array.from(document.querySelectorAll(".row > label"), (label) => {
        const lineHeight = parseFloat(getComputedStyle(label).lineHeight) || 20;
        return [label.textContent, label.getBoundingClientRect().height < 1.5 * lineHeight];
      });
      const page = document.documentElement;
      return { window: [innerWidth, innerHeight], overflow: page.scrollHeight - page.clientHeight, labels: labels.filter(([, oneLine]) => !oneLine).map(([text]) => text) };`);
  const fits = { window: [500, 600], overflow: 0, labels: [] };
  const longFolder = { ...settingsFor(cloud.url), save_folder: "/home/someone/Pictures/Screenshots/Quorvix/2026" };

  await command(app, "clear_token");
  await openSettings(longFolder);
  assert.equal((await view()).tokenSection, true);
  assert.deepEqual(await layout(), fits, "signed out");
  // A message under the account row (a pairing that expired) still fits.
  await run(`const line = document.getElementById("auth-error"); line.textContent = "Pairing code expired. Try again."; line.hidden = false; return true;`);
  assert.deepEqual(await layout(), fits, "signed out, with a message");

  await app.switchToPage("toolbar.html");
  await command(app, "store_token", { token: KNOWN_TOKEN });
  await openSettings(longFolder);
  assert.deepEqual((await view()).profile, ["Test User", "test@example.test"]);
  assert.deepEqual(await layout(), fits, "signed in");
});
