// Starts the real program on a test desktop, with its own home folder, and attaches a WebDriver
// session (WebKitWebDriver) to its web views.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { artifactPath } from "./artifacts.mjs";
import { createServer } from "node:net";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { WebDriver } from "./webdriver.mjs";
import { waitFor } from "./desktop.mjs";

const repository = resolve(import.meta.dirname, "..", "..", "..");
export const buildDir = resolve(process.env.QV_BUILD_DIR ?? join(repository, "build"));
export const binary = join(buildDir, "src", "quorvix-vidirir");
export const dataFolderName = "com.quorvix.Quorvix-Vidirir";

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** A fresh home for one program: its data folder, runtime folder and environment. */
export function makeHome(desktop, { settings } = {}) {
  const home = mkdtempSync(join(desktop.root, "home-"));
  const runtimeDir = join(home, ".runtime");
  mkdirSync(runtimeDir, { mode: 0o700 });
  const { dataDir, env } = homeLayout(home);
  if (settings !== undefined) {
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, "settings.json"), typeof settings === "string" ? settings : JSON.stringify(settings, null, 2));
  }
  return { home, dataDir, env: { ...env, XDG_RUNTIME_DIR: runtimeDir } };
}

/** Where the program keeps its data under the home folder `home`, and the environment naming that home. */
export function homeLayout(home) {
  return {
    dataDir: join(home, ".local", "share", dataFolderName),
    env: { HOME: home, XDG_DATA_HOME: join(home, ".local", "share"), XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") },
  };
}

/** The ids of the processes whose parent is `pid`, and theirs, read from /proc. */
function descendantsOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The command name in parentheses may hold spaces; the parent id is the second field after it.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number.parseInt(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1], 10);
      parents.set(Number(entry), parent);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    const current = queue.shift();
    for (const [child, parent] of parents) {
      if (parent === current) {
        found.push(child);
        queue.push(child);
      }
    }
  }
  return found;
}

/** Whether a process has ended (a zombie waiting for its parent counts as ended). */
function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

export class App {
  constructor(desktop, home, child) {
    this.desktop = desktop;
    this.home = home;
    this.child = child;
    this.stdout = "";
    this.stderr = "";
    child.stdout.on("data", (chunk) => (this.stdout += chunk));
    child.stderr.on("data", (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolveExit) => child.on("exit", (code, signal) => resolveExit({ code, signal })));
  }

  /** Starts the program; with `driver` it is started for automation and a session is attached. */
  static async launch(desktop, { home = makeHome(desktop), args = [], driver = true, env = {} } = {}) {
    const inspectorPort = await freePort();
    const child = spawn(binary, driver ? ["--automation", ...args] : args, {
      env: { ...desktop.env, ...home.env, ...(driver ? { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` } : {}), ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const app = new App(desktop, home, child);
    if (driver) await app.attachDriver(inspectorPort);
    return app;
  }

  async attachDriver(inspectorPort) {
    const driverPort = await freePort();
    this.driverProcess = spawn("WebKitWebDriver", [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
      env: { ...this.desktop.env, ...this.home.env },
      stdio: "ignore",
    });
    this.driver = new WebDriver(`http://127.0.0.1:${driverPort}`);
    await waitFor(async () => (await fetch(`${this.driver.base}/status`, { signal: AbortSignal.timeout(1000) })).ok, "WebKitWebDriver");
    // The program opens its inspector server while it starts.
    await waitFor(
      async () => {
        await this.driver.startSession();
        return true;
      },
      "a WebDriver session",
      20000,
    );
  }

  /** Switches the driver to the window showing `page` (e.g. "toolbar.html"); waits until it exists. */
  async switchToPage(page, timeoutMs = 10000) {
    let found = null;
    await waitFor(
      async () => {
        for (const handle of await this.driver.handles()) {
          await this.driver.switchTo(handle);
          const url = await this.driver.currentUrl();
          if (url.startsWith(`quorvix-app://localhost/${page}`)) {
            found = handle;
            return true;
          }
        }
        return false;
      },
      `a window showing ${page}`,
      timeoutMs,
    );
    return found;
  }

  /** Waits until the current page has loaded and its scripts ran. */
  async waitForPageReady() {
    await waitFor(async () => (await this.driver.execute("return document.readyState")) === "complete", "the page to load");
  }

  /** Calls a command from the current page through the pages' own transport. */
  invoke(command, args = {}) {
    return this.driver.execute(
      `const [command, args] = arguments;
       return fetch(location.origin + "/ipc/" + command, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) })
         .then(async (r) => ({ status: r.status, body: JSON.parse(await r.text()) }));`,
      [command, args],
    );
  }

  /**
   * With QV_E2E_ARTIFACTS set, keeps what a failing test needs to be understood: a screenshot of the
   * display as the program leaves it, and the program's own output.
   */
  keepArtifacts() {
    const name = artifactPath(`app-${this.child.pid}`);
    if (!name) return;
    try {
      this.desktop.screenshot(`${name}.png`);
    } catch (error) {
      console.warn(`No screenshot of the desktop: ${error.message}`);
    }
    writeFileSync(`${name}.stdout.log`, this.stdout);
    writeFileSync(`${name}.stderr.log`, this.stderr);
  }

  /**
   * Ends the program and waits until its web processes have ended too, so that nothing of it is
   * still writing into its home when the test removes it.
   */
  async stop() {
    this.keepArtifacts();
    if (this.driver) await this.driver.endSession();
    this.driverProcess?.kill("SIGTERM");
    const helpers = descendantsOf(this.child.pid);
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill("SIGTERM");
      // Not referenced, so a pending time-out never keeps the test file's process alive.
      const timeout = sleep(5000, "timeout", { ref: false });
      if ((await Promise.race([this.exited, timeout])) === "timeout") this.child.kill("SIGKILL");
    }
    await waitFor(() => helpers.every(ended), "the program's web processes to end", 5000).catch(() => undefined);
    return this.exited;
  }
}

/**
 * Runs the program once more (a second start) and answers its exit status and output: standard
 * output as text, or as the bytes themselves with `bytes` (a PNG written to it).
 */
export function runOnce(desktop, home, args = [], { timeoutMs = 10000, bytes = false } = {}) {
  return new Promise((resolveRun, reject) => {
    const child = spawn(binary, args, { env: { ...desktop.env, ...home.env }, stdio: ["ignore", "pipe", "pipe"] });
    const chunks = [];
    let stderr = "";
    child.stdout.on("data", (chunk) => chunks.push(chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the program did not exit: ${stderr}`));
    }, timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      const stdout = Buffer.concat(chunks);
      resolveRun({ code, stdout: bytes ? stdout : stdout.toString(), stderr });
    });
  });
}
