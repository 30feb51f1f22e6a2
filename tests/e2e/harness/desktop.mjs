// A private desktop for end-to-end tests: an Xvfb display, the openbox window manager (EWMH), a
// private D-Bus session and an unlocked gnome-keyring offering the Secret Service. Nothing of the
// machine's own session is used or changed.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

function readDisplayNumber(child) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not report its display")), 10000);
    child.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(Number.parseInt(text, 10));
      }
    });
    child.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

const CHECK_TIMED_OUT = Symbol("the check did not settle in time");
const CHECK_GRACE_MS = 30000;

async function waitFor(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      // A check that never settles (an event that came before it was listened for, a page that no
      // longer answers) must not hold the wait for ever; one that is slow but ends (a WebDriver
      // session being made) still may, a while past the deadline.
      const left = Math.max(deadline - Date.now(), 0) + CHECK_GRACE_MS;
      const answer = await Promise.race([Promise.resolve().then(check), sleep(left, CHECK_TIMED_OUT, { ref: false })]);
      if (answer !== CHECK_TIMED_OUT && answer) return;
    } catch {
      // not there yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export class Desktop {
  constructor({ width = 1920, height = 1080, keyring = true, compositor = false } = {}) {
    this.width = width;
    this.height = height;
    this.keyring = keyring;
    // Transparent windows show black unless a compositor paints them over what lies beneath.
    this.compositor = compositor;
    this.processes = [];
    this.root = mkdtempSync(join(tmpdir(), "qv-desktop-"));
  }

  /** Environment for every process that belongs to this desktop. */
  get env() {
    return {
      PATH: process.env.PATH,
      DISPLAY: this.display,
      DBUS_SESSION_BUS_ADDRESS: this.busAddress,
      NO_AT_BRIDGE: "1",
      GDK_BACKEND: "x11",
      LANG: "C.UTF-8",
      XDG_RUNTIME_DIR: this.runtimeDir,
      HOME: this.home,
      XDG_DATA_HOME: join(this.home, ".local", "share"),
      XDG_CONFIG_HOME: join(this.home, ".config"),
      XDG_CACHE_HOME: join(this.home, ".cache"),
      GSETTINGS_BACKEND: "memory",
    };
  }

  async start() {
    this.home = join(this.root, "desktop-home");
    this.runtimeDir = join(this.root, "runtime");
    mkdirSync(this.home, { recursive: true });
    mkdirSync(this.runtimeDir, { recursive: true, mode: 0o700 });

    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", `${this.width}x${this.height}x24`], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    this.processes.push(xvfb);
    this.display = `:${await readDisplayNumber(xvfb)}`;

    const bus = execFileSync("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1", "--nosyslog"], {
      env: { PATH: process.env.PATH, HOME: this.home },
    })
      .toString()
      .trim()
      .split("\n");
    this.busAddress = bus[0];
    this.busPid = Number.parseInt(bus[1], 10);

    if (this.keyring) {
      const keyring = spawn("sh", ["-c", "printf %s test-password | exec gnome-keyring-daemon --foreground --unlock --components=secrets"], {
        env: this.env,
        stdio: ["ignore", "ignore", "ignore"],
      });
      this.processes.push(keyring);
      await waitFor(() => {
        const names = execFileSync("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], {
          env: this.env,
        }).toString();
        return names.includes("org.freedesktop.secrets");
      }, "the Secret Service");
    }

    const wm = spawn("openbox", ["--sm-disable"], { env: this.env, stdio: "ignore" });
    this.processes.push(wm);
    await waitFor(() => this.xprop(["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id"), "the window manager");
    if (this.compositor) {
      this.processes.push(spawn("xcompmgr", ["-n"], { env: this.env, stdio: "ignore" }));
      await waitFor(() => this.xprop(["-root", "_NET_WM_CM_S0"]).length >= 0, "the compositor");
      await sleep(200);
    }
    return this;
  }

  /** Runs a command on this desktop and answers its standard output. */
  run(command, args, options = {}) {
    return execFileSync(command, args, { env: { ...this.env, ...(options.env ?? {}) }, timeout: options.timeout ?? 10000 }).toString();
  }

  xprop(args) {
    return this.run("xprop", args);
  }

  /**
   * Ids of the visible top-level windows whose title matches exactly. Tooltips are left out: the
   * toolkit names them after the program, so a tooltip of the toolbar would pass for a second toolbar.
   */
  visibleWindows(title) {
    try {
      return this.run("xdotool", ["search", "--onlyvisible", "--name", `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`])
        .trim()
        .split("\n")
        .filter(Boolean)
        .filter((id) => !this.isTooltip(id));
    } catch {
      return [];
    }
  }

  isTooltip(id) {
    try {
      return this.xprop(["-id", id, "_NET_WM_WINDOW_TYPE"]).includes("_NET_WM_WINDOW_TYPE_TOOLTIP");
    } catch {
      // gone meanwhile
      return true;
    }
  }

  /** Every top-level client window managed by the window manager, front first. */
  stacking() {
    const text = this.xprop(["-root", "_NET_CLIENT_LIST_STACKING"]);
    const ids = text.match(/0x[0-9a-f]+/gi) ?? [];
    return ids.reverse();
  }

  windowTitle(id) {
    const text = this.xprop(["-id", id, "_NET_WM_NAME"]);
    const match = /= "(.*)"$/m.exec(text);
    return match ? match[1] : "";
  }

  windowState(id) {
    return this.xprop(["-id", id, "_NET_WM_STATE"]);
  }

  /** Inner geometry of a window: { x, y, width, height }. */
  geometry(id) {
    const text = this.run("xwininfo", ["-id", id]);
    const read = (label) => Number.parseInt(new RegExp(`${label}:\\s+(-?\\d+)`).exec(text)[1], 10);
    return { x: read("Absolute upper-left X"), y: read("Absolute upper-left Y"), width: read("Width"), height: read("Height") };
  }

  /** A screenshot of the whole display as PNG, written to `path`. */
  screenshot(path) {
    this.run("import", ["-window", "root", path], { timeout: 30000 });
    return path;
  }

  async waitFor(check, what, timeoutMs) {
    return waitFor(check, what, timeoutMs);
  }

  async stop() {
    const running = this.processes.filter((child) => child.exitCode === null && child.signalCode === null);
    const exits = running.map((child) => new Promise((resolve) => child.once("exit", resolve)));
    for (const child of running.reverse()) child.kill("SIGTERM");
    if (this.busPid) {
      try {
        process.kill(this.busPid, "SIGTERM");
      } catch {
        // already gone
      }
    }
    await Promise.race([Promise.all(exits), sleep(2000, undefined, { ref: false })]);
    // Web processes may still be writing their caches as they go: retry, and never fail a test on it.
    try {
      rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.warn(`Left ${this.root} behind: ${error.message}`);
    }
  }
}

export { waitFor, sleep };
export function readText(path) {
  return readFileSync(path, "utf8");
}
