// The program pointed at a fake cloud service, with a recording browser, ready in its toolbar page.
import { after, before } from "node:test";
import { App, makeHome } from "./app.mjs";
import { Desktop, sleep } from "./desktop.mjs";
import { startFakeCloud } from "../../fake-cloud/server.mjs";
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

/**
 * One desktop, one fake cloud accepting `tokens` and one program pointed at it for the test file,
 * stopped after the file. `await context.ready()` (in the file's own `before`) answers the context
 * with { desktop, cloud, app, home, browser, toolbar }.
 */
export function cloudAppForFile({ tokens = [] } = {}) {
  let starting;
  const context = {
    ready() {
      starting ??= (async () => {
        context.desktop = await new Desktop().start();
        context.cloud = await startFakeCloud({ tokens });
        Object.assign(context, await launchWithCloud(context.desktop, context.cloud));
        return context;
      })();
      return starting;
    },
  };
  before(() => context.ready());
  after(async () => {
    await starting?.catch(() => undefined);
    await context.app?.stop();
    await context.cloud?.close();
    await context.desktop?.stop();
  });
  return context;
}

/** Calls a command and answers its result, or throws with the core's error string. */
export async function command(app, name, args = {}) {
  const { status, body } = await app.invoke(name, args);
  if (status !== 200) throw new Error(`${name}: ${JSON.stringify(body)}`);
  return body;
}

// Reads the item through libsecret itself (no schema, so only the two attributes must match); no
// command-line client of the Secret Service is installed on the test machines.
const SECRET_LOOKUP = `
import ctypes, sys
glib = ctypes.CDLL("libglib-2.0.so.0")
secret = ctypes.CDLL("libsecret-1.so.0")
glib.g_hash_table_new.restype = ctypes.c_void_p
glib.g_hash_table_new.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
glib.g_hash_table_insert.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
secret.secret_password_lookupv_sync.restype = ctypes.c_void_p
secret.secret_password_lookupv_sync.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
table = glib.g_hash_table_new(ctypes.cast(glib.g_str_hash, ctypes.c_void_p), ctypes.cast(glib.g_str_equal, ctypes.c_void_p))
glib.g_hash_table_insert(table, b"service", b"quorvix-desktop")
glib.g_hash_table_insert(table, b"account", b"api-token")
error = ctypes.c_void_p()
found = secret.secret_password_lookupv_sync(None, table, None, ctypes.byref(error))
if error.value:
    sys.exit("lookup failed")
sys.stdout.write("" if not found else "=" + ctypes.string_at(found).decode())
`;

/** The token the Secret Service holds for the program (service "quorvix-desktop", account "api-token"), or null. */
export function secretServiceToken(desktop) {
  const out = desktop.run("python3", ["-c", SECRET_LOOKUP]);
  return out.startsWith("=") ? out.slice(1) : null;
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
