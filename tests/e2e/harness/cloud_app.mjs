// The program pointed at a fake cloud service, with a recording browser, ready in its toolbar page.
import { App, makeHome } from "./app.mjs";
import { sleep } from "./desktop.mjs";
import { installFakeBrowser } from "./fake_browser.mjs";
import { loadPageModules } from "./page_modules.mjs";

export function settingsFor(cloudUrl) {
  return {
    save_folder: null,
    auto_copy_clipboard: true,
    start_on_login: false,
    show_toolbar_on_start: true,
    hotkeys: { region: "Ctrl+Shift+S", fullscreen: "Ctrl+Shift+F", active_window: "Ctrl+Shift+W" },
    quorvix_url: cloudUrl,
  };
}

/** Starts the program on `desktop` with `quorvix_url` at the fake `cloud`; the driver is on the toolbar. */
export async function launchWithCloud(desktop, cloud, { settings = settingsFor(cloud.url) } = {}) {
  const home = makeHome(desktop, { settings });
  const browser = installFakeBrowser(home);
  const app = await App.launch(desktop, { home });
  const toolbar = await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
  return { app, home, browser, toolbar };
}

/** Calls a command and answers its result, or throws with the core's error string. */
export async function command(app, name, args = {}) {
  const { status, body } = await app.invoke(name, args);
  if (status !== 200) throw new Error(`${name}: ${JSON.stringify(body)}`);
  return body;
}

/** The token the credential store holds for the program, read from the Secret Service itself. */
export function secretServiceToken(desktop) {
  try {
    return desktop.run("secret-tool", ["lookup", "service", "quorvix-desktop", "account", "api-token"]);
  } catch {
    return null;
  }
}

/**
 * Loads fresh copies of the cloud modules into the current page as `window.api`, `window.pairing`,
 * `window.worker`, and waits until their version check has been answered by `cloud`, so that the
 * test's record of requests starts after it.
 */
export async function loadCloudModules(app, cloud, which = ["api", "pairing", "worker"]) {
  const entries = { api: "shared/api.ts", pairing: "shared/pairing.ts", worker: "shared/upload_worker.ts" };
  const before = cloud.requests.length;
  await loadPageModules(app.driver, Object.fromEntries(which.map((name) => [name, entries[name]])));
  await cloud.waitForRequest((r) => cloud.requests.indexOf(r) >= before && r.pathname === "/api/version" && !r.preflight);
  await sleep(200);
}

/** The WebDriver id of the element matching `selector` (whatever key the driver files it under). */
export async function findElement(app, selector) {
  const value = await app.driver.request("POST", "/element", { using: "css selector", value: selector });
  return Object.values(value)[0];
}
