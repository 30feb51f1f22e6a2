// The account token behind a keyring the user refuses to unlock: a real gnome-keyring on the test
// desktop's private bus, locked, whose real unlock prompt (gcr-prompter) is cancelled. The commands
// must fail with their error texts instead of reading as "signed out", and the program must keep
// answering while the prompt waits for the user.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { App, makeHome } from "./harness/app.mjs";
import { Desktop, sleep } from "./harness/desktop.mjs";
import { command } from "./harness/cloud_app.mjs";

const LOCKED = "Failed to get token: the keyring holding the token is locked and was not unlocked";
const PROMPTER = "gcr-prompter";

let desktop;
let app;

before(async () => {
  desktop = await new Desktop().start();
  // The bus starts the prompter on demand; it must know the display to show it on.
  desktop.run("dbus-update-activation-environment", [`DISPLAY=${desktop.display}`, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1"]);
  app = await App.launch(desktop, { home: makeHome(desktop) });
  await app.switchToPage("toolbar.html");
  await app.waitForPageReady();
});

after(async () => {
  await app?.stop();
  await desktop?.stop();
});

/** Calls a method of the Secret Service on the desktop's bus and answers what gdbus printed. */
function secretService(method, ...args) {
  return desktop.run("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.freedesktop.secrets",
    "--object-path",
    "/org/freedesktop/secrets",
    "--method",
    `org.freedesktop.Secret.Service.${method}`,
    ...args,
  ]);
}

function lockKeyring() {
  const collection = secretService("ReadAlias", "default").match(/objectpath '([^']+)'/)[1];
  secretService("Lock", `[objectpath '${collection}']`);
}

/** Starts a command from the page without waiting; its answer lands in window.__answers[key]. */
function startCommand(key, name, args = {}) {
  return app.driver.execute(
    `const [key, name, args] = arguments;
     window.__answers = window.__answers ?? {};
     delete window.__answers[key];
     fetch(location.origin + "/ipc/" + name, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
       .then(async (r) => (window.__answers[key] = { status: r.status, body: JSON.parse(await r.text()) }));
     return true;`,
    [key, name, args],
  );
}

const answerOf = (key) => app.driver.execute("return (window.__answers ?? {})[arguments[0]] ?? null", [key]);

async function waitForAnswer(key) {
  let answer = null;
  await desktop.waitFor(async () => (answer = await answerOf(key)) !== null, `the answer of ${key}`, 20000);
  return answer;
}

function prompterWindow() {
  try {
    return desktop.run("xdotool", ["search", "--onlyvisible", "--class", PROMPTER]).trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}

async function cancelPrompt() {
  let window = null;
  await desktop.waitFor(() => (window = prompterWindow()) !== null, "the unlock prompt", 20000);
  // On a busy machine the prompt may not have taken the focus when the key arrives: press Escape
  // again while it stays open.
  for (let attempt = 1; ; attempt++) {
    desktop.run("xdotool", ["windowactivate", "--sync", window, "key", "--clearmodifiers", "Escape"]);
    try {
      await desktop.waitFor(() => prompterWindow() === null, "the prompt to close", 8000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
      window = prompterWindow() ?? window;
    }
  }
}

describe("a keyring the user does not unlock", () => {
  it("fails get_token and is_authenticated with their texts, and other commands answer while the prompt is open", async () => {
    await command(app, "store_token", { token: "qvx_locked_away" });
    lockKeyring();

    await startCommand("token", "get_token");
    await desktop.waitFor(() => prompterWindow() !== null, "the unlock prompt", 20000);
    if (process.env.QV_SHOTS) desktop.screenshot(`${process.env.QV_SHOTS}/unlock-prompt.png`);
    // A sign-in that finishes while the prompt is up: its token waits its turn behind the prompt.
    await startCommand("store", "store_token", { token: "qvx_while_prompted" });

    // The prompt waits for the user; the program keeps answering meanwhile, on the main lane and
    // on the database's.
    const started = Date.now();
    assert.equal(typeof (await command(app, "get_device_id")), "string");
    assert.ok(Array.isArray(await command(app, "get_pending_uploads")));
    assert.ok(Date.now() - started < 5000, "commands answered while the prompt was open");
    assert.equal(await answerOf("token"), null, "the token is still waiting for the user");
    assert.equal(await answerOf("store"), null, "the store is still waiting for the user");

    await cancelPrompt();
    assert.deepEqual(await waitForAnswer("token"), { status: 400, body: LOCKED });
    // The store asks to unlock the keyring again, which usually shows a second prompt (on a busy
    // machine the keyring may answer it with the refusal just given); refused, it fails and says so.
    await desktop.waitFor(async () => prompterWindow() !== null || (await answerOf("store")) !== null, "the second unlock prompt or the store's answer", 20000);
    if ((await answerOf("store")) === null) await cancelPrompt();
    const stored = await waitForAnswer("store");
    assert.equal(stored.status, 400);
    assert.match(stored.body, /^Failed to store token: ./);

    await startCommand("signedIn", "is_authenticated");
    await cancelPrompt();
    assert.deepEqual(await waitForAnswer("signedIn"), { status: 400, body: LOCKED });
  });

  it("reads the token again once the keyring is unlocked (the token refused meanwhile was not stored), and a keyring without the item still reads as signed out", async () => {
    await startCommand("token", "get_token");
    let window = null;
    await desktop.waitFor(() => (window = prompterWindow()) !== null, "the unlock prompt", 20000);
    desktop.run("xdotool", ["windowactivate", "--sync", window]);
    desktop.run("xdotool", ["type", "--delay", "20", "test-password"]);
    desktop.run("xdotool", ["key", "Return"]);
    assert.deepEqual(await waitForAnswer("token"), { status: 200, body: "qvx_locked_away" });

    await command(app, "clear_token");
    lockKeyring();
    // No item matches, so nothing needs unlocking: no prompt, and no error.
    assert.equal(await command(app, "get_token"), null);
    assert.equal(await command(app, "is_authenticated"), false);
    await sleep(300);
    assert.equal(prompterWindow(), null);
  });
});
