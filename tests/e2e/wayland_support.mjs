// A private Wayland desktop for end-to-end tests: sway on its headless back-end, a private D-Bus
// session, PipeWire and the desktop portal with its wlroots back-end (which implements the Screenshot
// portal). sway refuses to run as root, so when the tests run as root (CI) every process of the desktop,
// the program included, runs as a test user of its own, on copies of what it needs in a folder that
// user owns; the repository's tree is never opened up.
import { spawn, execFileSync } from "node:child_process";
import { chownSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative, sep } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App, binary, buildDir, freePort, homeLayout } from "./harness/app.mjs";
import { pngFile } from "./harness/png.mjs";
import { waitFor } from "./harness/desktop.mjs";

/** An RGB PNG whose pixels `colour(x, y)` answers as [r, g, b]. */
export function rgbPng(width, height, colour) {
  const stride = 1 + width * 3;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) pixels.set(colour(x, y), y * stride + 1 + x * 3);
  }
  return pngFile(width, height, 2, pixels);
}

// How long a step of this desktop may take: a compositor, a portal and the program share a busy
// machine with other test files.
const PATIENCE_MS = 30000;

export const TEST_USER = "qv-wayland-test";

/** The test user's ids, created when missing; null when the tests do not run as root. */
function testUser() {
  if (process.getuid() !== 0) return null;
  const id = (flag) => Number.parseInt(execFileSync("id", [flag, TEST_USER], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }), 10);
  try {
    return { uid: id("-u"), gid: id("-g") };
  } catch {
    execFileSync("useradd", ["--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER]);
    return { uid: id("-u"), gid: id("-g") };
  }
}

/** Whether the Debian packages of this desktop are installed. */
export function waylandDesktopAvailable() {
  return [
    "/usr/bin/sway",
    "/usr/bin/grim",
    "/usr/bin/pipewire",
    "/usr/libexec/xdg-desktop-portal",
    "/usr/libexec/xdg-desktop-portal-wlr",
    "/usr/libexec/xdg-desktop-portal-gtk",
  ].every((path) => existsSync(path));
}

export class WaylandDesktop {
  /** `width` × `height` device pixels, shown at `scale` (2: a HiDPI output of half as many points). */
  constructor({ width = 1280, height = 800, scale = 1 } = {}) {
    this.width = width;
    this.height = height;
    this.scale = scale;
    this.user = testUser();
    this.processes = [];
    this.root = mkdtempSync(join(tmpdir(), "qv-wayland-"));
    this.own(this.root);
  }

  /** Hands a file or folder this desktop made to the user its processes run as. */
  own(path) {
    if (this.user) chownSync(path, this.user.uid, this.user.gid);
  }

  /** A folder of this desktop, owned by its user. */
  folder(path, mode = 0o755) {
    mkdirSync(path, { recursive: true, mode });
    this.own(path);
    return path;
  }

  /** Environment for every process of this desktop. */
  get env() {
    return {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: this.home,
      XDG_RUNTIME_DIR: this.runtimeDir,
      XDG_DATA_HOME: join(this.home, ".local", "share"),
      XDG_CONFIG_HOME: join(this.home, ".config"),
      XDG_CACHE_HOME: join(this.home, ".cache"),
      XDG_CURRENT_DESKTOP: "sway",
      XDG_SESSION_TYPE: "wayland",
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(this.runtimeDir, "bus")}`,
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      WLR_BACKENDS: "headless",
      WLR_LIBINPUT_NO_DEVICES: "1",
      WLR_RENDERER: "pixman",
      ...(this.waylandDisplay ? { WAYLAND_DISPLAY: this.waylandDisplay } : {}),
      ...(this.swaySocket ? { SWAYSOCK: this.swaySocket } : {}),
    };
  }

  /** Starts `command` as this desktop's user (setpriv executes it in place: the child's pid is its own). */
  spawn(command, args = [], { env = {}, stdio = ["ignore", "ignore", "pipe"] } = {}) {
    const user = this.user;
    const [file, argv] = user ? ["setpriv", ["--reuid", String(user.uid), "--regid", String(user.gid), "--clear-groups", "--", command, ...args]] : [command, args];
    const child = spawn(file, argv, { env: { ...this.env, ...env }, stdio, cwd: this.root });
    child.log = "";
    child.stderr?.on("data", (chunk) => (child.log += chunk));
    return child;
  }

  /** Runs a tool as this desktop's user and answers its standard output. */
  run(command, args = [], { encoding = "utf8", timeoutMs = 20000 } = {}) {
    const user = this.user;
    const [file, argv] = user ? ["setpriv", ["--reuid", String(user.uid), "--regid", String(user.gid), "--clear-groups", "--", command, ...args]] : [command, args];
    return execFileSync(file, argv, { env: this.env, encoding, timeout: timeoutMs, cwd: this.root, maxBuffer: 256 << 20 });
  }

  /** Keeps a desktop process; its end before `stop` fails whoever waits on it. */
  keep(name, child) {
    child.name = name;
    this.processes.push(child);
    return child;
  }

  async start() {
    this.home = this.folder(join(this.root, "home"), 0o700);
    this.runtimeDir = this.folder(join(this.root, "runtime"), 0o700);
    const config = join(this.root, "sway.config");
    writeFileSync(
      config,
      [
        `output HEADLESS-1 resolution ${this.width}x${this.height} position 0 0 scale ${this.scale}`,
        // The backdrop every test compares against: a still picture, so two grabs of it agree.
        `output * bg ${this.backdrop()} stretch`,
        "default_border none",
        // No X server on this desktop: the program must not need one.
        "xwayland disable",
        "focus_follows_mouse no",
        "",
      ].join("\n"),
    );
    this.own(config);

    this.keep("dbus-daemon", this.spawn("dbus-daemon", ["--session", "--nofork", "--nosyslog", `--address=${this.env.DBUS_SESSION_BUS_ADDRESS}`]));
    await waitFor(() => existsSync(join(this.runtimeDir, "bus")), "the session bus", PATIENCE_MS);

    const sway = this.keep("sway", this.spawn("sway", ["--config", config]));
    await waitFor(
      () => {
        if (sway.exitCode !== null) throw new Error(`sway ended: ${sway.log}`);
        const names = readdirSync(this.runtimeDir);
        const display = names.find((name) => /^wayland-\d+$/.test(name));
        const ipc = names.find((name) => name.startsWith("sway-ipc."));
        if (display && ipc) {
          this.waylandDisplay = display;
          this.swaySocket = join(this.runtimeDir, ipc);
        }
        return display && ipc;
      },
      "sway's sockets",
      PATIENCE_MS,
    ).catch((error) => {
      throw new Error(`${error.message}\n${sway.log}`);
    });
    await waitFor(() => JSON.parse(this.swaymsg(["-t", "get_outputs"])).length > 0, "sway's output", PATIENCE_MS);

    // The wlroots portal back-end ends at once without a PipeWire daemon on the same bus.
    this.keep("pipewire", this.spawn("pipewire"));
    await waitFor(() => existsSync(join(this.runtimeDir, "pipewire-0")), "PipeWire", PATIENCE_MS);
    this.keep("xdg-desktop-portal-wlr", this.spawn("/usr/libexec/xdg-desktop-portal-wlr"));
    await this.waitForBusName("org.freedesktop.impl.portal.desktop.wlr");
    // The Screenshot portal is offered only beside an implementation of the Access portal (GTK's).
    this.keep("xdg-desktop-portal-gtk", this.spawn("/usr/libexec/xdg-desktop-portal-gtk"));
    await this.waitForBusName("org.freedesktop.impl.portal.desktop.gtk");
    this.keep("xdg-desktop-portal", this.spawn("/usr/libexec/xdg-desktop-portal", ["-r", "-v"]));
    await this.waitForBusName("org.freedesktop.portal.Desktop");
    return this;
  }

  async waitForBusName(name) {
    await waitFor(() => this.busNameOwned(name), `${name} on the session bus`, PATIENCE_MS).catch((error) => {
      const logs = this.processes.map((child) => `${child.name}: ${child.exitCode ?? "running"} ${child.log}`).join("\n");
      throw new Error(`${error.message}\n${logs}`);
    });
  }

  busNameOwned(name) {
    const reply = this.run("gdbus", [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      "org.freedesktop.DBus.NameHasOwner",
      name,
    ]);
    return reply.includes("true");
  }

  /** A still backdrop: bands of colour under a grid, so a crop off by one pixel is seen. */
  backdrop() {
    const path = join(this.root, "backdrop.png");
    writeFileSync(
      path,
      rgbPng(this.width, this.height, (x, y) => {
        if (x % 16 === 0 || y % 16 === 0) return [20, 20, 20];
        return [Math.floor((x * 255) / this.width), Math.floor((y * 255) / this.height), ((x + y) * 7) & 0xff];
      }),
    );
    this.own(path);
    return path;
  }

  swaymsg(args) {
    return this.run("swaymsg", ["-s", this.swaySocket, ...args]);
  }

  /** The compositor's own picture of the output, as PNG bytes (grim). */
  grim(args = []) {
    return this.run("grim", [...args, "-"], { encoding: "buffer" });
  }

  /** For the harness's artifacts: the display as the test left it. */
  screenshot(path) {
    writeFileSync(path, this.grim());
  }

  /** The windows sway shows, as `{ name, appId, rect, fullscreen, focused, visible }`. */
  windows() {
    const found = [];
    const walk = (node) => {
      if (node.pid) {
        found.push({
          name: node.name,
          appId: node.app_id,
          rect: node.rect,
          fullscreen: node.fullscreen_mode === 1,
          focused: node.focused,
          visible: node.visible,
          floating: node.type === "floating_con",
        });
      }
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
    };
    walk(JSON.parse(this.swaymsg(["-t", "get_tree"])));
    return found;
  }

  waitFor(check, what, timeoutMs = PATIENCE_MS) {
    return waitFor(check, what, timeoutMs);
  }

  async stop() {
    for (const child of [...this.processes].reverse()) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      child.kill("SIGTERM");
      const ended = new Promise((resolveEnd) => child.once("exit", resolveEnd));
      if ((await Promise.race([ended, sleep(3000, "timeout", { ref: false })])) === "timeout") child.kill("SIGKILL");
    }
    // A web process of the program may still be writing its caches for a moment.
    rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** A fresh home for one program on this desktop, owned by its user. */
export function makeWaylandHome(desktop, { settings } = {}) {
  const home = desktop.folder(mkdtempSync(join(desktop.root, "home-")), 0o700);
  const { dataDir, env } = homeLayout(home);
  for (const folder of [join(home, ".local"), join(home, ".local", "share"), dataDir]) desktop.folder(folder, 0o700);
  if (settings !== undefined) {
    const file = join(dataDir, "settings.json");
    writeFileSync(file, JSON.stringify(settings, null, 2));
    desktop.own(file);
  }
  // The desktop's own runtime folder serves the program too.
  return { home, dataDir, env };
}

/**
 * The program, copied where the desktop's user can run it, with the tray icon where the program looks
 * for it (share/ beside its bin/ folder, as the build tree and an install have it).
 */
export function programCopy(desktop) {
  const copy = join(desktop.root, "bin", "quorvix-vidirir");
  if (existsSync(copy)) return copy;
  const icon = join("share", "icons", "hicolor", "128x128", "apps", "quorvix-vidirir.png");
  for (const [from, to] of [
    [binary, copy],
    [join(buildDir, icon), join(desktop.root, icon)],
  ]) {
    let folder = desktop.root;
    for (const part of relative(desktop.root, dirname(to)).split(sep)) desktop.folder((folder = join(folder, part)));
    copyFileSync(from, to);
    desktop.own(to);
  }
  return copy;
}

/** Starts the program on the Wayland desktop, as its user, with a WebDriver session attached. */
export async function launchOnWayland(desktop, { home = makeWaylandHome(desktop), args = [], env = {} } = {}) {
  const inspectorPort = await freePort();
  const child = desktop.spawn(programCopy(desktop), ["--automation", ...args], {
    env: { ...home.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const app = new App(desktop, home, child);
  try {
    await app.attachDriver(inspectorPort);
  } catch (error) {
    await app.stop();
    throw new Error(`${error.message}\n${app.stderr}`, { cause: error });
  }
  // The window the WebDriver session opened would lie over the screen (sway tiles it): off to the
  // scratchpad, where it is hidden.
  await desktop.waitFor(() => desktop.windows().some((w) => w.name === "WebDriver"), "the WebDriver window");
  desktop.swaymsg(['[title="^WebDriver$"]', "move", "scratchpad"]);
  return app;
}

/** Runs the program's command line once on the desktop, as its user: `{ code, stdout, stderr }`. */
export function runProgramOnce(desktop, home, args, { timeoutMs = 30000 } = {}) {
  return new Promise((resolveRun, reject) => {
    const child = desktop.spawn(programCopy(desktop), args, { env: home.env, stdio: ["ignore", "pipe", "pipe"] });
    const out = [];
    let stderr = "";
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`quorvix-vidirir ${args.join(" ")} did not end: ${stderr}`));
    }, timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolveRun({ code, stdout: Buffer.concat(out), stderr });
    });
  });
}
